#pragma once
// Frames of the decoder module's serial link: sync word, lengths, sequence,
// command, payload and the link's 16-bit CRC. Shared by the decoder manager
// and the module emulator, so both sides frame and check alike.

#include <cstddef>
#include <cstdint>

#include "SerdesBuffer.h"

enum teC1100Commands : uint8_t {
    C1100_CMD_GET_PARAMETER = 0x01,
    C1100_CMD_SET_PARAMETER = 0x02,
    C1100_CMD_GET_METADATA_SUBSET = 0x89,
    C1100_REPLY_GET_PARAMETER = 0x81,
    C1100_REPLY_SET_PARAMETER = 0x82,
    C1100_REPLY_METADATA_SUBSET = 0x8A,
    C1100_REPLY_NO_DATA = 0xF0,
    C1100_REPLY_CHECKSUM_REJECTED = 0xFF,
};

enum teC1100CommandStatus : uint8_t {
    C1100_STATUS_OK = 0,
    C1100_STATUS_UNRECOGNIZED_COMMAND = 1,
    C1100_STATUS_NOT_FOUND = 2,
    C1100_STATUS_NOT_WRITEABLE = 3,
    C1100_STATUS_NOT_READABLE = 4,
    C1100_STATUS_TYPE_INVALID = 5,
    C1100_STATUS_OUT_OF_RANGE = 6,
};

constexpr uint32_t kC1100SyncWord = 0x0B770B74;
constexpr uint32_t kC1100HeaderSize = 14;
constexpr uint32_t kC1100CrcSize = 2;
constexpr uint32_t kC1100BufferSize = 512;
constexpr uint32_t kC1100MaxString = 64;
constexpr uint32_t kC1100ReadTimeoutMs = 800;

struct tsC1100ResponseHeader {
    uint32_t Sync;
    uint32_t Length;
    uint8_t Sequence;
    uint8_t Command;
    uint32_t DataLength;
};

struct tsC1100ReturnedDataHeader {
    uint8_t Status;
    uint8_t Group;
    uint8_t Index;
    uint8_t DataType;
    uint32_t Unused;
};

// A reply as read: where it starts in the buffer (0, or 1 when a stray byte
// came first) and its header.
struct tsC1100Reply {
    tsC1100ResponseHeader Header;
    uint32_t Start;
};

extern const uint8_t kC1100MetadataSubsetFrame[18];

// CRC over the bytes from offset 4 to NumBytes - 1.
uint16_t c1100CalculateCrc(const uint8_t* pFrameStart, uint32_t NumBytes);
// Width of a value of the data type; 0 for a string or none, -1 when unknown.
int C1100DataTypeWidth(uint8_t DataType);
const char* C1100StatusText(uint8_t Status);

// Command frames: the header, payload and CRC, from the buffer's start.
void C1100BuildGet(cSerdesBuffer* pBuf, uint8_t Sequence, uint8_t Group, uint8_t Index, uint8_t DataType);
void C1100BuildSet(cSerdesBuffer* pBuf, uint8_t Sequence, uint8_t Group, uint8_t Index, uint32_t Value);
// A reply frame (the emulator's side): header, the payload given, CRC.
void C1100BuildReply(cSerdesBuffer* pBuf, uint8_t Sequence, uint8_t Command, const uint8_t* pPayload,
                     uint32_t PayloadSize);

// Source of reply bytes: true when the bytes did not all arrive.
typedef bool (*tC1100ReadFn)(void* pContext, uint8_t* pDest, uint16_t NumBytes);

// Reads one reply into the (cleared) buffer and checks its header and CRC.
// On success the buffer holds the frame without its CRC, so checked reads
// cannot run past the payload. Every failure is printed.
bool C1100ReadReply(cSerdesBuffer* pBuf, tC1100ReadFn Read, void* pContext, tsC1100Reply* pReply);
// Status, group, index and, for a get reply, data type and the unused word.
bool C1100ParseDataHeader(cSerdesBuffer* pBuf, const tsC1100Reply& Reply, tsC1100ReturnedDataHeader* pData);
// The value after the data header of a get reply: a number, or a text
// (copied up to TextSize - 1 characters, never past the frame).
bool C1100ReadNumber(cSerdesBuffer* pBuf, uint8_t DataType, uint32_t* pValue);
bool C1100ReadString(cSerdesBuffer* pBuf, char* pText, uint32_t TextSize);
