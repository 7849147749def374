#pragma once
// Balance law: knob position 0..255 (127 centre) to the attenuation of one
// side in half-dB steps, 255 = silent.

#include <cstdint>

uint8_t GetBalanceDbx2FromLinearInt(uint8_t Balance, bool RightSide);
uint8_t GetRightBalanceDbx2FromLinearInt(uint8_t Balance);
uint8_t GetLeftBalanceDbx2FromLinearInt(uint8_t Balance);
