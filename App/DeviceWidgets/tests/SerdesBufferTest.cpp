// cSerdesBuffer cursors, big-endian packing, the bit reader, the checked read
// path for outside input, and the byte-order helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ByteUnions.h"
#include "SerdesBuffer.h"

namespace {

// Copies from the start of the array up to the write cursor, so a comparison checks the length as
// well as the contents. The read cursor plays no part.
std::vector<uint8_t> Held(cSerdesBuffer& Buf) {
    return std::vector<uint8_t>(Buf.GetStartPointer(), Buf.GetStartPointer() + Buf.GetNumBytesInBuffer());
}

// Appends one byte per call, so the listed order is the memory order and no integer packing takes
// part in the set-up.
void Fill(cSerdesBuffer& Buf, std::initializer_list<uint8_t> Bytes) {
    for (uint8_t B : Bytes) Buf.AppendBuffer(&B, 1);
}

// ---- packing --------------------------------------------------------------------------------

TEST(SerdesBufferTest, AppendIntStoresMostSignificantFirst) {
    cSerdesBuffer Buf(16);
    const uint32_t Word = 0x11223344;
    Buf.AppendInt(&Word, 4);
    EXPECT_EQ(Buf.GetNumBytesInBuffer(), 4u);
    EXPECT_EQ(Held(Buf), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    // The low bytes of a wider integer.
    const uint32_t Short = 0xAABBCCDD;
    Buf.AppendInt(&Short, 2);
    const uint8_t Tail[3] = {1, 2, 3};
    Buf.AppendBuffer(Tail, 3);
    // Width 2 takes 0xCCDD out of 0xAABBCCDD and drops 0xAABB. The raw bytes after it keep their
    // memory order, since AppendBuffer does no packing.
    EXPECT_EQ(Held(Buf), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0xCC, 0xDD, 1, 2, 3}));
}

TEST(SerdesBufferTest, GetIntFillsOnlyTheLowBytes) {
    cSerdesBuffer Buf(8);
    Fill(Buf, {0xAB, 0xCD});
    // The upper half is preset to ones to show that a two-byte read leaves it alone. A caller who
    // reads a narrow field into a wider integer must therefore zero it first.
    uint32_t Value = 0xFFFF0000;
    Buf.GetInt(&Value, 2);
    EXPECT_EQ(Value, 0xFFFFABCDu);
    EXPECT_EQ(Buf.ReadIndexByte, 2u);
}

TEST(SerdesBufferTest, RoundTripOfEveryWidth) {
    for (int8_t Width = 1; Width <= 8; ++Width) {
        cSerdesBuffer Buf(8);
        // All eight bytes differ, so a swapped or dropped one changes the result. Width 3 packs 33
        // 22 11 and must read back as 0x332211.
        const uint64_t In = 0x8877665544332211ull;
        Buf.AppendInt(&In, Width);
        uint64_t Out = 0;
        Buf.GetInt(&Out, Width);
        // Width 8 has its own branch because shifting a 64-bit value by 64 is undefined. Width 3
        // gives (1 << 24) - 1 = 0xFFFFFF.
        const uint64_t Mask = Width == 8 ? ~0ull : ((1ull << (8 * Width)) - 1);
        EXPECT_EQ(Out, In & Mask) << int(Width);
    }
}

// ---- bits ---------------------------------------------------------------------------------------

TEST(SerdesBufferTest, BitsComeMostSignificantFirstAcrossBytes) {
    cSerdesBuffer Buf(4);
    Fill(Buf, {0xB2, 0x5F});  // 1011 0010 0101 1111
    // The sixteen bits split as 1, 011, 001001 and 011111, and the third read takes four bits from
    // the first byte and two from the second. A request for zero bits returns 0 and moves nothing,
    // or the reads after it would be off.
    struct Step {
        uint8_t Bits;
        uint8_t Expected;
    } Steps[] = {{1, 0x1}, {3, 0x3}, {0, 0x0}, {6, 0x09}, {6, 0x1F}};
    for (const Step& S : Steps) EXPECT_EQ(Buf.GetBit(S.Bits), S.Expected) << int(S.Bits);
    EXPECT_EQ(Buf.ReadIndexByte, 2u);
    // The bit index counts down from 7, so 7 means that no bit of the current byte has been used.
    EXPECT_EQ(Buf.ReadIndexBit, 7);
}

TEST(SerdesBufferTest, GetIntAfterBitsStartsAtTheNextWholeByte) {
    cSerdesBuffer Buf(4);
    Fill(Buf, {0xE0, 0x12, 0x34});
    EXPECT_EQ(Buf.GetBit(3), 0x7);
    uint16_t Value = 0;
    // Five bits of 0xE0 are still unread here. GetInt drops them and starts at byte 1 instead of
    // joining bits across the boundary.
    Buf.GetInt(&Value, 2);
    EXPECT_EQ(Value, 0x1234);
}

TEST(SerdesBufferTest, BitsRepeatTheLastByteOfTheArray) {
    cSerdesBuffer Buf(2);
    Fill(Buf, {0x00, 0xA5});
    Buf.SetReadIndexByte(1);
    EXPECT_EQ(Buf.GetBit(8), 0xA5);
    // The cursor stays on the last byte: a second read gives it again.
    EXPECT_EQ(Buf.GetBit(8), 0xA5);
    // GetBit stops its byte index at the last element, whereas GetInt may leave it equal to the
    // array size. A loop that waits for the index to reach the end would not finish on bit reads.
    EXPECT_EQ(Buf.ReadIndexByte, 1u);
}

// Plain reads of a frame this program built may go past the write cursor into
// the rest of the array (zeroed by Clear); only the array's end is a fault.
TEST(SerdesBufferTest, PlainReadsPastTheBytesHeldReadTheArray) {
    cSerdesBuffer Buf(4);
    // Makes the bytes after 0xFF known zeros, so the values read past the write cursor can be
    // checked exactly.
    Buf.Clear();
    Fill(Buf, {0xFF});
    EXPECT_EQ(Buf.GetBit(5), 0x1F);
    EXPECT_EQ(Buf.GetBit(5), 0x1C);  // three bits held, then the cleared array
    Buf.SetReadIndexByte(0);
    uint32_t Value = 0xEEEEEEEE;
    Buf.GetInt(&Value, 4);
    EXPECT_EQ(Value, 0xFF000000u);
    EXPECT_EQ(Buf.ReadIndexByte, 4u);
}

// ---- cursors ------------------------------------------------------------------------------------

TEST(SerdesBufferTest, ClearZeroesButLeavesTheReadCursor) {
    cSerdesBuffer Buf(4);
    Fill(Buf, {1, 2, 3});
    Buf.SetReadIndexByte(2);
    Buf.Clear();
    EXPECT_EQ(Buf.GetNumBytesInBuffer(), 0u);
    // The two cursors are independent: after Clear the write cursor is at 0 and the read cursor
    // still at 2. Code that reuses a buffer has to set the read cursor back itself.
    EXPECT_EQ(Buf.ReadIndexByte, 2u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Buf.GetStartPointer()[i], 0) << i;
}

TEST(SerdesBufferTest, BytesPlacedThroughTheWritePointerAreHeld) {
    cSerdesBuffer Buf(8);
    std::memcpy(Buf.GetWritePointer(), "\x01\x02\x03", 3);
    // Copying through the pointer moves no cursor. Until this call the three bytes do not count as
    // held.
    Buf.AdvanceWriteIndexByte(3);
    EXPECT_EQ(Buf.GetNumBytesInBuffer(), 3u);
    EXPECT_EQ(Buf.GetWritePointer(), Buf.GetStartPointer() + 3);
    Buf.SetReadIndexByte(1);
    EXPECT_EQ(*Buf.GetReadPointer(), 0x02);
    Buf.SetWriteIndexByte(8);  // the index may equal the size
    EXPECT_EQ(Buf.GetNumBytesFree(), 0u);
}

// ---- checked reads of outside input ----------------------------------------------------------

TEST(SerdesBufferTest, CheckedReadsNeverGoPastTheBytesHeld) {
    // A read fails when fewer than Width bytes lie between the read cursor and the write cursor.
    // {4, 1, 4} has three bytes left for four. {4, 6, 1} puts the read cursor beyond the write
    // cursor, where an unsigned 4 - 6 would wrap to a huge count. A negative width is refused,
    // while width 0 succeeds even at the end.
    struct Case {
        uint32_t Held;       // bytes written
        uint32_t ReadIndex;  // read cursor
        int8_t Width;        // CheckedGetInt width
        bool Fails;
    } Cases[] = {
        {4, 0, 4, false}, {4, 0, 5, true}, {4, 1, 4, true},  {4, 4, 1, true}, {4, 4, 0, false},
        {0, 0, 1, true},  {4, 6, 1, true}, {8, 0, 8, false}, {8, 0, 9, true}, {8, 0, -1, true},
    };
    for (const Case& C : Cases) {
        cSerdesBuffer Buf(8);
        for (uint32_t i = 0; i < C.Held; ++i) {
            const uint8_t B = static_cast<uint8_t>(0x10 + i);
            Buf.AppendBuffer(&B, 1);
        }
        Buf.SetReadIndexByte(C.ReadIndex);
        uint64_t Value = 0x5A5A;
        EXPECT_EQ(Buf.CheckedGetInt(&Value, C.Width), C.Fails)
            << "held " << C.Held << " at " << C.ReadIndex << " width " << int(C.Width);
        // A refused read changes neither the output nor the cursor, so the caller can go on from
        // the same place.
        if (C.Fails) {
            EXPECT_EQ(Value, 0x5A5Au);
            EXPECT_EQ(Buf.ReadIndexByte, C.ReadIndex);
        } else {
            EXPECT_EQ(Buf.ReadIndexByte, C.ReadIndex + static_cast<uint32_t>(C.Width));
        }
    }
}

TEST(SerdesBufferTest, StaleBytesOfAnEarlierFrameAreNotRead) {
    cSerdesBuffer Buf(16);
    Fill(Buf, {1, 2, 3, 4, 5, 6, 7, 8});
    // A shorter frame in the same buffer, without clearing.
    Buf.SetWriteIndexByte(0);
    // The array now starts AA BB 03 04. A read limited only by the array size would return
    // 0xAABB0304, mixing two frames.
    Fill(Buf, {0xAA, 0xBB});
    Buf.SetReadIndexByte(0);
    uint32_t Value = 0;
    EXPECT_TRUE(Buf.CheckedGetInt(&Value, 4));
    uint8_t Payload[4] = {};
    EXPECT_TRUE(Buf.CheckedGetBuffer(Payload, 3));
    // Both refused reads left the cursor at 0, so this one still starts at 0xAA.
    EXPECT_FALSE(Buf.CheckedGetBuffer(Payload, 2));
    EXPECT_EQ(Payload[0], 0xAA);
    EXPECT_EQ(Payload[1], 0xBB);
    // The old third byte, 0x03, did not reach the output of the refused three-byte read.
    EXPECT_EQ(Payload[2], 0x00);
    EXPECT_EQ(Buf.GetNumBytesUnread(), 0u);
}

TEST(SerdesBufferTest, CheckedBitsCountWhatIsLeft) {
    cSerdesBuffer Buf(4);
    Fill(Buf, {0xC3});
    uint8_t Bits = 0;
    EXPECT_FALSE(Buf.CheckedGetBit(6, &Bits));
    // 0xC3 is 1100 0011: the first six bits give 110000 = 0x30 and leave 11.
    EXPECT_EQ(Bits, 0x30);
    EXPECT_TRUE(Buf.CheckedGetBit(3, &Bits));  // only two left
    // The refused three-bit read took nothing, so the two bits left can still be read.
    EXPECT_EQ(Buf.ReadIndexBit, 1);
    EXPECT_FALSE(Buf.CheckedGetBit(2, &Bits));
    EXPECT_EQ(Bits, 0x3);
    EXPECT_TRUE(Buf.CheckedGetBit(9, &Bits));
    EXPECT_TRUE(Buf.CheckedGetBit(1, nullptr));
}

TEST(SerdesBufferTest, CheckedCursorMovesRefuseOutsideValues) {
    cSerdesBuffer Buf(8);
    Fill(Buf, {1, 2, 3});
    // The limit is the three bytes held, not the eight of the array. Index 3, just behind the last
    // byte, is allowed and means that nothing is left.
    EXPECT_TRUE(Buf.CheckedSetReadIndexByte(4));
    EXPECT_FALSE(Buf.CheckedSetReadIndexByte(3));
    EXPECT_EQ(Buf.ReadIndexByte, 3u);
    EXPECT_TRUE(Buf.CheckedAdvanceWriteIndexByte(6));
    // In 32 bits 3 + 0xFFFFFFFF wraps to 2, so a check of the plain sum would let this through and
    // move the cursor back.
    EXPECT_TRUE(Buf.CheckedAdvanceWriteIndexByte(0xFFFFFFFFu));
    EXPECT_EQ(Buf.GetNumBytesInBuffer(), 3u);
    EXPECT_FALSE(Buf.CheckedAdvanceWriteIndexByte(5));
    EXPECT_EQ(Buf.GetNumBytesInBuffer(), 8u);
}

TEST(SerdesBufferTest, UnreadCountSkipsAPartlyReadByte) {
    cSerdesBuffer Buf(4);
    Fill(Buf, {1, 2, 3});
    EXPECT_EQ(Buf.GetNumBytesUnread(), 3u);
    Buf.GetBit(1);
    // One used bit takes the whole first byte out of the count. This agrees with CheckedGetInt,
    // which starts at the next whole byte and reads 0x0203.
    EXPECT_EQ(Buf.GetNumBytesUnread(), 2u);
    uint16_t Value = 0;
    EXPECT_FALSE(Buf.CheckedGetInt(&Value, 2));
    EXPECT_EQ(Value, 0x0203);
}

// ---- byte order ------------------------------------------------------------------------------

TEST(ByteUnionsTest, BigEndianBytesAndHostWords) {
    const uint8_t Bytes[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    uint32_t Word = 0;
    Uint8toUint32(Bytes, &Word);
    EXPECT_EQ(Word, 0xDEADBEEFu);
    uint8_t Back[4] = {};
    Uint32ToUint8(&Word, Back);
    EXPECT_EQ(std::memcmp(Back, Bytes, 4), 0);
}

// The two pointers are treated differently: a null byte pointer makes the call do nothing, but a
// null word pointer ends the process.
TEST(ByteUnionsTest, NullBytePointerIsIgnored) {
    uint32_t Word = 7;
    Uint8toUint32(nullptr, &Word);
    EXPECT_EQ(Word, 7u);
    Uint32ToUint8(&Word, nullptr);
}

TEST(ByteUnionsDeathTest, NullWordEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint8_t Bytes[4] = {1, 2, 3, 4};
    // The pattern leaves the line number open, so moving the check does not break the test, while
    // the function name still ties the death to the right check.
    EXPECT_DEATH(Uint32ToUint8(nullptr, Bytes), "ASSERT    : ByteUnions:[0-9]+ Uint32ToUint8");
    EXPECT_DEATH(Uint8toUint32(Bytes, nullptr), "ASSERT    : ByteUnions:[0-9]+ Uint8toUint32");
}

// ---- programming errors ----------------------------------------------------------------------

TEST(SerdesBufferDeathTest, OverrunsEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cSerdesBuffer Buf(4);
    // EXPECT_DEATH runs its statement in a child process, so Buf here is unchanged by the failed
    // appends and the later Fill starts at byte 0.
    const uint64_t Big = 0;
    EXPECT_DEATH(Buf.AppendInt(&Big, 5), "ASSERT    : SerdesBuffer:[0-9]+ AppendInt");
    const uint8_t Five[5] = {};
    EXPECT_DEATH(Buf.AppendBuffer(Five, 5), "ASSERT    : SerdesBuffer:[0-9]+ AppendBuffer");
    Fill(Buf, {1, 2});
    uint32_t Value = 0;
    // Past the bytes held is allowed; past the array is not.
    Buf.SetReadIndexByte(1);
    EXPECT_DEATH(Buf.GetInt(&Value, 4), "ASSERT    : SerdesBuffer:[0-9]+ GetInt");
    // Three whole bytes remain from index 1, so it is the width that is refused: nine bits do not
    // fit the uint8_t result.
    EXPECT_DEATH(Buf.GetBit(9), "ASSERT    : SerdesBuffer:[0-9]+ GetBit");
    EXPECT_DEATH(Buf.SetReadIndexByte(5), "ASSERT    : SerdesBuffer:[0-9]+ SetReadIndexByte");
    EXPECT_DEATH(Buf.SetWriteIndexByte(5), "ASSERT    : SerdesBuffer:[0-9]+ SetWriteIndexByte");
    // The write cursor stands at 2, and 2 + 3 = 5 passes the array size of 4.
    EXPECT_DEATH(Buf.AdvanceWriteIndexByte(3), "ASSERT    : SerdesBuffer:[0-9]+ AdvanceWriteIndexByte");
}

}  // namespace
