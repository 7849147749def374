// The transfer journal: a bounded ring that keeps the newest records whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sim/SimBoard.h"

namespace {

// Steps of 7 that wrap at a byte: seed 250 gives 250, 1, 8. A lost, shifted or mixed-up byte
// therefore shows in the comparison.
std::vector<uint8_t> Pattern(size_t Length, uint8_t Seed) {
    std::vector<uint8_t> Bytes(Length);
    for (size_t i = 0; i < Length; ++i) Bytes[i] = static_cast<uint8_t>(Seed + 7 * i);
    return Bytes;
}

// Every field except the device and the lengths is derived from the transfer number, so
// ExpectWhole can work out the expected content from the stored entry alone.
void Put(Sim::Journal& J, uint32_t Transfer, const std::string& Device, size_t TxLength, size_t RxLength) {
    std::vector<uint8_t> Tx = Pattern(TxLength, static_cast<uint8_t>(Transfer));
    std::vector<uint8_t> Rx = Pattern(RxLength, static_cast<uint8_t>(Transfer + 100));
    J.Record(Transfer, Device, Sim::XferKind::SpiSegment, static_cast<uint16_t>(Transfer & 0x7f), Tx.data(),
             Tx.size(), Rx.data(), Rx.size(), static_cast<int>(Transfer % 3));
}

// Must mirror the formulas in Put. For transfer 300 that means address 44, errno 0, and the seeds
// 44 for Tx and 144 for Rx after the cut to a byte.
void ExpectWhole(const Sim::JournalEntry& E, size_t TxLength, size_t RxLength) {
    EXPECT_EQ(E.Tx, Pattern(TxLength, static_cast<uint8_t>(E.Transfer)));
    EXPECT_EQ(E.Rx, Pattern(RxLength, static_cast<uint8_t>(E.Transfer + 100)));
    EXPECT_EQ(E.Address, E.Transfer & 0x7f);
    EXPECT_EQ(E.Errno, static_cast<int>(E.Transfer % 3));
    EXPECT_EQ(E.Kind, Sim::XferKind::SpiSegment);
}

// The lengths are the smallest ones; the test adds up to 4 bytes to Tx and up to 2 to Rx.
struct RingCase {
    size_t Capacity;
    size_t TxLength;
    size_t RxLength;
    int Records;
};

class JournalRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(JournalRing, KeepsTheNewestRecordsWholeAndInOrder) {
    const RingCase C = GetParam();
    Sim::Journal J;
    J.Keep(true, C.Capacity);
    for (int i = 1; i <= C.Records; ++i) {
        // Sizes vary so that records straddle the end of the ring.
        const size_t Tx = C.TxLength + static_cast<size_t>(i % 5);
        const size_t Rx = C.RxLength + static_cast<size_t>(i % 3);
        Put(J, static_cast<uint32_t>(i), "/dev/spidev2.0", Tx, Rx);
        // Looking after each record, and not just at the end, covers every position at which the
        // ring wraps.
        std::vector<Sim::JournalEntry> All = J.Entries();
        ASSERT_FALSE(All.empty());
        // The newest is always there and the rest are its predecessors.
        EXPECT_EQ(All.back().Transfer, static_cast<uint32_t>(i));
        size_t Bytes = 0;
        for (size_t k = 0; k < All.size(); ++k) {
            // Counts back from the newest: with i at 10 and four entries held, k from 0 to 3
            // expects 7, 8, 9, 10.
            const uint32_t Expected = static_cast<uint32_t>(i) - static_cast<uint32_t>(All.size() - 1 - k);
            ASSERT_EQ(All[k].Transfer, Expected);
            if (k > 0) {
                EXPECT_EQ(All[k].Seq, All[k - 1].Seq + 1);
            }
            // The sizes follow from the number of the stored record, not from i. Record 7 of the
            // 600-byte case has 3 + 2 bytes of Tx and 1 + 1 of Rx.
            ExpectWhole(All[k], C.TxLength + Expected % 5, C.RxLength + Expected % 3);
            Bytes += All[k].Tx.size() + All[k].Rx.size();
        }
        // Counts payload bytes only; whatever else the ring stores for a record is not part of
        // this sum.
        EXPECT_LE(Bytes, C.Capacity);
        EXPECT_EQ(J.Size(), All.size());
    }
    // The ring was full: old records gave way, and it still holds more than one.
    EXPECT_LT(J.Size(), static_cast<size_t>(C.Records));
    EXPECT_GT(J.Size(), 1u);
}

// The number of records has to overfill each ring, or the final check on the size fails. Even the
// first row, whose base lengths are zero, brings 601 payload bytes to a ring of 512; in the last
// row at most 16 records of 250 bytes or more fit into 4096.
INSTANTIATE_TEST_SUITE_P(Sizes, JournalRing,
                         ::testing::Values(RingCase{512, 0, 0, 200}, RingCase{600, 3, 1, 300},
                                           RingCase{1000, 40, 17, 400}, RingCase{4096, 250, 0, 100}));

TEST(Journal, NotKeptCountsButHoldsNothing) {
    Sim::Journal J;
    // A new journal keeps nothing until Keep is called, but this record still uses up sequence
    // number 1.
    Put(J, 1, "/dev/i2c-1", 4, 4);
    EXPECT_EQ(J.Size(), 0u);
    EXPECT_FALSE(J.Keeping());
    J.Keep(true);
    Put(J, 2, "/dev/i2c-1", 4, 4);
    ASSERT_EQ(J.Size(), 1u);
    // The sequence ran on while nothing was kept.
    EXPECT_EQ(J.Entries()[0].Seq, 2u);
    // Switching off also drops the record that was held.
    J.Keep(false);
    EXPECT_EQ(J.Size(), 0u);
}

TEST(Journal, ForSelectsDeviceAndAddress) {
    Sim::Journal J;
    J.Keep(true);
    // Put uses the transfer number as the address too, so 0x11 here is what For finds as address
    // 0x11.
    Put(J, 0x11, "/dev/i2c-1", 2, 0);
    Put(J, 0x12, "/dev/i2c-1", 2, 1);
    Put(J, 0x11, "/dev/i2c-0", 1, 1);
    Put(J, 0x13, "/dev/spidev2.0", 3, 3);
    // Without an address, For returns the device's records for all addresses.
    EXPECT_EQ(J.For("/dev/i2c-1").size(), 2u);
    ASSERT_EQ(J.For("/dev/i2c-1", 0x12).size(), 1u);
    ExpectWhole(J.For("/dev/i2c-1", 0x12)[0], 2, 1);
    EXPECT_EQ(J.For("/dev/i2c-0", 0x11).size(), 1u);
    EXPECT_TRUE(J.For("/dev/i2c-0", 0x12).empty());
    EXPECT_TRUE(J.For("/dev/i2c-7").empty());
    J.Clear();
    EXPECT_TRUE(J.For("/dev/i2c-1").empty());
    // Clear empties the journal but leaves it keeping, so the next record is stored.
    Put(J, 0x14, "/dev/i2c-1", 1, 0);
    EXPECT_EQ(J.Entries().size(), 1u);
}

TEST(Journal, RecordLargerThanTheRingIsLeftOutAndTheRestStays) {
    Sim::Journal J;
    J.Keep(true, 256);
    Put(J, 1, "/dev/spidev2.0", 8, 8);
    // 300 bytes can't fit into 256 even with the ring empty, so evicting the older record would
    // gain nothing.
    Put(J, 2, "/dev/spidev2.0", 300, 0);
    ASSERT_EQ(J.Size(), 1u);
    EXPECT_EQ(J.Entries()[0].Transfer, 1u);
}

TEST(Journal, AddKeepsTheEntryItWasGiven) {
    Sim::Journal J;
    J.Keep(true);
    // Add takes a ready entry, which lets an event without any data bytes be journalled.
    Sim::JournalEntry E;
    E.Transfer = 9;
    E.Device = "/dev/ttyS1";
    E.Kind = Sim::XferKind::SerialOpen;
    E.Errno = 2;
    J.Add(E);
    ASSERT_EQ(J.Size(), 1u);
    const Sim::JournalEntry Got = J.Entries()[0];
    EXPECT_EQ(Got.Device, "/dev/ttyS1");
    EXPECT_EQ(Got.Kind, Sim::XferKind::SerialOpen);
    EXPECT_EQ(Got.Errno, 2);
    EXPECT_TRUE(Got.Tx.empty());
}

}  // namespace
