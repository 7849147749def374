#pragma once
// A reusable byte buffer with big-endian integer packing and a bit reader.
// The owner clears it before each frame and moves the read cursor itself.
//
// The Get... calls are for frames this program built: they may read any byte
// of the array (past the write cursor too) and assert only at its end. Code
// that parses outside input uses the Checked... calls, which never read past
// the bytes held and report a short frame (true), consuming nothing, so the
// caller can report and drop it instead of ending the process.

#include <Platform/UnitAssert.h>

#include <cstdint>

class cSerdesBuffer {
public:
    explicit cSerdesBuffer(uint32_t InitNumBytes);
    ~cSerdesBuffer();

    void Clear();
    void AppendInt(const void* pNewData, int8_t NumNewBytes);
    void AppendBuffer(const uint8_t* pNewData, uint8_t NumNewBytes);
    // The bytes must lie inside the array (assertion).
    void GetInt(void* pIntToGet, int8_t NumBytesToGet);
    // At the last byte of the array the cursor stays on it, so bits read past
    // the end repeat that byte.
    uint8_t GetBit(uint8_t NumBitsToGet);

    // Checked reads for outside input: true when the request is bad or more
    // than is held, with nothing read and the cursors unchanged.
    bool CheckedGetInt(void* pIntToGet, int8_t NumBytesToGet);
    bool CheckedGetBit(uint8_t NumBitsToGet, uint8_t* pBits);
    bool CheckedGetBuffer(uint8_t* pDest, uint32_t NumBytesToGet);
    bool CheckedSetReadIndexByte(uint32_t NewIndex);
    bool CheckedAdvanceWriteIndexByte(uint32_t Count);
    // Whole bytes held after the read cursor (a partly read byte counts as read).
    uint32_t GetNumBytesUnread() const;
    uint32_t GetNumBytesFree() const { return NumBytes - WriteIndexByte; }

    void SetWriteIndexByte(uint32_t NewIndex) {
        UNIT_ASSERT(NewIndex <= NumBytes);
        WriteIndexByte = NewIndex;
        WriteIndexBit = 7;
    }
    void AdvanceWriteIndexByte(uint32_t Count) {
        UNIT_ASSERT(Count <= NumBytes - WriteIndexByte);
        WriteIndexByte += Count;
        WriteIndexBit = 7;
    }
    void SetReadIndexByte(uint32_t NewIndex) {
        UNIT_ASSERT(NewIndex <= NumBytes);
        ReadIndexByte = NewIndex;
        ReadIndexBit = 7;
    }
    uint8_t* GetStartPointer() { return Buffer; }
    uint8_t* GetWritePointer() { return Buffer + WriteIndexByte; }
    uint8_t* GetReadPointer() { return Buffer + ReadIndexByte; }
    uint32_t GetNumBytesInBuffer() const { return WriteIndexByte; }

    cSerdesBuffer(const cSerdesBuffer&) = delete;
    cSerdesBuffer& operator=(const cSerdesBuffer&) = delete;

    uint8_t* Buffer;
    uint32_t NumBytes;
    uint32_t WriteIndexByte;
    uint32_t ReadIndexByte;
    int8_t WriteIndexBit;
    int8_t ReadIndexBit;

private:
    // Byte where the next whole-byte read starts.
    uint32_t AlignedReadIndex() const;
    void AlignWrite();
    void AlignRead();
    void ReadIntAt(void* pIntToGet, int8_t NumBytesToGet);
    uint8_t ReadBits(uint8_t NumBitsToGet);
};
