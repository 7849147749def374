// cI2cDevice and the bus table, driven through the simulated I2C buses.
#include <Sim/SimBoard.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "DeviceTestSupport.h"
#include "I2cBus.h"
#include "I2cDevice.h"

using DeviceTest::Bytes;
using DeviceTest::CountOf;
using Sim::XferKind;

namespace {

constexpr uint8_t kAddr = 0x40;
const char* const kBus = "/dev/i2c-1";
// Contains the address as text, so it has to change together with kAddr. It is compared as a whole
// line, including the line end.
const std::string kDeadLine =
    "I2C Error : Chip (Addr 0x40) is being declared dead due to communication errors.\n";

class I2cDeviceTest : public ::testing::Test {
protected:
    // The order matters to the tests: the buses must be open before a device is built, because the
    // cI2cDevice constructor asserts on a closed bus.
    void SetUp() override {
        Sim::Board::Instance().Reset();
        pChip = std::make_shared<Sim::RegisterFileChip>();
        Sim::Board::Instance().AddI2cChip(1, kAddr, pChip);
        InitI2cBusses();
    }
    // Some tests close the buses themselves, so this may be the second close in a row and has to
    // work then too.
    void TearDown() override { CloseI2cBusses(); }

    // A device on a clean journal.
    std::unique_ptr<cI2cDevice> MakeDevice(uint8_t Address = kAddr) {
        // The journal is cleared after construction, so the exact transfer counts in the tests
        // cover only what they do with the device. Faults are armed after this call for the same
        // reason, or the constructor could use them up.
        auto pDev = std::make_unique<cI2cDevice>(Address, I2C_BUS_1, "Chip");
        Journal().Clear();
        return pDev;
    }
    static Sim::Journal& Journal() { return Sim::Board::Instance().GetJournal(); }
    // Takes a fresh copy of the journal on each call, so a result held in a variable does not see
    // later transfers.
    static std::vector<Sim::JournalEntry> Writes() {
        return DeviceTest::EntriesOfKind(kBus, kAddr, XferKind::I2cWrite);
    }
    static std::vector<Sim::JournalEntry> Reads() {
        return DeviceTest::EntriesOfKind(kBus, kAddr, XferKind::I2cRead);
    }
    // Count is in transfers, not in calls of the device, and a method that retries uses up
    // several. Failed transfers are still entered in the journal, which is how the tests count
    // attempts.
    static void FailNext(int Count, int Errno = EIO) {
        Sim::Board::Instance().FailNextTransfers(kBus, kAddr, Count, Errno);
    }

    // Shared with the board, so Set() and Get() reach the same registers as the bus does, but
    // leave no journal entries.
    std::shared_ptr<Sim::RegisterFileChip> pChip;
};

// ---- register writes ------------------------------------------------------------

TEST_F(I2cDeviceTest, PartialMaskWriteKeepsTheBitsOutsideTheMask) {
    auto pDev = MakeDevice();
    pChip->Set(0x05, 0x3C);
    // The fields are map, value and mask. The result is (0x3C & 0xF0) | (0xA5 & 0x0F) = 0x30 |
    // 0x05 = 0x35.
    const RwRegister_s Reg{0x05, 0xA5, 0x0F};
    // The transfer methods of cI2cDevice return true for an error, so false means success here and
    // in the tests below.
    EXPECT_FALSE(pDev->WriteOneReg(&Reg, true));

    auto E = Journal().For(kBus, kAddr);
    // Guards the indexing below. The three messages are the map write, the read and the data
    // write.
    ASSERT_EQ(E.size(), 3u);
    // Combined read of the register: map, then the old value after a repeated start.
    EXPECT_EQ(E[0].Kind, XferKind::I2cWrite);
    EXPECT_EQ(E[0].Tx, Bytes({0x05}));
    EXPECT_EQ(E[1].Kind, XferKind::I2cRead);
    EXPECT_EQ(E[1].Transfer, E[0].Transfer);
    EXPECT_EQ(E[1].Rx, Bytes({0x3C}));
    EXPECT_EQ(E[2].Kind, XferKind::I2cWrite);
    EXPECT_EQ(E[2].Tx, Bytes({0x05, 0x35}));
    EXPECT_EQ(pChip->Get(0x05), 0x35);
}

// Expected follows from (Old & ~Mask) | (Value & Mask).
struct MaskCase {
    uint8_t Mask;
    uint8_t Old;
    uint8_t Value;
    uint8_t Expected;     // register afterwards
    // 0 when the mask is empty, 1 for a full mask, and 3 for a partial one, which needs the old
    // value: map write, read, data write.
    size_t NumTransfers;  // I2C messages on the wire
};

// Takes the board, chip and bus set-up from I2cDeviceTest and adds only the parameter.
class WriteOneRegMaskTest : public I2cDeviceTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(WriteOneRegMaskTest, WritesWhatTheMaskOwns) {
    const MaskCase& C = GetParam();
    auto pDev = MakeDevice();
    pChip->Set(0x21, C.Old);
    const RwRegister_s Reg{0x21, C.Value, C.Mask};
    EXPECT_FALSE(pDev->WriteOneReg(&Reg, true));
    EXPECT_EQ(pChip->Get(0x21), C.Expected);
    EXPECT_EQ(Journal().For(kBus, kAddr).size(), C.NumTransfers);
}

// Mask 0xF0 gives (0x3C & 0x0F) | (0xA5 & 0xF0) = 0x0C | 0xA0 = 0xAC. The last two rows use
// complementary masks, so both set bits and cleared bits are seen to stay inside their mask.
INSTANTIATE_TEST_SUITE_P(Masks, WriteOneRegMaskTest,
                         ::testing::Values(MaskCase{0x00, 0x3C, 0xA5, 0x3C, 0},  // placeholder row
                                           MaskCase{0xFF, 0x3C, 0xA5, 0xA5, 1},  // plain write, no read
                                           MaskCase{0xF0, 0x3C, 0xA5, 0xAC, 3},
                                           MaskCase{0x81, 0x00, 0xFF, 0x81, 3},
                                           MaskCase{0x7E, 0xFF, 0x00, 0x81, 3}));

TEST_F(I2cDeviceTest, FailedPreReadOfPartialWriteWritesNothing) {
    auto pDev = MakeDevice();
    pChip->Set(0x05, 0x3C);
    // One fault, which the pre-read uses up. A write after it would go through, so code that
    // carried on with an unknown old value would change the register and be noticed.
    FailNext(1);
    const RwRegister_s Reg{0x05, 0xA5, 0x0F};
    std::string Out = CaptureOutput([&] { EXPECT_TRUE(pDev->WriteOneReg(&Reg, true)); });
    EXPECT_EQ(pChip->Get(0x05), 0x3C);
    // A data write is two bytes long, map and value, while the map write that starts a read is one
    // byte. The length tells them apart.
    for (const auto& E : Writes()) EXPECT_NE(E.Tx.size(), 2u) << "a data byte reached the chip";
    // Searches instead of comparing the whole text, so further lines about the failed read do not
    // matter.
    EXPECT_NE(Out.find("I2C Error : Unable to write to register 0x05 of Chip.\n"), std::string::npos) << Out;
}

TEST_F(I2cDeviceTest, ReadOneRegMasksTheValueAndZeroesPlaceholders) {
    auto pDev = MakeDevice();
    pChip->Set(0x10, 0xB7);
    RwRegister_s Reg{0x10, 0x00, 0x3C};
    EXPECT_FALSE(pDev->ReadOneReg(&Reg, true));
    // 0xB7 & 0x3C = 0x34: bits outside the mask are cleared in the result, not passed through.
    EXPECT_EQ(Reg.Value, 0xB7 & 0x3C);

    // Starts with a non-zero value, so the zero afterwards shows that the method overwrote it,
    // although nothing was read from the chip.
    RwRegister_s Placeholder{0x10, 0x55, 0x00};
    Journal().Clear();
    EXPECT_FALSE(pDev->ReadOneReg(&Placeholder, true));
    EXPECT_EQ(Placeholder.Value, 0);
    EXPECT_EQ(Journal().Size(), 0u);
}

TEST_F(I2cDeviceTest, ReadRegs16SendsTheMapLowByteFirst) {
    auto pDev = MakeDevice();
    uint8_t Buf[2] = {};
    EXPECT_FALSE(pDev->ReadRegs16(0x1234, Buf, 2, true));
    auto W = Writes();
    ASSERT_EQ(W.size(), 1u);
    // 0x1234 goes out as 0x34, then 0x12, both in one message.
    EXPECT_EQ(W[0].Tx, Bytes({0x34, 0x12}));
    ASSERT_EQ(Reads().size(), 1u);
    EXPECT_EQ(Reads()[0].Rx.size(), 2u);
}

TEST_F(I2cDeviceTest, ZeroByteTransfersDoNotTouchTheBus) {
    auto pDev = MakeDevice();
    uint8_t Buf[1] = {};
    // A length of zero counts as success and not as an error, so callers need no check of their
    // own for empty data.
    EXPECT_FALSE(pDev->Write(Buf, 0, true));
    EXPECT_FALSE(pDev->Read(Buf, 0, true));
    EXPECT_FALSE(pDev->ReadRegs(0x01, Buf, 0, true));
    EXPECT_FALSE(pDev->ReadRegsWithAttempts(0x01, Buf, 0));
    EXPECT_EQ(Journal().Size(), 0u);
}

// ---- retries ----------------------------------------------------------------------

TEST_F(I2cDeviceTest, WriteReadCompareRetriesOnlyWhenTracked) {
    auto pDev = MakeDevice();
    // The full mask avoids the pre-read of a partial write, so each attempt makes exactly one read
    // and the reads can be counted as attempts.
    const RwRegister_s Reg{0x30, 0x5A, 0xFF};
    // Every read-back comes back wrong.
    Sim::Board::Instance().CorruptNextReads(kBus, kAddr, 100, 0x01);

    std::string Out = CaptureOutput([&] { EXPECT_TRUE(pDev->WriteReadCompare(&Reg, false)); });
    EXPECT_EQ(Out, "");
    // Without tracking there is a single attempt and no message. The mismatch shows only in the
    // return value.
    EXPECT_EQ(Reads().size(), 1u);

    Journal().Clear();
    Out = CaptureOutput([&] { EXPECT_TRUE(pDev->WriteReadCompare(&Reg, true)); });
    // Five attempts, then one summary line. The 100 corrupted reads armed above are far more than
    // the six used in this test.
    EXPECT_EQ(Reads().size(), 5u);
    EXPECT_EQ(CountOf(Out, "I2C Error : All attempts to write Chip (WRC), Map: 0x30 failed.\n"), 1u) << Out;
}

TEST_F(I2cDeviceTest, WriteReadCompareStopsAtTheFirstGoodReadBack) {
    auto pDev = MakeDevice();
    const RwRegister_s Reg{0x30, 0x5A, 0x0F};
    // With the mask 0x0F each attempt reads twice. The third corrupted read is the pre-read of
    // attempt two, so its read-back is the first clean read and ends the loop.
    Sim::Board::Instance().CorruptNextReads(kBus, kAddr, 3, 0x01);  // pre-read, read-back, pre-read
    EXPECT_FALSE(pDev->WriteReadCompare(&Reg, true));
    // 0x5A & 0x0F = 0x0A. The upper nibble belongs to the chip's old contents and is left out of
    // the check.
    EXPECT_EQ(pChip->Get(0x30) & 0x0F, 0x0A);
    // The first attempt's mismatch leaves no trace in the health count once a later attempt
    // succeeds.
    EXPECT_EQ(pDev->DeviceHealth.NumConsecutiveErrors, 0);
}

TEST_F(I2cDeviceTest, WriteReadCompareWithMaskZeroDoesNothing) {
    auto pDev = MakeDevice();
    const RwRegister_s Reg{0x30, 0x5A, 0x00};
    EXPECT_FALSE(pDev->WriteReadCompare(&Reg, true));
    EXPECT_EQ(Journal().Size(), 0u);
}

TEST_F(I2cDeviceTest, AttemptLoopsStopAtTheFirstSuccess) {
    auto pDev = MakeDevice();
    // A write-only register has no mask, so there is no pre-read and each attempt is one message.
    const WoRegister_s Wo{0x44, 0x99};
    // Four failures leave the fifth attempt to succeed, which is the last one the loop makes.
    FailNext(4);
    EXPECT_FALSE(pDev->WriteOneRegWithAttempts(&Wo));
    EXPECT_EQ(Writes().size(), 5u);
    EXPECT_EQ(pChip->Get(0x44), 0x99);

    Journal().Clear();
    pChip->Set(0x45, 0x77);
    uint8_t Byte = 0;
    FailNext(2);
    EXPECT_FALSE(pDev->ReadRegsWithAttempts(0x45, &Byte, 1));
    EXPECT_EQ(Byte, 0x77);
    // Two failed attempts and the good one. The loop does not use up its remaining attempts.
    EXPECT_EQ(Reads().size(), 3u);
}

TEST_F(I2cDeviceTest, AttemptLoopsReportWhenAllFail) {
    auto pDev = MakeDevice();
    const WoRegister_s Wo{0x44, 0x99};
    uint8_t Byte = 0;
    // More faults than the ten transfers of both loops, so no attempt can succeed.
    FailNext(100);
    std::string Out = CaptureOutput([&] {
        EXPECT_TRUE(pDev->WriteOneRegWithAttempts(&Wo));
        EXPECT_TRUE(pDev->ReadRegsWithAttempts(0x45, &Byte, 1));
    });
    EXPECT_EQ(Writes().size(), 5u + 5u);  // the read attempts write their map first
    EXPECT_EQ(CountOf(Out, "I2C Error : All attempts to write Chip (WORWA), Map: 0x44 failed.\n"), 1u) << Out;
    EXPECT_EQ(CountOf(Out, "I2C Error : All attempts to read Chip, MAP 0x45 failed.\n"), 1u) << Out;
    // Untracked attempts print nothing of their own.
    EXPECT_EQ(CountOf(Out, "I2C Error : "), 2u) << Out;
}

// ---- diagnostics ------------------------------------------------------------------

TEST_F(I2cDeviceTest, FailedTransfersPrintOnlyWhenAsked) {
    auto pDev = MakeDevice();
    uint8_t Buf[2] = {0x01, 0x02};
    // Taken from the C library at run time, so the test does not depend on its wording of the
    // error.
    const std::string Reason = std::strerror(EIO);
    struct Case {
        // The lambdas hold pDev and Buf by reference and are run later in the loop, so both must
        // stay in scope until it ends.
        std::function<bool()> Op;
        std::string Expected;
    } Cases[] = {
        {[&] { return pDev->Write(Buf, 2, true); },
         "I2C Error : I2C Device Chip Write failed with: " + Reason + "\n"},
        {[&] { return pDev->Write(Buf, 2, false); }, ""},
        {[&] { return pDev->Read(Buf, 2, true); },
         "I2C Error : I2C Device Chip Read failed with: " + Reason + "\n"},
        {[&] { return pDev->Read(Buf, 2, false); }, ""},
        {[&] { return pDev->ReadRegs(0x07, Buf, 2, true); },
         "I2C Error : I2C Device Chip read failed:\nI2C Error :  - Error:  " + Reason + "\n"},
        {[&] { return pDev->ReadRegs(0x07, Buf, 2, false); }, ""},
    };
    for (size_t i = 0; i < sizeof(Cases) / sizeof(Cases[0]); ++i) {
        // Armed anew for each case, because each operation makes one transfer. The errors add up
        // from case to case, as no success comes between them, but stay below the limit of 15, so
        // the dead line never mixes into the output.
        FailNext(1);
        std::string Out = CaptureOutput([&] { EXPECT_TRUE(Cases[i].Op()) << "case " << i; });
        EXPECT_EQ(Out, Cases[i].Expected) << "case " << i;
    }
}

TEST_F(I2cDeviceTest, MissingChipGivesNoAcknowledge) {
    // Removed before the device is built: the constructor does not need an answering chip, and the
    // fault shows at the first transfer, as ENXIO instead of EIO.
    Sim::Board::Instance().RemoveI2cChip(1, kAddr);
    auto pDev = MakeDevice();
    uint8_t Buf[1] = {};
    std::string Out = CaptureOutput([&] { EXPECT_TRUE(pDev->Read(Buf, 1, true)); });
    EXPECT_EQ(Out,
              std::string("I2C Error : I2C Device Chip Read failed with: ") + std::strerror(ENXIO) + "\n");
    // DeviceExists() has the opposite sense to the transfer methods: true means that the chip
    // answered.
    EXPECT_FALSE(pDev->DeviceExists());
}

// ---- health -------------------------------------------------------------------------

TEST_F(I2cDeviceTest, FifteenErrorsDeclareTheDeviceDeadOnce) {
    auto pDev = MakeDevice();
    uint8_t Buf[2] = {0x01, 0x02};
    FailNext(100);
    std::string Out = CaptureOutput([&] {
        // The limit is 15 errors in a row. After 14 the device must still be in use, so the flag
        // is checked between the loop and the last write.
        for (int i = 0; i < 14; ++i) EXPECT_TRUE(pDev->Write(Buf, 2, true));
        EXPECT_TRUE(pDev->DeviceHealth.DeviceIsOperational);
        EXPECT_TRUE(pDev->Write(Buf, 2, true));
    });
    EXPECT_FALSE(pDev->DeviceHealth.DeviceIsOperational);
    EXPECT_EQ(CountOf(Out, kDeadLine), 1u) << Out;
    EXPECT_EQ(Writes().size(), 15u);

    // Dead: refused at once, without a bus transfer.
    Sim::Board::Instance().ClearFaults();
    Journal().Clear();
    Out = CaptureOutput([&] { EXPECT_TRUE(pDev->Write(Buf, 2, true)); });
    EXPECT_EQ(Journal().Size(), 0u);
    EXPECT_EQ(Out, "");

    // A probe of the answering chip brings it back.
    EXPECT_TRUE(pDev->DeviceExists());
    EXPECT_TRUE(pDev->DeviceHealth.DeviceIsOperational);
    EXPECT_EQ(pDev->DeviceHealth.NumConsecutiveErrors, 0);
    EXPECT_FALSE(pDev->Write(Buf, 2, true));
    // The first byte of Buf is the register and the second its value, so register 0x01 holds 0x02.
    EXPECT_EQ(pChip->Get(0x01), 0x02);
}

// A dead device is probed at a slow rate and taken back when it answers.
TEST_F(I2cDeviceTest, DeadDeviceIsProbedSlowlyAndRevivedWhenItAnswers) {
    // Switched on before the device exists, so all times it takes for its probes come from the
    // same clock. The fixture does not restore the clock, so the test does it at its end.
    Sim::Clock::UseVirtual(true);
    auto pDev = MakeDevice();
    uint8_t Buf[2] = {0x01, 0x07};
    // Enough faults for the 15 writes that kill the device and for all probes in the loop below.
    FailNext(1000);
    CaptureOutput([&] {
        for (int i = 0; i < 15; ++i) pDev->Write(Buf, 2, true);
    });
    ASSERT_FALSE(pDev->DeviceHealth.DeviceIsOperational);
    Journal().Clear();
    // Still failing: one probe per interval, no other traffic.
    std::string Out = CaptureOutput([&] {
        // 100 steps of 100 ms make the 10000 ms used in the count below. The write is called at
        // every step, but only those calls for which a probe is due may reach the bus.
        for (int Step = 0; Step < 100; ++Step) {
            Sim::Clock::AdvanceMs(100);
            EXPECT_TRUE(pDev->Write(Buf, 2, true));
        }
    });
    // Each failed probe leaves one journal entry. One entry per call would give 100.
    EXPECT_EQ(Journal().Size(), 10000u / cI2cDevice::kReviveProbeMs);
    EXPECT_EQ(Out, "");
    // Answering again: the next due probe revives it, with one line.
    Sim::Board::Instance().ClearFaults();
    Out = CaptureOutput([&] {
        // A whole interval makes a probe due, however long ago the last one was.
        Sim::Clock::AdvanceMs(cI2cDevice::kReviveProbeMs);
        // The call that revives the device also carries out its own write, so the caller loses no
        // data on the way back.
        EXPECT_FALSE(pDev->Write(Buf, 2, true));
    });
    EXPECT_EQ(Out, "I2C Error : Chip (Addr 0x40) answers again and is back in use.\n");
    EXPECT_TRUE(pDev->DeviceHealth.DeviceIsOperational);
    EXPECT_EQ(pChip->Get(0x01), 0x07);
    Sim::Clock::UseVirtual(false);
}

TEST_F(I2cDeviceTest, FourteenErrorsAndOneSuccessResetTheCount) {
    auto pDev = MakeDevice();
    uint8_t Buf[2] = {0x01, 0x02};
    // Exactly as many faults as the loop has writes, so the next write succeeds without
    // ClearFaults().
    FailNext(14);
    CaptureOutput([&] {
        for (int i = 0; i < 14; ++i) pDev->Write(Buf, 2, true);
    });
    EXPECT_EQ(pDev->DeviceHealth.NumConsecutiveErrors, 14);
    EXPECT_FALSE(pDev->Write(Buf, 2, true));
    // The count is of errors in a row, not of a total: one success sets it back from 14 to 0.
    EXPECT_EQ(pDev->DeviceHealth.NumConsecutiveErrors, 0);
    EXPECT_TRUE(pDev->DeviceHealth.DeviceIsOperational);
}

TEST_F(I2cDeviceTest, DeadLinePrintsOnceWhileOneOperationCountsSeveralTimes) {
    auto pDev = MakeDevice();
    // Set by hand so that the limit is crossed inside a single operation: the two counts of the
    // partial write take it from 13 to 15.
    pDev->DeviceHealth.NumConsecutiveErrors = 13;
    // A failed partial write counts in its read and again at its end.
    FailNext(100);
    const RwRegister_s Reg{0x05, 0xA5, 0x0F};
    std::string Out = CaptureOutput([&] {
        EXPECT_TRUE(pDev->WriteOneReg(&Reg, false));
        // True reports an error. 15 + 300 = 315 would wrap to 59 in eight bits and make a dead
        // device look almost healthy.
        for (int i = 0; i < 300; ++i) pDev->UpdateDeviceHealth(true);
    });
    EXPECT_EQ(CountOf(Out, kDeadLine), 1u) << Out;
    // The count saturates instead of wrapping back to a healthy-looking value.
    EXPECT_EQ(pDev->DeviceHealth.NumConsecutiveErrors, 255);
    EXPECT_FALSE(pDev->DeviceHealth.DeviceIsOperational);
}

// One operation and the number of errors it adds when every transfer fails. A wrapper adds its own
// count to those of the calls it makes, so the totals show how the methods are layered.
struct CountCase {
    const char* Name;
    // Takes the device as an argument, because the table is built before any fixture and its
    // device exist.
    std::function<bool(cI2cDevice&)> Op;
    int Counted;  // health updates of one failed operation
};

class ErrorCountTest : public I2cDeviceTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ErrorCountTest, EachLevelCountsOnce) {
    auto pDev = MakeDevice();
    // Covers all retries of the longest operation. A single success would reset the count and
    // spoil the sum.
    FailNext(1000);
    CaptureOutput([&] { EXPECT_TRUE(GetParam().Op(*pDev)); });
    EXPECT_EQ(pDev->DeviceHealth.NumConsecutiveErrors, GetParam().Counted);
}

INSTANTIATE_TEST_SUITE_P(Operations, ErrorCountTest,
                         ::testing::Values(CountCase{"ReadOneRegTracked",
                                                     [](cI2cDevice& D) {
                                                         RwRegister_s R{1, 0, 0xFF};
                                                         // One count for the failed read and one for
                                                         // ReadOneReg() itself, which adds its own only when
                                                         // tracked.
                                                         return D.ReadOneReg(&R, true);
                                                     },
                                                     2},
                                           CountCase{"ReadOneRegUntracked",
                                                     [](cI2cDevice& D) {
                                                         RwRegister_s R{1, 0, 0xFF};
                                                         // Only the inner read counts here.
                                                         return D.ReadOneReg(&R, false);
                                                     },
                                                     1},
                                           CountCase{"WriteOneRegPartial",
                                                     [](cI2cDevice& D) {
                                                         RwRegister_s R{1, 0, 0x0F};
                                                         return D.WriteOneReg(&R, false);
                                                     },
                                                     2},
                                           CountCase{"WriteOneRegFull",
                                                     [](cI2cDevice& D) {
                                                         RwRegister_s R{1, 0, 0xFF};
                                                         // A full mask has no pre-read, yet the operation
                                                         // counts twice, like the partial write.
                                                         return D.WriteOneReg(&R, false);
                                                     },
                                                     2},
                                           CountCase{"WriteOneRegWithAttempts",
                                                     [](cI2cDevice& D) {
                                                         WoRegister_s R{1, 0};
                                                         // The five attempts add nothing by themselves; only
                                                         // the final failure counts.
                                                         return D.WriteOneRegWithAttempts(&R);
                                                     },
                                                     1},
                                           CountCase{"ReadRegsWithAttempts",
                                                     [](cI2cDevice& D) {
                                                         uint8_t B;
                                                         // Unlike the write loop, each of the five attempts
                                                         // counts here, and the final failure adds one: 5 + 1
                                                         // = 6.
                                                         return D.ReadRegsWithAttempts(1, &B, 1);
                                                     },
                                                     6},
                                           CountCase{"WriteReadCompareTracked",
                                                     [](cI2cDevice& D) {
                                                         RwRegister_s R{1, 0, 0xFF};
                                                         // Five attempts with the two counts of a full write
                                                         // each, and one for the final failure: 5 * 2 + 1 =
                                                         // 11.
                                                         return D.WriteReadCompare(&R, true);
                                                     },
                                                     11},
                                           CountCase{"WriteReadCompareUntracked",
                                                     [](cI2cDevice& D) {
                                                         RwRegister_s R{1, 0, 0xFF};
                                                         // One attempt with the two counts of its write, and
                                                         // no count for a final failure.
                                                         return D.WriteReadCompare(&R, false);
                                                     },
                                                     2},
                                           CountCase{"ReadRegsWithoutPrinting",
                                                     [](cI2cDevice& D) {
                                                         uint8_t B;
                                                         // Switching the printing off does not switch off the
                                                         // counting.
                                                         return D.ReadRegs(1, &B, 1, false);
                                                     },
                                                     1}),
                         [](const ::testing::TestParamInfo<CountCase>& Info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique, which limits what Name may hold.
                             return std::string(Info.param.Name);
                         });

TEST_F(I2cDeviceTest, DeadDeviceRefusesEveryTrackedOperationWithoutTraffic) {
    auto pDev = MakeDevice();
    // Set directly, while the chip is present and no fault is armed, so any transfer that got out
    // would succeed and show in the journal.
    pDev->DeviceHealth.DeviceIsOperational = false;
    uint8_t Buf[2] = {0x01, 0x02};
    RwRegister_s Rw{0x01, 0x02, 0x0F};
    const WoRegister_s Wo{0x01, 0x02};
    uint8_t Map = 0x01;
    EXPECT_TRUE(pDev->Write(Buf, 2, false));
    EXPECT_TRUE(pDev->Read(Buf, 2, true));
    EXPECT_TRUE(pDev->ReadRegsArbMapSize(&Map, 1, Buf, 1, true));
    EXPECT_TRUE(pDev->ReadRegs(0x01, Buf, 1, false));
    EXPECT_TRUE(pDev->ReadOneReg(&Rw, false));
    EXPECT_TRUE(pDev->WriteOneReg(&Rw, false));
    EXPECT_TRUE(pDev->WriteOneRegWithAttempts(&Wo));
    EXPECT_TRUE(pDev->ReadRegsWithAttempts(0x01, Buf, 1));
    EXPECT_TRUE(pDev->WriteReadCompare(&Rw, false));
    EXPECT_EQ(Journal().Size(), 0u);

    // The untracked plain read still reaches the chip.
    EXPECT_FALSE(pDev->Read(Buf, 1, false));
    EXPECT_EQ(Reads().size(), 1u);
    // A good plain read does not revive the device. In these tests that takes DeviceExists() or a
    // due probe.
    EXPECT_FALSE(pDev->DeviceHealth.DeviceIsOperational);
}

// ---- creation -------------------------------------------------------------------------

TEST_F(I2cDeviceTest, AddressClaimedByAKernelDriverStillWorks) {
    // Claimed before the device is built, so the constructor already meets the conflict.
    Sim::Board::Instance().ClaimI2cAddress(1, kAddr);
    std::string Out = CaptureOutput([&] {
        // Built inside the capture, so that a complaint from the constructor would show up in Out.
        auto pDev = MakeDevice();
        EXPECT_TRUE(pDev->DeviceHealth.DeviceIsOperational);
        uint8_t Buf[2] = {0x09, 0x42};
        EXPECT_FALSE(pDev->Write(Buf, 2, true));
    });
    EXPECT_EQ(Out, "");
    EXPECT_EQ(pChip->Get(0x09), 0x42);
}

TEST_F(I2cDeviceTest, RejectedAddressMakesTheDeviceNotOperational) {
    std::string Out = CaptureOutput([&] {
        // 0x80 is the first value past the 7-bit address range, which ends at 0x7F. A refused
        // address leaves a device that is not operational, while a null name or a bad bus ends the
        // process.
        auto pDev = MakeDevice(0x80);
        EXPECT_FALSE(pDev->DeviceHealth.DeviceIsOperational);
    });
    // The number 22 is EINVAL on Linux, and the reason text is again taken from the C library.
    EXPECT_EQ(Out, std::string("I2C Error : Chip creation failed with result: -1 Errno: 22\n -- Reason: ") +
                       std::strerror(EINVAL) + "\n\n");
}

TEST_F(I2cDeviceTest, NameIsCutToFifteenCharacters) {
    // 25 characters, of which the first 15 are kept, the same limit as for pin names.
    cI2cDevice Dev(kAddr, I2C_BUS_1, "AVeryLongDeviceNameIndeed");
    EXPECT_STREQ(Dev.Name, "AVeryLongDevice");
}

TEST_F(I2cDeviceTest, DevicesOnOneBusShareItsDescriptor) {
    cI2cDevice A(0x40, I2C_BUS_1, "A");
    cI2cDevice B(0x41, I2C_BUS_1, "B");
    // With Linux i2c-dev the selected slave address belongs to the open file, so devices sharing a
    // descriptor cannot rely on an address that one of them set earlier.
    EXPECT_EQ(A.BusFd, B.BusFd);
    EXPECT_EQ(A.BusFd, GetBusFd(I2C_BUS_1));
}

TEST_F(I2cDeviceTest, MissingBusIsReportedAtOpening) {
    // The fixture has already opened all buses, so they are closed first and opened again with bus
    // 2 missing.
    CloseI2cBusses();
    Sim::Board::Instance().SetDevicePresent("/dev/i2c-2", false);
    std::string Out = CaptureOutput([] { InitI2cBusses(); });
    EXPECT_EQ(Out, "I2C Error : Unable to open bus 2.  Result: -1\n");
    // One missing bus does not keep the others from being opened.
    EXPECT_GE(GetBusFd(I2C_BUS_0), 0);
    // A bus that failed to open is treated like a closed one: asking for its descriptor asserts
    // and does not hand out -1.
    EXPECT_DEATH(GetBusFd(I2C_BUS_2), "ASSERT    : I2cBus:[0-9]+ GetBusFd");
}

// ---- programming errors --------------------------------------------------------------

using I2cDeviceDeathTest = I2cDeviceTest;

TEST_F(I2cDeviceDeathTest, ProgrammingErrorsEndTheProcess) {
    // The child process repeats the fixture's set-up too, so it has its own open buses and its own
    // chip.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(cI2cDevice(kAddr, I2C_BUS_1, nullptr), "ASSERT    : I2cDevice:[0-9]+ cI2cDevice\\(\\)");
    // Bus 3 is the first one past I2C_BUS_2. The constructor checks the range itself, before
    // GetBusFd() could; the direct call below reaches the check there.
    EXPECT_DEATH(cI2cDevice(kAddr, static_cast<eBusNames>(3), "Chip"),
                 "ASSERT    : I2cDevice:[0-9]+ cI2cDevice");
    EXPECT_DEATH(GetBusFd(3), "ASSERT    : I2cBus:[0-9]+ GetBusFd");
    cI2cDevice Dev(kAddr, I2C_BUS_1, "Chip");
    EXPECT_DEATH(Dev.Write(nullptr, 2, true), "ASSERT    : I2cDevice:[0-9]+ Write");
    // ReadRegs() hands its buffer on, so the check that fires, and the name in the message, are
    // those of ReadRegsArbMapSize().
    EXPECT_DEATH(Dev.ReadRegs(0x01, nullptr, 1, true), "ASSERT    : I2cDevice:[0-9]+ ReadRegsArbMapSize");
    // Here the loop method checks the pointer itself, so the mistake is reported under the name
    // that the caller used.
    EXPECT_DEATH(Dev.ReadRegsWithAttempts(0x01, nullptr, 1),
                 "ASSERT    : I2cDevice:[0-9]+ ReadRegsWithAttempts");
}

TEST_F(I2cDeviceDeathTest, DeviceOnAClosedBusEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CloseI2cBusses();
    // The constructor gets its descriptor through GetBusFd(), so InitI2cBusses() must have run
    // before the first device is built.
    EXPECT_DEATH(cI2cDevice(kAddr, I2C_BUS_0, "Chip"), "ASSERT    : I2cBus:[0-9]+ GetBusFd");
}

}  // namespace
