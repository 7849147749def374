/*
 * Packs integers and byte runs into an owned, fixed-size array and reads them back, with separate
 * write and read cursors. Integers are stored most significant byte first, and bits are taken from
 * bit 7 down; a bit index of 7 means the cursor stands at the start of a byte. Appends and
 * whole-byte reads skip the rest of a partly used byte. The Checked methods return true on refusal
 * and confine reads to written bytes, while GetInt and GetBit assert their arguments and are
 * limited by capacity.
 */
#include "SerdesBuffer.h"

#include <cstring>

namespace {
// An integer holds at most 8 bytes.
constexpr int8_t kMaxIntBytes = 8;
}  // namespace

cSerdesBuffer::cSerdesBuffer(uint32_t InitNumBytes)
    : Buffer(new uint8_t[InitNumBytes]()),
      NumBytes(InitNumBytes),
      WriteIndexByte(0),
      ReadIndexByte(0),
      WriteIndexBit(7),
      ReadIndexBit(7) {}

cSerdesBuffer::~cSerdesBuffer() { delete[] Buffer; }

void cSerdesBuffer::Clear() {
    std::memset(Buffer, 0, NumBytes);
    WriteIndexByte = 0;
    WriteIndexBit = 7;
}

void cSerdesBuffer::AlignWrite() {
    if (WriteIndexBit != 7) {
        ++WriteIndexByte;
        WriteIndexBit = 7;
    }
}

uint32_t cSerdesBuffer::AlignedReadIndex() const { return ReadIndexByte + (ReadIndexBit != 7 ? 1u : 0u); }

void cSerdesBuffer::AlignRead() {
    ReadIndexByte = AlignedReadIndex();
    ReadIndexBit = 7;
}

// A partly read byte counts as used: with ReadIndexByte 1, ReadIndexBit 4 and WriteIndexByte 3,
// Start is 2 and one byte is unread. A read cursor beyond the write cursor gives 0, not a wrapped
// difference.
uint32_t cSerdesBuffer::GetNumBytesUnread() const {
    const uint32_t Start = AlignedReadIndex();
    return Start < WriteIndexByte ? WriteIndexByte - Start : 0;
}

void cSerdesBuffer::AppendInt(const void* pNewData, int8_t NumNewBytes) {
    UNIT_ASSERT(pNewData != nullptr);
    UNIT_ASSERT(NumNewBytes >= 0 && NumNewBytes <= kMaxIntBytes);
    AlignWrite();
    // Testing the index first keeps the unsigned subtraction from wrapping.
    UNIT_ASSERT(WriteIndexByte <= NumBytes &&
                static_cast<uint32_t>(NumNewBytes) <= NumBytes - WriteIndexByte);
    // The host is little-endian: the highest-addressed byte is the most significant.
    const uint8_t* pBytes = static_cast<const uint8_t*>(pNewData);
    for (int8_t Index = 0; Index < NumNewBytes; ++Index) {
        // A two-byte 0x1234 lies in memory as 34 12 and is stored as 12 34.
        Buffer[WriteIndexByte++] = pBytes[NumNewBytes - 1 - Index];
    }
}

void cSerdesBuffer::AppendBuffer(const uint8_t* pNewData, uint8_t NumNewBytes) {
    AlignWrite();
    UNIT_ASSERT(WriteIndexByte <= NumBytes && NumNewBytes <= NumBytes - WriteIndexByte);
    // An empty append may come with a null pointer, but it has already aligned the write cursor.
    if (NumNewBytes == 0) return;
    UNIT_ASSERT(pNewData != nullptr);
    std::memcpy(Buffer + WriteIndexByte, pNewData, NumNewBytes);
    WriteIndexByte += NumNewBytes;
}

// Callers must check the range first. Only the NumBytesToGet low-order bytes are set, so a wider
// integer needs its upper bytes cleared beforehand.
void cSerdesBuffer::ReadIntAt(void* pIntToGet, int8_t NumBytesToGet) {
    AlignRead();
    uint8_t* pBytes = static_cast<uint8_t*>(pIntToGet);
    for (int8_t Index = 0; Index < NumBytesToGet; ++Index) {
        pBytes[NumBytesToGet - 1 - Index] = Buffer[ReadIndexByte++];
    }
}

void cSerdesBuffer::GetInt(void* pIntToGet, int8_t NumBytesToGet) {
    UNIT_ASSERT(pIntToGet != nullptr);
    UNIT_ASSERT(NumBytesToGet >= 0 && NumBytesToGet <= kMaxIntBytes);
    const uint32_t Start = AlignedReadIndex();
    UNIT_ASSERT(Start <= NumBytes && static_cast<uint32_t>(NumBytesToGet) <= NumBytes - Start);
    ReadIntAt(pIntToGet, NumBytesToGet);
}

// Refusal comes before ReadIntAt, so the read cursor and the target stay unchanged.
bool cSerdesBuffer::CheckedGetInt(void* pIntToGet, int8_t NumBytesToGet) {
    if (pIntToGet == nullptr || NumBytesToGet < 0 || NumBytesToGet > kMaxIntBytes) return true;
    if (static_cast<uint32_t>(NumBytesToGet) > GetNumBytesUnread()) return true;
    ReadIntAt(pIntToGet, NumBytesToGet);
    return false;
}

// The first bit read ends up highest: three bits from the start of 0xB4 are 101, so the result is
// 5 and ReadIndexBit is left at 4.
uint8_t cSerdesBuffer::ReadBits(uint8_t NumBitsToGet) {
    uint8_t Result = 0;
    for (uint8_t Count = 0; Count < NumBitsToGet; ++Count) {
        uint8_t Bit = 0;
        if (ReadIndexByte < WriteIndexByte) {
            Bit = (Buffer[ReadIndexByte] >> ReadIndexBit) & 1u;
            if (ReadIndexBit == 0) {
                ReadIndexBit = 7;
                ++ReadIndexByte;
            } else {
                --ReadIndexBit;
            }
        }
        Result = static_cast<uint8_t>((Result << 1) | Bit);
    }
    return Result;
}

uint8_t cSerdesBuffer::GetBit(uint8_t NumBitsToGet) {
    UNIT_ASSERT(NumBitsToGet <= 8);
    uint8_t Result = 0;
    for (uint8_t Count = 0; Count < NumBitsToGet; ++Count) {
        uint8_t Bit = 0;
        if (ReadIndexByte < NumBytes) {
            Bit = (Buffer[ReadIndexByte] >> ReadIndexBit) & 1u;
            if (ReadIndexBit == 0) {
                ReadIndexBit = 7;
                if (ReadIndexByte + 1 < NumBytes) ++ReadIndexByte;
            } else {
                --ReadIndexBit;
            }
        }
        Result = static_cast<uint8_t>((Result << 1) | Bit);
    }
    return Result;
}

bool cSerdesBuffer::CheckedGetBit(uint8_t NumBitsToGet, uint8_t* pBits) {
    if (pBits == nullptr || NumBitsToGet > 8) return true;
    uint64_t BitsLeft = 0;
    if (ReadIndexByte < WriteIndexByte) {
        // With ReadIndexByte 1, ReadIndexBit 4 and WriteIndexByte 3, one whole byte and five bits
        // remain, 13 in all. The 64-bit type keeps the multiplication by 8 from overflowing.
        BitsLeft = static_cast<uint64_t>(WriteIndexByte - ReadIndexByte - 1) * 8u +
                   static_cast<uint64_t>(ReadIndexBit) + 1u;
    }
    if (NumBitsToGet > BitsLeft) return true;
    *pBits = ReadBits(NumBitsToGet);
    return false;
}

bool cSerdesBuffer::CheckedGetBuffer(uint8_t* pDest, uint32_t NumBytesToGet) {
    if (NumBytesToGet > GetNumBytesUnread()) return true;
    // An empty read succeeds before the null test and the alignment, so the cursor may stay inside
    // a byte.
    if (NumBytesToGet == 0) return false;
    if (pDest == nullptr) return true;
    AlignRead();
    std::memcpy(pDest, Buffer + ReadIndexByte, NumBytesToGet);
    ReadIndexByte += NumBytesToGet;
    return false;
}

bool cSerdesBuffer::CheckedSetReadIndexByte(uint32_t NewIndex) {
    // An index equal to WriteIndexByte is allowed and means that nothing is unread.
    if (NewIndex > WriteIndexByte) return true;
    ReadIndexByte = NewIndex;
    ReadIndexBit = 7;
    return false;
}

// Counts bytes as written without storing any. With capacity 16 and index 10, a Count of 6 is
// accepted and 7 is refused.
bool cSerdesBuffer::CheckedAdvanceWriteIndexByte(uint32_t Count) {
    if (WriteIndexByte > NumBytes || Count > NumBytes - WriteIndexByte) return true;
    WriteIndexByte += Count;
    WriteIndexBit = 7;
    return false;
}
