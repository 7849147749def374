#pragma once
// The revision texts of the unit's boards, from their straps.

#include <cstddef>
#include <cstdint>

constexpr size_t VERSION_TEXT_SIZE = 64;

void MainBoardVersionText(uint8_t Major, uint8_t Minor, char* pText);
void AoipAdapterVersionText(uint8_t Type, uint8_t Version, char* pText);
const char* AoipCardText(uint8_t Type);
// "VersionInt" of each front-panel entry is returned, the text written.
int Graphics1RuText(uint8_t Major, uint8_t Minor, char* pText);
int Lcd1RuText(uint8_t Lcd, char* pText);
int Graphics2RuText(uint8_t Major, uint8_t Minor, char* pText);
int Lcd2RuText(uint8_t Lcd, char* pText);
