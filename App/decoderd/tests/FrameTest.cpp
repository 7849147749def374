// Frames of the serial link: the CRC, the command frames and the reading of replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "C1100Frame.h"
#include "DecoderdTestSupport.h"

namespace {

// Checks the framing of the serial link without a port: frames are built in memory, damaged or
// shifted where a test needs it, and fed to C1100ReadReply through the Line reader. After a
// successful read, the data header and then the value or text are taken from the same buffer, in
// that order, because each step moves its read position on. The reading functions return true on
// failure. A second theme is the late frame: one stray byte in front shifts the frame, so the
// first header read ends one byte short of the real header.
std::vector<uint8_t> Bytes(std::initializer_list<int> List) {
    std::vector<uint8_t> V;
    for (int B : List) V.push_back(static_cast<uint8_t>(B));
    return V;
}

// Bytes as they arrive on the line; a read asking for more than is left fails like a time-out.
struct Line {
    std::vector<uint8_t> Data;
    size_t Pos = 0;
    // Returns true on failure, as the reading code expects from its callback. A failed read takes
    // nothing, so Pos never passes the end of Data and the subtraction cannot wrap.
    static bool Read(void* pContext, uint8_t* pDest, uint16_t NumBytes) {
        auto* pLine = static_cast<Line*>(pContext);
        if (pLine->Data.size() - pLine->Pos < NumBytes) return true;
        std::memcpy(pDest, pLine->Data.data() + pLine->Pos, NumBytes);
        pLine->Pos += NumBytes;
        return false;
    }
};

// Returns a plain copy of the built frame, so tests can change single bytes or put others in front
// of it.
std::vector<uint8_t> Reply(uint8_t Sequence, uint8_t Command, const std::vector<uint8_t>& Payload) {
    cSerdesBuffer Buf(kC1100BufferSize);
    C1100BuildReply(&Buf, Sequence, Command, Payload.data(), static_cast<uint32_t>(Payload.size()));
    return std::vector<uint8_t>(Buf.GetStartPointer(), Buf.GetStartPointer() + Buf.GetNumBytesInBuffer());
}

TEST(Crc, WorkedExampleOfTheMetadataRequest) {
    // The CRC skips the four sync bytes.
    auto Frame = Bytes(
        {0x0B, 0x77, 0x0B, 0x74, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x89, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00});
    EXPECT_EQ(0x314C, c1100CalculateCrc(Frame.data(), static_cast<uint32_t>(Frame.size())));
    // The ready-made request carries its CRC in bytes 16 and 17, high byte first, so the
    // calculation stops after 16 bytes.
    EXPECT_EQ(0x314C, c1100CalculateCrc(kC1100MetadataSubsetFrame, 16));
    EXPECT_EQ(0x31, kC1100MetadataSubsetFrame[16]);
    EXPECT_EQ(0x4C, kC1100MetadataSubsetFrame[17]);
}

// The register is shifted up by a byte, XORed with the table entry of its old upper byte, and the
// new byte is XORed in at the bottom. The usual table method mixes the new byte into the table
// index instead, so a stock CRC-16 routine would not match.
TEST(Crc, IsNotTheUsualCrc16OfThePolynomial) {
    // One byte: the register is 0, so the table step gives 0 and the byte itself remains.
    auto One = Bytes({0, 0, 0, 0, 0x80});
    EXPECT_EQ(0x0080, c1100CalculateCrc(One.data(), 5));
    // Two bytes: T[0x00] ^ (0x0100) ^ 0x00 after 0x01 then 0x00.
    auto Two = Bytes({0, 0, 0, 0, 0x01, 0x00});
    EXPECT_EQ(0x0100, c1100CalculateCrc(Two.data(), 6));
    // Three bytes bring the table in: T[0x01] is the polynomial 0x8005.
    auto Three = Bytes({0, 0, 0, 0, 0x01, 0x00, 0x00});
    // After two bytes the register is 0x0100: its upper byte 1 picks T[0x01], the shifted rest is
    // 0 and the new byte is 0, which leaves 0x8005.
    EXPECT_EQ(0x8005, c1100CalculateCrc(Three.data(), 7));
}

TEST(CommandFrames, GetAndSetAreFramedByteForByte) {
    cSerdesBuffer Buf(kC1100BufferSize);
    C1100BuildGet(&Buf, 0x2A, 12, 35, 5);
    std::vector<uint8_t> Get(Buf.GetStartPointer(), Buf.GetStartPointer() + Buf.GetNumBytesInBuffer());
    // The frame length leaves out the four sync bytes: 19 - 4 = 15. The data length counts its own
    // four bytes as well: 3 payload bytes + 4 = 7.
    auto ExpectedGet = Bytes({0x0B, 0x77, 0x0B, 0x74, 0, 0, 0, 15, 0x2A, 0x01, 0, 0, 0, 7, 12, 35, 5});
    ASSERT_EQ(19u, Get.size());
    EXPECT_EQ(ExpectedGet, std::vector<uint8_t>(Get.begin(), Get.begin() + 17));
    uint16_t Crc = c1100CalculateCrc(Get.data(), 17);
    EXPECT_EQ(Crc >> 8, Get[17]);
    EXPECT_EQ(Crc & 0xFF, Get[18]);

    // The same buffer is used again, and the 27 bytes expected below show that building starts it
    // afresh instead of appending to the 19 bytes of the get frame.
    C1100BuildSet(&Buf, 0xFF, 20, 2, 0x01020304);
    std::vector<uint8_t> Set(Buf.GetStartPointer(), Buf.GetStartPointer() + Buf.GetNumBytesInBuffer());
    // By the same counting, 27 - 4 = 23 and 11 payload bytes + 4 = 15; the value goes out with its
    // highest byte first.
    auto ExpectedSet = Bytes(
        {0x0B, 0x77, 0x0B, 0x74, 0, 0, 0, 23, 0xFF, 0x02, 0, 0, 0, 15, 20, 2, 5, 0, 0, 0, 8, 1, 2, 3, 4});
    ASSERT_EQ(27u, Set.size());
    EXPECT_EQ(ExpectedSet, std::vector<uint8_t>(Set.begin(), Set.begin() + 25));
    EXPECT_EQ(c1100CalculateCrc(Set.data(), 25), Set[25] << 8 | Set[26]);
}

// The payload is status 0, group, index, data type 5, a four-byte word and the value, highest byte
// first. That makes 12 bytes, so the data length is 16 and the whole frame 28 bytes.
std::vector<uint8_t> GetReply(uint8_t Sequence, uint8_t Group, uint8_t Index, uint32_t Value) {
    return Reply(
        Sequence, C1100_REPLY_GET_PARAMETER,
        {0, Group, Index, 5, 0, 0, 0, 4, static_cast<uint8_t>(Value >> 24), static_cast<uint8_t>(Value >> 16),
         static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value)});
}

TEST(ReplyReading, GetReplyGivesItsValue) {
    Line L{GetReply(7, 2, 1, 0x1234)};
    cSerdesBuffer Buf(kC1100BufferSize);
    tsC1100Reply R{};
    ASSERT_FALSE(C1100ReadReply(&Buf, Line::Read, &L, &R));
    // Start is the offset of the frame in the buffer: 0 here, 1 when a stray byte came first.
    EXPECT_EQ(0u, R.Start);
    EXPECT_EQ(7, R.Header.Sequence);
    EXPECT_EQ(C1100_REPLY_GET_PARAMETER, R.Header.Command);
    EXPECT_EQ(16u, R.Header.DataLength);
    tsC1100ReturnedDataHeader D{};
    ASSERT_FALSE(C1100ParseDataHeader(&Buf, R, &D));
    EXPECT_EQ(0, D.Status);
    EXPECT_EQ(2, D.Group);
    EXPECT_EQ(1, D.Index);
    EXPECT_EQ(5, D.DataType);
    uint32_t Value = 0;
    ASSERT_FALSE(C1100ReadNumber(&Buf, D.DataType, &Value));
    EXPECT_EQ(0x1234u, Value);
    // Nothing past the value: the CRC is not data.
    EXPECT_TRUE(C1100ReadNumber(&Buf, 0, &Value));
}

// One reply sent behind a stray byte; Fails tells whether reading is expected to give up on its
// command code.
struct LateCase {
    const char* pName;
    uint8_t Command;
    std::vector<uint8_t> Payload;
    bool Fails;
};

TEST(ReplyReading, OneStrayByteBeforeTheFrameKeepsTheRealDataLength) {
    std::vector<uint8_t> Subset(20, 0);
    Subset[0] = 2;
    // A last byte other than zero makes a lost or shifted end of the payload show up in the
    // comparison.
    Subset[19] = 0x99;
    const LateCase Cases[] = {
        {"get", C1100_REPLY_GET_PARAMETER, {0, 2, 0, 5, 0, 0, 0, 4, 0, 0, 0x11, 0}, false},
        {"set", C1100_REPLY_SET_PARAMETER, {0, 12, 18}, false},
        {"subset shorter than 30", C1100_REPLY_METADATA_SUBSET, Subset, false},
        {"unknown code", 0x83, {0, 1, 2}, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.pName);
        Line L;
        L.Data.push_back(0xEE);
        auto Frame = Reply(3, C.Command, C.Payload);
        L.Data.insert(L.Data.end(), Frame.begin(), Frame.end());
        cSerdesBuffer Buf(kC1100BufferSize);
        tsC1100Reply R{};
        bool Failed = C1100ReadReply(&Buf, Line::Read, &L, &R);
        EXPECT_EQ(C.Fails, Failed);
        if (Failed) continue;
        EXPECT_EQ(1u, R.Start);
        // The data length includes its own four bytes, hence the + 4.
        EXPECT_EQ(C.Payload.size() + 4, R.Header.DataLength);
        EXPECT_EQ(L.Data.size(), L.Pos) << "the whole frame is read, no more";
        // What is left unread must be exactly the payload; the two CRC bytes are not counted in.
        std::vector<uint8_t> Data(Buf.GetNumBytesUnread());
        ASSERT_FALSE(Buf.CheckedGetBuffer(Data.data(), static_cast<uint32_t>(Data.size())));
        EXPECT_EQ(C.Payload, Data);
    }
}

TEST(ReplyReading, ALateFrameTakesItsDataLengthFromTheCompletingByte) {
    // The data length's upper bytes say 0x110; the frame's CRC covers them.
    auto Frame = GetReply(3, 2, 0, 0x1234);
    // Byte 12 is the third of the four data length bytes, so the field now reads 0x110 instead of
    // 0x10.
    Frame[12] = 0x01;
    // The CRC is worked out again over the changed bytes; otherwise the frame would fail on its
    // checksum before the point of this test.
    uint16_t Crc = c1100CalculateCrc(Frame.data(), static_cast<uint32_t>(Frame.size() - 2));
    Frame[Frame.size() - 2] = static_cast<uint8_t>(Crc >> 8);
    Frame[Frame.size() - 1] = static_cast<uint8_t>(Crc);
    Line L;
    L.Data.push_back(0xEE);
    L.Data.insert(L.Data.end(), Frame.begin(), Frame.end());
    cSerdesBuffer Buf(kC1100BufferSize);
    tsC1100Reply R{};
    ASSERT_FALSE(C1100ReadReply(&Buf, Line::Read, &L, &R));
    // Only the last length byte, 0x10, counts for a late frame, so the result is 16 and not 272.
    EXPECT_EQ(16u, R.Header.DataLength);
    tsC1100ReturnedDataHeader D{};
    ASSERT_FALSE(C1100ParseDataHeader(&Buf, R, &D));
    uint32_t Value = 0;
    ASSERT_FALSE(C1100ReadNumber(&Buf, D.DataType, &Value));
    EXPECT_EQ(0x1234u, Value);
}

// With the stray byte in front, the first header read lacks the last byte of the data length, and
// the three bytes present are all 0. The checks therefore see a data length of 0 unless the
// command code is one for which the missing byte is fetched first. The packet length is checked
// even before that, so 9 fails with a known code too.
TEST(ReplyReading, ALateFrameIsCheckedBeforeItsLastHeaderByteIsRead) {
    struct Case {
        const char* pName;
        uint8_t Command;
        uint8_t Length;
        const char* pExpected;
    };
    const Case Cases[] = {
        {"length 9, get reply", C1100_REPLY_GET_PARAMETER, 9, "packet length.  Min: 10.  Received: 9"},
        {"length 9, unknown code", 0x83, 9, "packet length.  Min: 10.  Received: 9"},
        {"unknown code", 0x83, 15, "data length.    Min: 4.  Received: 0"},
        {"checksum rejected", C1100_REPLY_CHECKSUM_REJECTED, 15, "data length.    Min: 4.  Received: 0"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.pName);
        Line L;
        L.Data.push_back(0xEE);
        auto Frame = GetReply(3, 2, 0, 1);
        // Byte 7 is the low byte of the packet length and byte 9 the command code. The CRC is left
        // as it was, since reading stops long before it.
        Frame[7] = C.Length;
        Frame[9] = C.Command;
        L.Data.insert(L.Data.end(), Frame.begin(), Frame.end());
        cSerdesBuffer Buf(kC1100BufferSize);
        tsC1100Reply R{};
        bool Failed = false;
        std::string Out = Captured([&] { Failed = C1100ReadReply(&Buf, Line::Read, &L, &R); });
        EXPECT_TRUE(Failed);
        EXPECT_NE(std::string::npos, Out.find(C.pExpected)) << Out;
        // As many bytes were taken as one header has, counting the stray one, and no further read
        // followed.
        EXPECT_EQ(kC1100HeaderSize, L.Pos) << "the completing byte stays on the line";
    }
}

TEST(ReplyReading, OnlyASetReplyHasNoValue) {
    struct Case {
        uint8_t Command;
        uint8_t DataType;
    };
    // Group, index and data type 5, then the unused word and a value.
    const std::vector<uint8_t> Payload = {0, 2, 1, 5, 0, 0, 0, 4, 0, 0, 0x12, 0x34};
    // The payload is the same throughout, so the command code alone decides whether a data type is
    // read from it. Type 255 stands for a reply without a value.
    const Case Cases[] = {{C1100_REPLY_GET_PARAMETER, 5},
                          {C1100_CMD_GET_PARAMETER, 5},
                          {C1100_REPLY_SET_PARAMETER, 255},
                          {C1100_CMD_SET_PARAMETER, 255},
                          {C1100_REPLY_NO_DATA, 255}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Command);
        Line L{Reply(1, C.Command, Payload)};
        cSerdesBuffer Buf(kC1100BufferSize);
        tsC1100Reply R{};
        ASSERT_FALSE(C1100ReadReply(&Buf, Line::Read, &L, &R));
        tsC1100ReturnedDataHeader D{};
        ASSERT_FALSE(C1100ParseDataHeader(&Buf, R, &D));
        EXPECT_EQ(C.DataType, D.DataType);
        if (C.DataType != 5) continue;
        uint32_t Value = 0;
        ASSERT_FALSE(C1100ReadNumber(&Buf, D.DataType, &Value));
        EXPECT_EQ(0x1234u, Value);
    }
}

TEST(ReplyReading, BrokenRepliesFail) {
    auto Good = GetReply(1, 2, 0, 0x1100);
    auto BadCrc = Good;
    BadCrc.back() ^= 0x01;
    // Cuts off the CRC and the last value byte, so a read asks for more than the line has left and
    // fails.
    auto Truncated = std::vector<uint8_t>(Good.begin(), Good.end() - 3);
    auto NoSync = Good;
    NoSync[0] = 0;
    NoSync[1] = 0;
    auto Rejected = Reply(1, C1100_REPLY_CHECKSUM_REJECTED, {});
    auto ShortLength = Good;
    ShortLength[7] = 9;  // length 9
    auto HugeData = Good;
    HugeData[12] = 0x02;  // data length 0x210: beyond the 512-byte buffer
    HugeData[13] = 0x10;
    auto TinyData = Good;
    // A data length counts its own four bytes, so 3 is impossible.
    TinyData[13] = 3;
    const std::pair<const char*, std::vector<uint8_t>> Cases[] = {
        {"crc", BadCrc},
        {"truncated", Truncated},
        {"no sync", NoSync},
        {"checksum rejected", Rejected},
        {"length 9", ShortLength},
        {"data beyond buffer", HugeData},
        {"data length 3", TinyData},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.first);
        Line L{C.second};
        cSerdesBuffer Buf(kC1100BufferSize);
        tsC1100Reply R{};
        EXPECT_TRUE(C1100ReadReply(&Buf, Line::Read, &L, &R));
    }
}

TEST(ReplyReading, ShortRepliesAreReadOnlyAsFarAsTheyGo) {
    // A get reply whose payload stops after the status: no data type, no value.
    Line L{Reply(1, C1100_REPLY_GET_PARAMETER, {0, 2})};
    cSerdesBuffer Buf(kC1100BufferSize);
    tsC1100Reply R{};
    ASSERT_FALSE(C1100ReadReply(&Buf, Line::Read, &L, &R));
    tsC1100ReturnedDataHeader D{};
    EXPECT_TRUE(C1100ParseDataHeader(&Buf, R, &D));

    // A value wider than what is left.
    Line L2{Reply(1, C1100_REPLY_GET_PARAMETER, {0, 2, 1, 5, 0, 0, 0, 4, 0x12})};
    // Buffer, reply and header are used again; reading a new reply starts the buffer over.
    ASSERT_FALSE(C1100ReadReply(&Buf, Line::Read, &L2, &R));
    ASSERT_FALSE(C1100ParseDataHeader(&Buf, R, &D));
    // The odd starting value shows that a failed read leaves the caller's variable alone: type 5
    // needs four bytes and only one is there.
    uint32_t Value = 77;
    EXPECT_TRUE(C1100ReadNumber(&Buf, D.DataType, &Value));
    EXPECT_EQ(77u, Value);
}

TEST(ReplyReading, TextStopsAtTheFrameAndAtTheCallersSize) {
    // No terminating NUL: the text ends with the frame, the CRC stays out of it.
    Line L{Reply(1, C1100_REPLY_GET_PARAMETER, {0, 2, 4, 7, 0, 0, 0, 64, 'S', 'N', '1', '2'})};
    cSerdesBuffer Buf(kC1100BufferSize);
    tsC1100Reply R{};
    ASSERT_FALSE(C1100ReadReply(&Buf, Line::Read, &L, &R));
    tsC1100ReturnedDataHeader D{};
    ASSERT_FALSE(C1100ParseDataHeader(&Buf, R, &D));
    char Text[32];
    // Filling the array first makes a missing terminator visible.
    std::memset(Text, 'x', sizeof(Text));
    ASSERT_FALSE(C1100ReadString(&Buf, Text, sizeof(Text)));
    EXPECT_STREQ("SN12", Text);

    // Goes back to the start of the text: 14 header bytes, then 8 payload bytes for status, group,
    // index, data type and the four-byte word.
    Buf.SetReadIndexByte(22);
    // Room for three leaves two characters and the terminating NUL.
    char Small[3];
    ASSERT_FALSE(C1100ReadString(&Buf, Small, sizeof(Small)));
    EXPECT_STREQ("SN", Small);
}

// Type 7 is text, whose length is not fixed, and 255 means no value; both have width 0. An unknown
// type gives -1, so callers must tell it apart from 0.
TEST(DataTypes, WidthsOfEveryType) {
    const std::pair<int, int> Cases[] = {{0, 1}, {1, 1}, {2, 1},   {3, 2},  {4, 2},   {5, 4},
                                         {6, 4}, {7, 0}, {255, 0}, {8, -1}, {100, -1}};
    for (const auto& C : Cases)
        EXPECT_EQ(C.second, C1100DataTypeWidth(static_cast<uint8_t>(C.first))) << C.first;
}

}  // namespace
