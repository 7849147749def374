/*
 * Converts between a 32-bit value and four bytes, most significant first. Shifts keep the result
 * independent of the host's byte order: 0x12345678 is 12 34 56 78.
 */
#include "ByteUnions.h"

#include <Platform/UnitAssert.h>

void Uint8toUint32(const uint8_t* pBytes, uint32_t* pU32) {
    UNIT_ASSERT(pU32 != nullptr);
    // Null bytes leave the caller's value unchanged, not zeroed.
    if (pBytes == nullptr) return;
    *pU32 = (static_cast<uint32_t>(pBytes[0]) << 24) | (static_cast<uint32_t>(pBytes[1]) << 16) |
            (static_cast<uint32_t>(pBytes[2]) << 8) | static_cast<uint32_t>(pBytes[3]);
}

void Uint32ToUint8(const uint32_t* pU32, uint8_t* pBytes) {
    UNIT_ASSERT(pU32 != nullptr);
    if (pBytes == nullptr) return;
    pBytes[0] = static_cast<uint8_t>(*pU32 >> 24);
    pBytes[1] = static_cast<uint8_t>(*pU32 >> 16);
    pBytes[2] = static_cast<uint8_t>(*pU32 >> 8);
    pBytes[3] = static_cast<uint8_t>(*pU32);
}
