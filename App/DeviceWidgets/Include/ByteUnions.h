#pragma once
// Byte-order helpers between big-endian byte strings and host words. Each
// does nothing when its byte pointer is null; a null word is a programming
// error.

#include <cstdint>

void Uint8toUint32(const uint8_t* pBytes, uint32_t* pU32);
void Uint32ToUint8(const uint32_t* pU32, uint8_t* pBytes);
