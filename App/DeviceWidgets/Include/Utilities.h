#pragma once
// Text, dump and directory helpers.

#include <cstdint>

bool HasDigitsOnly(const char* Input);
bool SerialNumberStringIsValid(const char* pSerial);
int CountChars(char CharToCount, const char* pString);
// NumBytes is the field size plus one byte for the terminator. Trims the
// non-graphic characters at both ends, blanks the ones inside, terminates in
// place and returns the first graphic character.
char* DataToString(char* pData, unsigned NumBytes);
void PrintBuffer(const void* pBuf, int NumBytes);
void PrintU64Hex(uint64_t Value);
void PrintBinary(uint8_t AByte);
// Makes the directory (mkdir(2), no shell) unless it exists.
void MakeDirectory(const char* pDirectory);
