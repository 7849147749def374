/*
 * Offers independent helpers that check text, tidy device text fields, dump values to standard
 * output and create a directory. They keep no state between calls.
 */
#include "Utilities.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
constexpr size_t SERIAL_NUMBER_LENGTH = 6;

// isgraph is defined for unsigned char values and EOF, and a plain char above 0x7F may be
// negative, hence the cast.
bool IsGraphic(char Ch) { return std::isgraph(static_cast<unsigned char>(Ch)) != 0; }
}  // namespace

bool HasDigitsOnly(const char* Input) {
    // An empty string has to be refused here, since the loop below would find nothing wrong with
    // it.
    if (Input == nullptr || *Input == '\0') return false;
    for (const char* p = Input; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

bool SerialNumberStringIsValid(const char* pSerial) {
    if (pSerial == nullptr) {
        std::printf("Null serial number in SerialNumberStringIsValid().\n");
        return false;
    }
    // The length comes first, so "12a" gets the length message and "12a456" the digit message.
    if (std::strlen(pSerial) != SERIAL_NUMBER_LENGTH) {
        std::printf("Serial number must be exactly %d digits long.\n",
                    static_cast<int>(SERIAL_NUMBER_LENGTH));
        return false;
    }
    if (!HasDigitsOnly(pSerial)) {
        std::printf("Serial number must consist only of digits 0-9.\n");
        return false;
    }
    return true;
}

int CountChars(char CharToCount, const char* pString) {
    if (pString == nullptr) return 0;
    int Count = 0;
    for (const char* p = pString; *p != '\0'; ++p) {
        if (*p == CharToCount) ++Count;
    }
    return Count;
}

// Trims a text field in place and returns a pointer into it, which need not be pData, so the
// caller must keep the original pointer for the buffer. With NumBytes 8 and two spaces, A, 0x01,
// B, two spaces in the first 7 bytes, First stops at 2 and Last at 4; byte 3 becomes a space and
// the result is "A B".
char* DataToString(char* pData, unsigned NumBytes) {
    UNIT_ASSERT(pData != nullptr);
    UNIT_ASSERT(NumBytes != 0);
    // A size of 1 leaves no field, only the terminator.
    if (NumBytes == 1) {
        pData[0] = '\0';
        return pData;
    }
    // The last byte is reserved for the terminator, so the data ends at index NumBytes - 2.
    int Last = static_cast<int>(NumBytes) - 2;
    int First = 0;
    while (First <= Last && !IsGraphic(pData[First])) ++First;
    if (First > Last) {
        pData[0] = '\0';
        return pData;
    }
    while (Last > First && !IsGraphic(pData[Last])) --Last;
    for (int i = First; i < Last; ++i) {
        if (!IsGraphic(pData[i])) pData[i] = ' ';
    }
    pData[Last + 1] = '\0';
    return pData + First;
}

void PrintBuffer(const void* pBuf, int NumBytes) {
    if (NumBytes <= 0) return;
    UNIT_ASSERT(pBuf != nullptr);
    const uint8_t* pBytes = static_cast<const uint8_t*>(pBuf);
    std::printf(" Dumping 0x%02x (%d) bytes.\n", NumBytes, NumBytes);
    std::printf("ADDR 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0123456789ABCDEF\n");
    for (int Offset = 0; Offset < NumBytes; Offset += 16) {
        int Count = NumBytes - Offset < 16 ? NumBytes - Offset : 16;
        std::printf("%4x ", Offset);
        for (int i = 0; i < 16; ++i) {
            // A short last row is padded to keep the text column aligned: 20 bytes give a second
            // row with 4 values and 12 fillers.
            if (i < Count) {
                std::printf("%02x ", pBytes[Offset + i]);
            } else {
                std::printf(".. ");
            }
        }
        for (int i = 0; i < Count; ++i) {
            uint8_t Byte = pBytes[Offset + i];
            std::putchar(Byte >= ' ' && Byte <= '~' ? Byte : '.');
        }
        std::putchar('\n');
    }
}

void PrintU64Hex(uint64_t Value) {
    // Padding both halves to 8 digits keeps the zeros between them: 1 prints as
    // 0x0000000000000001.
    std::printf("0x%08x%08x", static_cast<unsigned>(Value >> 32), static_cast<unsigned>(Value & 0xFFFFFFFFu));
}

// Prints the high bit first with a gap between the nibbles: 0xA5 gives 1010_0101.
void PrintBinary(uint8_t AByte) {
    for (int Bit = 7; Bit >= 0; --Bit) {
        std::putchar((AByte >> Bit) & 1 ? '1' : '0');
        if (Bit == 4) std::putchar('_');
    }
}

void MakeDirectory(const char* pDirectory) {
    UNIT_ASSERT(pDirectory != nullptr);
    if (Platform::IsDirectory(pDirectory)) return;
    // mkdir creates the last path component alone, so the parent must exist already. The process
    // umask reduces the mode.
    if (mkdir(pDirectory, 0777) != 0) std::printf(" Could not make directory %s.\n", pDirectory);
}
