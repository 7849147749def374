/*
 * Builds command and reply frames in a cSerdesBuffer, and reads a reply back with its lengths and
 * CRC checked. A builder writes the header, then the payload, then the CRC over what is already in
 * the buffer. On the reading side C1100ReadReply must succeed first; C1100ParseDataHeader then
 * takes the status and ids, and the value readers continue from where it stopped. A true result
 * means failure.
 */
#include "C1100Frame.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

#define DOLBY_ERR "DOLBY_ERR : "

// Sequence 0, get metadata subset, payload 00 00, CRC 0x314C.
const uint8_t kC1100MetadataSubsetFrame[18] = {0x0B, 0x77, 0x0B, 0x74, 0x00, 0x00, 0x00, 0x0E, 0x00,
                                               0x89, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x31, 0x4C};

namespace {
// Remainders for the polynomial 0x8005, highest bit first. For I = 1 the register starts at
// 0x0100, reaches 0x8000 after seven shifts, and the eighth shifts that bit out and leaves 0x8005.
struct CrcTable {
    uint16_t T[256];
    CrcTable() {
        for (unsigned I = 0; I < 256; ++I) {
            uint16_t Reg = static_cast<uint16_t>(I << 8);
            for (int Bit = 0; Bit < 8; ++Bit)
                Reg = static_cast<uint16_t>((Reg & 0x8000) ? ((Reg << 1) ^ 0x8005) : (Reg << 1));
            T[I] = Reg;
        }
    }
};
// Filled by a constructor at start-up, so a static object of another source file must not compute
// a CRC in its own constructor: the table could still be zero.
const CrcTable kTable;

void PutU32(cSerdesBuffer* pBuf, uint32_t Value) { pBuf->AppendInt(&Value, 4); }
void PutU8(cSerdesBuffer* pBuf, uint8_t Value) { pBuf->AppendInt(&Value, 1); }

// Has to be the last step of a frame, as the CRC covers only the bytes put so far.
void AppendCrc(cSerdesBuffer* pBuf) {
    uint16_t Crc = c1100CalculateCrc(pBuf->GetStartPointer(), pBuf->GetNumBytesInBuffer());
    pBuf->AppendInt(&Crc, 2);
}

// DataLength counts its own four bytes and the payload. The packet length counts everything after
// the sync word, CRC included, hence 8 more. A two-byte payload gives 6 and 14, in a frame of 18
// bytes.
void PutHeader(cSerdesBuffer* pBuf, uint8_t Sequence, uint8_t Command, uint32_t DataLength) {
    pBuf->Clear();
    PutU32(pBuf, kC1100SyncWord);
    PutU32(pBuf, DataLength + 8);
    PutU8(pBuf, Sequence);
    PutU8(pBuf, Command);
    PutU32(pBuf, DataLength);
}

// Header fields from Start; false when all were there.
bool GetHeader(cSerdesBuffer* pBuf, uint32_t Start, tsC1100ResponseHeader* pHeader) {
    if (pBuf->CheckedSetReadIndexByte(Start)) return true;
    return pBuf->CheckedGetInt(&pHeader->Sync, 4) || pBuf->CheckedGetInt(&pHeader->Length, 4) ||
           pBuf->CheckedGetInt(&pHeader->Sequence, 1) || pBuf->CheckedGetInt(&pHeader->Command, 1) ||
           pBuf->CheckedGetInt(&pHeader->DataLength, 4);
}

bool ReadInto(cSerdesBuffer* pBuf, tC1100ReadFn Read, void* pContext, uint32_t NumBytes) {
    // Read writes straight into the buffer's memory, so the room is checked first.
    if (NumBytes > pBuf->GetNumBytesFree()) return true;
    if (Read(pContext, pBuf->GetWritePointer(), static_cast<uint16_t>(NumBytes))) return true;
    return pBuf->CheckedAdvanceWriteIndexByte(NumBytes);
}
}  // namespace

uint16_t c1100CalculateCrc(const uint8_t* pFrameStart, uint32_t NumBytes) {
    UNIT_ASSERT(pFrameStart != nullptr);
    uint16_t Reg = 0;
    // Each byte enters at the low end of the register, unlike the common table form that XORs it
    // into the index; the two give different results. In the metadata subset frame the leading
    // zeros keep Reg at 0, 0E makes 0x000E, 00 makes 0x0E00, and 89 gives 0x8027 ^ 0x89 = 0x80AE.
    for (uint32_t I = 4; I < NumBytes; ++I)
        Reg = static_cast<uint16_t>(kTable.T[Reg >> 8] ^ ((Reg << 8) & 0xFFFF) ^ pFrameStart[I]);
    return Reg;
}

int C1100DataTypeWidth(uint8_t DataType) {
    switch (DataType) {
        case 0:
        case 1:
        case 2:
            return 1;
        case 3:
        case 4:
            return 2;
        case 5:
        case 6:
            return 4;
        case 7:
        case 255:
            return 0;
        default:
            return -1;
    }
}

const char* C1100StatusText(uint8_t Status) {
    switch (Status) {
        case C1100_STATUS_OK:
            return "";
        case C1100_STATUS_UNRECOGNIZED_COMMAND:
            return " - Unrecognized Command";
        case C1100_STATUS_NOT_FOUND:
            return " - Parameter Not Found";
        case C1100_STATUS_NOT_WRITEABLE:
            return " - Parameter is not writeable";
        case C1100_STATUS_NOT_READABLE:
            return " - Parameter is not readable";
        case C1100_STATUS_TYPE_INVALID:
            return " - Parameter Type is invalid";
        case C1100_STATUS_OUT_OF_RANGE:
            return " - Parameter is out of range";
        default:
            // Null rather than a text, so that the caller can print the raw code.
            return nullptr;
    }
}

void C1100BuildGet(cSerdesBuffer* pBuf, uint8_t Sequence, uint8_t Group, uint8_t Index, uint8_t DataType) {
    PutHeader(pBuf, Sequence, C1100_CMD_GET_PARAMETER, 7);
    PutU8(pBuf, Group);
    PutU8(pBuf, Index);
    PutU8(pBuf, DataType);
    AppendCrc(pBuf);
}

void C1100BuildSet(cSerdesBuffer* pBuf, uint8_t Sequence, uint8_t Group, uint8_t Index, uint32_t Value) {
    // Eleven payload bytes plus the four of the length word itself. The value goes out as a
    // four-byte type, whatever width the parameter has.
    PutHeader(pBuf, Sequence, C1100_CMD_SET_PARAMETER, 11 + 4);
    PutU8(pBuf, Group);
    PutU8(pBuf, Index);
    PutU8(pBuf, 5);
    PutU32(pBuf, 8);
    PutU32(pBuf, Value);
    AppendCrc(pBuf);
}

void C1100BuildReply(cSerdesBuffer* pBuf, uint8_t Sequence, uint8_t Command, const uint8_t* pPayload,
                     uint32_t PayloadSize) {
    UNIT_ASSERT(PayloadSize + kC1100HeaderSize + kC1100CrcSize <= pBuf->NumBytes);
    PutHeader(pBuf, Sequence, Command, PayloadSize + 4);
    // The copy does not move the write index, so the next line must, or the CRC would overwrite
    // the payload.
    if (PayloadSize > 0) std::memcpy(pBuf->GetWritePointer(), pPayload, PayloadSize);
    pBuf->AdvanceWriteIndexByte(PayloadSize);
    AppendCrc(pBuf);
}

bool C1100ReadReply(cSerdesBuffer* pBuf, tC1100ReadFn Read, void* pContext, tsC1100Reply* pReply) {
    pBuf->Clear();
    std::memset(pBuf->GetStartPointer(), 0, pBuf->NumBytes);
    if (ReadInto(pBuf, Read, pContext, kC1100HeaderSize)) return true;
    tsC1100ResponseHeader& H = pReply->Header;
    pReply->Start = 0;
    GetHeader(pBuf, 0, &H);
    // Only one stray byte is tolerated. The 14 bytes read are then the stray and 13 header bytes:
    // the length sits at offset 5, the reply code at 10, and the last byte of the data length is
    // still to come at 14.
    if (H.Sync != kC1100SyncWord) {
        // One stray byte before the frame: its last header byte is still on the line.
        pReply->Start = 1;
        uint32_t Sync = 0;
        pBuf->CheckedSetReadIndexByte(1);
        pBuf->CheckedGetInt(&Sync, 4);
        if (Sync != kC1100SyncWord) {
            std::printf("DOLBY SYNC ERROR: Adjust start point did not correct SYNC\n");
            return true;
        }
        // Checked before the completing byte is read: the data length is the one its reply code has.
        uint32_t Length = 0;
        pBuf->CheckedGetInt(&Length, 4);
        if (Length <= 9) {
            std::printf(DOLBY_ERR " - Error in returned packet length.  Min: %d.  Received: %d\n", 10,
                        Length);
            return true;
        }
        uint8_t Code = pBuf->GetStartPointer()[10];
        uint32_t Assumed = Code == C1100_REPLY_GET_PARAMETER     ? 14
                           : Code == C1100_REPLY_SET_PARAMETER   ? 8
                           : Code == C1100_REPLY_METADATA_SUBSET ? 30
                                                                 : 0;
        // The assumed length only tells the known reply codes from others, which give 0. Those are
        // refused here, before waiting for a further byte.
        if (Assumed < 4) {
            std::printf(DOLBY_ERR " - Error in returned data length.    Min: %d.  Received: %d\n", 4,
                        Assumed);
            return true;
        }
        if (ReadInto(pBuf, Read, pContext, 1)) return true;
        GetHeader(pBuf, 1, &H);
        // Reply data lengths are below 256: the completing byte is the data length.
        H.DataLength = pBuf->GetStartPointer()[kC1100HeaderSize];
    }
    // The packet length is only held against this minimum; the data length alone decides how many
    // bytes are read.
    if (H.Length <= 9) {
        std::printf(DOLBY_ERR " - Error in returned packet length.  Min: %d.  Received: %d\n", 10, H.Length);
        return true;
    }
    // Four means an empty payload. With 0 or 1 the subtraction for Rest below would wrap round to
    // a huge number.
    if (H.DataLength < 4) {
        std::printf(DOLBY_ERR " - Error in returned data length.    Min: %d.  Received: %d\n", 4,
                    H.DataLength);
        return true;
    }
    if (H.Command == C1100_REPLY_CHECKSUM_REJECTED) {
        std::printf(DOLBY_ERR " - Error in command checksum.\n");
        return true;
    }
    // Payload and CRC follow the header; the whole frame must fit the buffer.
    uint32_t Rest = H.DataLength - 2;
    // Rest is payload plus CRC: a data length of 14 leaves 10 + 2 bytes. In a 512-byte buffer data
    // lengths up to 500 fit, or 499 after a stray byte.
    if (H.DataLength > pBuf->NumBytes || Rest > pBuf->GetNumBytesFree()) {
        std::printf(DOLBY_ERR " - Returned data length %u does not fit the %u byte buffer.\n", H.DataLength,
                    pBuf->NumBytes);
        return true;
    }
    if (ReadInto(pBuf, Read, pContext, Rest)) return true;
    // With a data length of 14 and no stray byte, End is 26: the CRC runs over offsets 4 to 23 and
    // is compared with bytes 24 and 25, high byte first.
    uint32_t End = pBuf->GetNumBytesInBuffer();
    const uint8_t* pStart = pBuf->GetStartPointer() + pReply->Start;
    uint16_t Computed = c1100CalculateCrc(pStart, End - pReply->Start - kC1100CrcSize);
    uint16_t Received =
        static_cast<uint16_t>(pBuf->GetStartPointer()[End - 2] << 8 | pBuf->GetStartPointer()[End - 1]);
    if (Computed != Received) {
        std::printf(DOLBY_ERR " - CRC error: Expected: 0x%04x  Received: 0x%04x\n\n\n\n", Computed, Received);
        return true;
    }
    pBuf->SetWriteIndexByte(End - kC1100CrcSize);
    pBuf->SetReadIndexByte(pReply->Start + kC1100HeaderSize);
    return false;
}

bool C1100ParseDataHeader(cSerdesBuffer* pBuf, const tsC1100Reply& Reply, tsC1100ReturnedDataHeader* pData) {
    pData->DataType = 255;  // none: a set reply carries no value
    pData->Unused = 0;
    if (pBuf->CheckedSetReadIndexByte(Reply.Start + kC1100HeaderSize) ||
        pBuf->CheckedGetInt(&pData->Status, 1) || pBuf->CheckedGetInt(&pData->Group, 1) ||
        pBuf->CheckedGetInt(&pData->Index, 1)) {
        std::printf(DOLBY_ERR " - Reply too short for its data header.\n");
        return true;
    }
    // Only a set reply (and 0xF0) carries no value.
    bool HasValue = (Reply.Header.Command & 0x7F) != C1100_CMD_SET_PARAMETER &&
                    Reply.Header.Command != C1100_REPLY_NO_DATA;
    // An error status returns false here too, with the type left at 255, so callers have to test
    // Status before they read a value.
    if (HasValue && pData->Status == C1100_STATUS_OK &&
        (pBuf->CheckedGetInt(&pData->DataType, 1) || pBuf->CheckedGetInt(&pData->Unused, 4))) {
        std::printf(DOLBY_ERR " - Reply too short for its data header.\n");
        return true;
    }
    return false;
}

// Reads into a variable of the exact width and widens it with zeros: a byte 0xFF becomes 255. On
// failure *pValue keeps its old value.
bool C1100ReadNumber(cSerdesBuffer* pBuf, uint8_t DataType, uint32_t* pValue) {
    int Width = C1100DataTypeWidth(DataType);
    if (Width <= 0) return true;
    uint32_t Value = 0;
    if (Width == 1) {
        uint8_t V8 = 0;
        if (pBuf->CheckedGetInt(&V8, 1)) return true;
        Value = V8;
    } else if (Width == 2) {
        uint16_t V16 = 0;
        if (pBuf->CheckedGetInt(&V16, 2)) return true;
        Value = V16;
    } else if (pBuf->CheckedGetInt(&Value, 4)) {
        return true;
    }
    *pValue = Value;
    return false;
}

bool C1100ReadString(cSerdesBuffer* pBuf, char* pText, uint32_t TextSize) {
    UNIT_ASSERT(pText != nullptr && TextSize > 0);
    // The text ends at its NUL, at 64 bytes or at the end of the frame, whichever comes first.
    uint32_t Held = pBuf->GetNumBytesUnread();
    uint32_t Limit = Held < kC1100MaxString ? Held : kC1100MaxString;
    const uint8_t* pSource = pBuf->GetReadPointer();
    uint32_t Length = 0;
    while (Length < Limit && pSource[Length] != 0) ++Length;
    // Keeps room for the NUL: with TextSize 16 a text of 20 characters is cut to 15, which does
    // not count as a failure.
    if (Length >= TextSize) Length = TextSize - 1;
    std::memcpy(pText, pSource, Length);
    pText[Length] = '\0';
    return false;
}
