/*
 * Carries out one request at a time over the decoder's serial port: a frame is sent, its reply is
 * read into ReplyBuffer and checked against what was asked. Parameter reads and writes share the
 * path through Exchange and CheckReply; the metadata request sends a ready-made frame and bypasses
 * both. Calls share the buffers, the sequence number and the port, so one has to finish before the
 * next starts. Apart from PortIsAvailable, a true result means failure.
 */
#include "Prot.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <fcntl.h>

#include <cstdio>
#include <cstring>

#define DOLBY_ERR "DOLBY_ERR : "

cProt* cProt::pInstance = nullptr;

cProt* cProt::GetInstance() {
    if (pInstance == nullptr) pInstance = new cProt();
    return pInstance;
}

void cProt::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

// Opens the device only as a test and closes it at once. O_NONBLOCK keeps the open from waiting
// for a carrier, and O_NOCTTY keeps the port from becoming the controlling terminal.
bool cProt::PortIsAvailable() {
    // Nine characters of path, at most ten digits and the NUL need 20 bytes.
    char Path[24];
    std::snprintf(Path, sizeof(Path), "/dev/ttyS%u", static_cast<unsigned>(kTtyNumber));
    int TestFd = Platform::Open(Path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (TestFd < 0) return false;
    Platform::Close(TestFd);
    return true;
}

cProt::cProt()
    : cUart(kTtyNumber, "Dolby Uart"),
      ReplyBuffer(kC1100BufferSize),
      CommandBuffer(kC1100BufferSize),
      LastCommand{},
      NextSequence(0) {}

cProt::~cProt() { ClosePort(); }

// Static so that it fits tC1100ReadFn; the object comes back through pContext. The 800 ms are
// passed anew with each call, and a complete reply takes two calls, or three after a stray byte.
bool cProt::ReadFromPort(void* pContext, uint8_t* pDest, uint16_t NumBytes) {
    auto* pThis = static_cast<cProt*>(pContext);
    if (pThis->Fd < 0) return true;
    return pThis->Read(pDest, NumBytes, kC1100ReadTimeoutMs);
}

// Input is flushed before the write, so the unread rest of a reply that was given up on is not
// taken for the start of the next one.
bool cProt::Send(const uint8_t* pFrame, uint32_t NumBytes) {
    // A port whose line has hung up is no terminal any more; the flushes would assert on it.
    if (Fd < 0 || Platform::Isatty(Fd) != 1 || FlushOutput() || FlushInput() || Write(pFrame, NumBytes)) {
        std::printf(DOLBY_ERR " - Decoder Write() error\n");
        return true;
    }
    return false;
}

// CommandBuffer must already hold a frame built with the current NextSequence.
bool cProt::Exchange(uint8_t Command, tsC1100Reply* pReply) {
    // The header of what goes out, for the comparison with the reply.
    LastCommand.Sync = kC1100SyncWord;
    LastCommand.Sequence = NextSequence;
    LastCommand.Command = Command;
    // Works the builder's figure out from the frame size: a get frame of 19 bytes gives 19 - 14 -
    // 2 + 4 = 7, and the length is then 15.
    LastCommand.DataLength = CommandBuffer.GetNumBytesInBuffer() - kC1100HeaderSize - kC1100CrcSize + 4;
    LastCommand.Length = LastCommand.DataLength + 8;
    // Advances even when the send fails, and wraps from 255 to 0.
    NextSequence = static_cast<uint8_t>(NextSequence + 1);
    if (Send(CommandBuffer.GetStartPointer(), CommandBuffer.GetNumBytesInBuffer())) return true;
    return C1100ReadReply(&ReplyBuffer, ReadFromPort, this, pReply);
}

bool cProt::CheckReply(const tsC1100Reply& Reply) {
    // A parameter reply carries its command with the top bit set, so 0x81 answers 0x01. A 0xF0
    // reply becomes 0x70 under the mask and is refused.
    if ((Reply.Header.Command & 0x7F) != LastCommand.Command) {
        std::printf(DOLBY_ERR " - Command Mismatch: Sent: 0x%02x Received: 0x%02x\n", LastCommand.Command,
                    Reply.Header.Command);
        return true;
    }
    // Catches an answer to an earlier command that arrives after the flush.
    if (Reply.Header.Sequence != LastCommand.Sequence) {
        std::printf(DOLBY_ERR " - Sequence Number Mismatch: Sent: 0x%02x Received: 0x%02x\n",
                    LastCommand.Sequence, Reply.Header.Sequence);
        return true;
    }
    return false;
}

static bool StatusFailed(uint8_t Status) {
    if (Status == C1100_STATUS_OK) return false;
    std::printf("ParseDataHeader Status not 0, %02x\n", Status);
    const char* pText = C1100StatusText(Status);
    if (pText != nullptr)
        std::printf(DOLBY_ERR "- Command Status error:%s\n", pText);
    else
        std::printf(DOLBY_ERR "- Command Status error:- Unrecognized status error: 0x%02x\n", Status);
    return true;
}

// Only the pointer that goes with Type is used, so the wrappers below pass null for the other. The
// checks run from the frame inwards: command and sequence, status, ids, then the value's type.
bool cProt::GetParameter(uint8_t Group, uint8_t Index, uint8_t Type, uint32_t* pValue, char* pText,
                         uint32_t MaxLength) {
    C1100BuildGet(&CommandBuffer, NextSequence, Group, Index, Type);
    tsC1100Reply Reply{};
    if (Exchange(C1100_CMD_GET_PARAMETER, &Reply) || CheckReply(Reply)) return true;
    tsC1100ReturnedDataHeader Data{};
    if (C1100ParseDataHeader(&ReplyBuffer, Reply, &Data) || StatusFailed(Data.Status)) return true;
    if (Data.Group != Group || Data.Index != Index) {
        std::printf(DOLBY_ERR " - Id or parameter mismatch in GetParameter command/response.\n");
        return true;
    }
    if (Type == C1100_DT_STRING) {
        if (Data.DataType != C1100_DT_STRING) {
            std::printf(DOLBY_ERR " - String type expected.\n");
            return true;
        }
        return C1100ReadString(&ReplyBuffer, pText, MaxLength);
    }
    if (Data.DataType == C1100_DT_STRING) {
        std::printf(DOLBY_ERR " - String not expected\n");
        return true;
    }
    // The width follows the type in the reply, not the one asked for, so a request for
    // C1100_DT_U32 may be answered with a one-byte value.
    if (C1100DataTypeWidth(Data.DataType) <= 0) {
        std::printf(DOLBY_ERR " - Unrecognized data type in c1100GetParameter: %d\n", Data.DataType);
        return true;
    }
    if (C1100ReadNumber(&ReplyBuffer, Data.DataType, pValue)) {
        std::printf(DOLBY_ERR " - Reply too short for its value.\n");
        return true;
    }
    return false;
}

bool cProt::GetParameterInt(uint8_t Group, uint8_t Index, uint32_t* pValue) {
    UNIT_ASSERT(pValue != nullptr);
    return GetParameter(Group, Index, C1100_DT_U32, pValue, nullptr, 0);
}

bool cProt::GetParameterString(uint8_t Group, uint8_t Index, char* pText, uint32_t MaxLength) {
    UNIT_ASSERT(pText != nullptr && MaxLength > 0);
    return GetParameter(Group, Index, C1100_DT_STRING, nullptr, pText, MaxLength);
}

bool cProt::SetParameter(uint8_t Group, uint8_t Index, uint32_t Value) {
    C1100BuildSet(&CommandBuffer, NextSequence, Group, Index, Value);
    tsC1100Reply Reply{};
    if (Exchange(C1100_CMD_SET_PARAMETER, &Reply) || CheckReply(Reply)) return true;
    tsC1100ReturnedDataHeader Data{};
    if (C1100ParseDataHeader(&ReplyBuffer, Reply, &Data) || StatusFailed(Data.Status)) return true;
    if (Data.Group != Group || Data.Index != Index) {
        std::printf(DOLBY_ERR " - Id or parameter mismatch in set command.\n");
        return true;
    }
    return false;
}

// pBuffer512 must hold kC1100BufferSize bytes. All are cleared first, so what lies past the
// received data reads as zero.
bool cProt::GetMetadataSubset(uint8_t* pBuffer512) {
    UNIT_ASSERT(pBuffer512 != nullptr);
    std::memset(pBuffer512, 0, kC1100BufferSize);
    if (Send(kC1100MetadataSubsetFrame, sizeof(kC1100MetadataSubsetFrame))) return true;
    tsC1100Reply Reply{};
    if (C1100ReadReply(&ReplyBuffer, ReadFromPort, this, &Reply)) return true;
    // Compared directly because CheckReply would not fit: 0x8A under its mask is 0x0A, not 0x89,
    // and this exchange does not update LastCommand.
    if (Reply.Header.Command != C1100_REPLY_METADATA_SUBSET) {
        std::printf(DOLBY_ERR "Get metadata subset response unexpected: 0x%02x\n", Reply.Header.Command);
        return true;
    }
    // The data as the frame holds it: never more than arrived.
    uint32_t NumBytes = ReplyBuffer.GetNumBytesUnread();
    if (NumBytes > kC1100BufferSize) NumBytes = kC1100BufferSize;
    return ReplyBuffer.CheckedGetBuffer(pBuffer512, NumBytes);
}

bool cProt::ReadToken(cToken* pToken) {
    UNIT_ASSERT(pToken != nullptr);
    UNIT_ASSERT(pToken->GetType() != C1100_DT_STRING);
    uint32_t Value = 0;
    if (GetParameterInt(pToken->GetGroup(), pToken->GetIndex(), &Value)) {
        std::printf(DOLBY_ERR "Could not get token: %s\n", pToken->GetName());
        return true;
    }
    // Reached only after a good read, so a failed one leaves the token's old value.
    pToken->SetValueInt(Value);
    return false;
}

bool cProt::WriteToken(cToken* pToken, bool Verify) {
    UNIT_ASSERT(pToken != nullptr);
    UNIT_ASSERT(pToken->GetType() != C1100_DT_STRING);
    UNIT_ASSERT(pToken->GetIsWriteable());
    bool Failed = SetParameter(pToken->GetGroup(), pToken->GetIndex(), pToken->GetValueInt());
    // Verifying costs a second exchange, and a differing value counts as a failed write. A
    // parameter that the module returns in one byte can match only values up to 255.
    if (!Failed && Verify) {
        uint32_t ReadBack = 0;
        Failed = GetParameterInt(pToken->GetGroup(), pToken->GetIndex(), &ReadBack) ||
                 ReadBack != pToken->GetValueInt();
    }
    if (Failed) std::printf(DOLBY_ERR "Token %s could not be written.\n", pToken->GetName());
    return Failed;
}

bool cProt::CloseUARTPort() {
    // Closing a closed port is no failure, so recovery may call this repeatedly.
    if (Fd < 0) return false;
    return ClosePort();
}

bool cProt::ReopenUARTPort() {
    // An unplugged module has no port to open: report it and let recovery try again.
    if (!PortIsAvailable()) {
        // Printed once per absence; the flag is cleared when the device can be opened again.
        if (!ReopenFailing) std::printf(DOLBY_ERR "Unable to reopen the decoder's serial port.\n");
        ReopenFailing = true;
        return true;
    }
    ReopenFailing = false;
    return ReopenPort();
}
