// The SX1509 expander and its pins, on a simulated chip.
#include <Sim/SimBoard.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "DeviceTestSupport.h"
#include "GpioExpPin.h"
#include "GpioExpSx1509.h"

using DeviceTest::Bytes;
using DeviceTest::CountOf;
using Sim::XferKind;

namespace {

constexpr uint8_t kAddr = 0x3E;
// The journal is filtered by this name, so it has to belong to the bus that AddChip and
// MakeExpander use.
const char* const kBus = "/dev/i2c-0";
// Banks hold 32 lines, so bank 1, pin 2 is 1 * 32 + 2 = 34.
constexpr unsigned kInterruptGpio = 34;  // bank 1, pin 2

// An SX1509 whose reads of one register fail while FailRegister is set.
class cFlakySx1509 : public Sim::Sx1509Chip {
public:
    using Sim::Sx1509Chip::Sx1509Chip;
    int OnRead(uint8_t* pData, size_t NumBytes) override {
        // Pointer() tells which register the chip is about to deliver, so reads of the other
        // registers still work. The error returns before the base class runs, so the simulated
        // chip does not take this for a completed read.
        if (FailRegister >= 0 && Pointer() == static_cast<size_t>(FailRegister)) return EIO;
        return Sim::Sx1509Chip::OnRead(pData, NumBytes);
    }
    // Negative means that no register fails; zero would select register 0.
    int FailRegister = -1;
};

// Puts an expander driver on a simulated chip. A test first changes Regs or the chip if it needs
// to, then calls AddChip and MakeExpander, because the constructor already talks to the chip.
// Leaving out AddChip gives an absent expander.
class Sx1509Test : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::Board::Instance().Reset();
        InitI2cBusses();
        // Pins 0-3 and 12-15 inputs, 4-11 outputs driven low; pin 12 raises
        // the interrupt on both edges.
        Regs[0] = {SX9_DIR_B, 0xF0, 0xFF};
        // A set bit makes an input. Register A covers pins 0-7 and register B pins 8-15, so 0x0F
        // and 0xF0 together give the 0xF00F that the set-up test expects.
        Regs[1] = {SX9_DIR_A, 0x0F, 0xFF};
        Regs[2] = {SX9_DATA_B, 0x00, 0xFF};
        Regs[3] = {SX9_DATA_A, 0x00, 0xFF};
        // A cleared bit lets the pin interrupt: 0xEF has bit 4 cleared, which in the B register is
        // pin 8 + 4 = 12.
        Regs[4] = {SX9_INTERRUPT_MASK_B, 0xEF, 0xFF};
        // Pins take two bits each in this register, one per edge, so 0x03 selects both edges of
        // pin 12.
        Regs[5] = {SX9_SENSE_HIGH_B, 0x03, 0xFF};
    }
    void TearDown() override { CloseI2cBusses(); }

    // The bus and the test share one chip object, so levels and failures set later through the
    // returned pointer take effect on the next transfer.
    std::shared_ptr<cFlakySx1509> AddChip(int InterruptGpio = -1) {
        auto pChip = std::make_shared<cFlakySx1509>(InterruptGpio);
        Sim::Board::Instance().AddI2cChip(0, kAddr, pChip);
        return pChip;
    }
    std::unique_ptr<cGpioExpSx1509> MakeExpander(eGpioProcModule IntModule = GM_UNUSED,
                                                 eGpioProcPinNum IntPin = PG_PIN_UNUSED) {
        auto pExp = std::make_unique<cGpioExpSx1509>(kAddr, I2C_BUS_0, "Exp", IntModule, IntPin, Regs);
        // Drops the traffic of the constructor, so the counts in the tests start from zero after
        // set-up.
        Journal().Clear();
        return pExp;
    }
    static Sim::Journal& Journal() { return Sim::Board::Instance().GetJournal(); }
    static std::vector<Sim::JournalEntry> Writes() {
        return DeviceTest::EntriesOfKind(kBus, kAddr, XferKind::I2cWrite);
    }
    // Writes that set a register, not just the pointer of a read.
    static std::vector<Sim::JournalEntry> ValueWrites() {
        // A register read first sends a one-byte write with the register number. Setting a
        // register sends the number and the value, so entries shorter than 2 bytes are filtered
        // out.
        std::vector<Sim::JournalEntry> W = Writes();
        W.erase(
            std::remove_if(W.begin(), W.end(), [](const Sim::JournalEntry& E) { return E.Tx.size() < 2; }),
            W.end());
        return W;
    }

    // The fixture fills entries 0 to 5 and the rest stay zero; a test that needs more set-up
    // writes uses entries from 6 on.
    RwRegister_s Regs[cGpioExpSx1509::kNumDeviceRegs] = {};
};

// ---- set-up ---------------------------------------------------------------------------------

TEST_F(Sx1509Test, SetUpTableIsWrittenAndPinsFollowTheDirections) {
    auto pChip = AddChip();
    auto pExp = MakeExpander();
    EXPECT_TRUE(pExp->ExpanderExists);
    EXPECT_EQ(pChip->Direction(), 0xF00F);
    for (uint8_t Pin = 0; Pin < 16; ++Pin) {
        const bool Input = Pin < 4 || Pin >= 12;
        EXPECT_EQ(pExp->GetPinType(Pin), Input ? GPIO_TYPE_INPUT : GPIO_TYPE_OUTPUT) << int(Pin);
        EXPECT_EQ(pExp->GetPin(Pin), PIN_LOW) << int(Pin);
    }
    EXPECT_EQ(pExp->OutputData, 0);
}

TEST_F(Sx1509Test, SetUpFailureIsReportedOnceAndTheRestIsStillWritten) {
    auto pChip = AddChip();
    // The clock register does not take the 0x40 from entry 6, so that write fails. Entry 7 follows
    // it in the table, and its value in the chip shows that set-up went on after the failure.
    pChip->SetReadOnly(SX9_CLOCK);
    Regs[6] = {SX9_CLOCK, 0x40, 0xFF};
    Regs[7] = {SX9_MISC, 0x10, 0xFF};
    std::string Out = CaptureOutput([&] { MakeExpander(); });
    EXPECT_EQ(CountOf(Out, "GPIO ERROR: Error initializing Gpio Expander Exp\n"), 1u) << Out;
    EXPECT_EQ(CountOf(Out, "I2C Error : All attempts to write Exp (WRC), Map: 0x1e failed.\n"), 1u) << Out;
    EXPECT_EQ(pChip->Get(SX9_MISC), 0x10);
}

TEST_F(Sx1509Test, AbsentExpanderReadsUnknownAndIgnoresWrites) {
    // No chip was added, so nothing answers at the address when the constructor looks for it.
    auto pExp = MakeExpander();
    EXPECT_FALSE(pExp->ExpanderExists);
    std::string Out = CaptureOutput([&] {
        EXPECT_EQ(pExp->GetPin(5), PIN_UNKNOWN_STATE);
        // Absence is answered before the pin number is checked.
        EXPECT_EQ(pExp->GetPin(16), PIN_UNKNOWN_STATE);
        EXPECT_EQ(pExp->GetPinType(5), GPIO_TYPE_UNKNOWN);
        pExp->SetPin(5, PIN_HIGH);
        EXPECT_FALSE(pExp->ScanInputs());
        EXPECT_EQ(pExp->ReadPairedRegisters(SX9_DATA_B, SX9_DATA_A), 0);
    });
    // The constructor's traffic was cleared, so zero entries prove that none of the calls above
    // touched the bus.
    EXPECT_EQ(Journal().Size(), 0u);
    EXPECT_EQ(Out, "");
}

TEST_F(Sx1509Test, UnreadableDirectionsLeaveThePinsUnusedUntilTheyAnswer) {
    // With virtual time the test can jump over the retry interval instead of waiting for it.
    Sim::Clock::UseVirtual(true);
    auto pChip = AddChip();
    // Must be set before the expander is built, since the constructor is what reads the
    // directions.
    pChip->FailRegister = SX9_DIR_B;
    std::unique_ptr<cGpioExpSx1509> pExp;
    std::string Out = CaptureOutput([&] { pExp = MakeExpander(); });
    EXPECT_NE(Out.find("GPIO ERROR: Error reading Exp register 0x0e\n"), std::string::npos) << Out;
    // No guessed directions: nothing reads as a phantom low, nothing is driven.
    CaptureOutput([&] {
        EXPECT_EQ(pExp->GetPin(2), PIN_UNKNOWN_STATE);
        pExp->SetPin(6, PIN_HIGH);
    });
    EXPECT_TRUE(Writes().empty());
    // The bus error passes: the directions are read again at the next try.
    pChip->FailRegister = -1;
    // The directions are due for another try once this interval has passed.
    Sim::Clock::AdvanceMs(cGpioExpSx1509::kDirectionRetryMs);
    // One SetPin call does both jobs here: it reads the directions again and then drives pin 6.
    Out = CaptureOutput([&] { pExp->SetPin(6, PIN_HIGH); });
    EXPECT_NE(Out.find("GPIO ERROR: Exp directions read; its pins are in use."), std::string::npos) << Out;
    EXPECT_EQ(pExp->GetPinType(6), GPIO_TYPE_OUTPUT);
    EXPECT_EQ(pExp->GetPin(6), PIN_HIGH);
    EXPECT_TRUE(pChip->OutputLevel(6));
    Sim::Clock::UseVirtual(false);
}

TEST_F(Sx1509Test, UnreadableDataLeavesLevelsUnknownUntilKnown) {
    auto pChip = AddChip();
    // The directions can be read this time and the levels cannot, so below the pin types are known
    // while the states are not.
    pChip->FailRegister = SX9_DATA_B;
    std::unique_ptr<cGpioExpSx1509> pExp;
    CaptureOutput([&] { pExp = MakeExpander(); });
    pChip->FailRegister = -1;
    EXPECT_EQ(pExp->GetPinType(6), GPIO_TYPE_OUTPUT);
    EXPECT_EQ(pExp->GetPin(1), PIN_UNKNOWN_STATE);
    EXPECT_EQ(pExp->GetPin(6), PIN_UNKNOWN_STATE);
    pExp->ScanInputs();
    EXPECT_EQ(pExp->GetPin(1), PIN_LOW);
    // The first write reads the levels: pin 6 is low already, nothing is written.
    pExp->SetPin(6, PIN_LOW);
    // Writes() would not do here, because reading the levels sends one-byte pointer writes of its
    // own.
    EXPECT_TRUE(ValueWrites().empty());
    EXPECT_EQ(pExp->GetPin(6), PIN_LOW);
    pExp->SetPin(6, PIN_HIGH);
    EXPECT_EQ(ValueWrites().size(), 2u);
    EXPECT_TRUE(pChip->OutputLevel(6));
}

TEST_F(Sx1509Test, LevelsUnreadAtStartUpAreReadBeforeTheFirstWrite) {
    // Outputs 4 and 10 are held high (reset and mute lines, say).
    Regs[2] = {SX9_DATA_B, 0x04, 0xFF};
    // Bit 4 of register A is pin 4, and bit 2 of register B, set above, is pin 8 + 2 = 10.
    Regs[3] = {SX9_DATA_A, 0x10, 0xFF};
    auto pChip = AddChip();
    pChip->FailRegister = SX9_DATA_A;
    std::unique_ptr<cGpioExpSx1509> pExp;
    CaptureOutput([&] { pExp = MakeExpander(); });
    pChip->FailRegister = -1;
    // The read before the write fails as well: nothing is written.
    Sim::Board::Instance().FailNextTransfers(kBus, kAddr, 1, EIO);
    // One failed transfer is enough to make the level read fail, whereas a value write has
    // cI2cDevice::kNumAttempts tries.
    std::string Out = CaptureOutput([&] { pExp->SetPin(6, PIN_HIGH); });
    EXPECT_NE(Out.find("GPIO ERROR: Error reading Exp register 0x10\n"), std::string::npos) << Out;
    EXPECT_TRUE(ValueWrites().empty());
    EXPECT_FALSE(pChip->OutputLevel(6));
    // The next write reads them and keeps the other outputs where they are.
    pExp->SetPin(6, PIN_HIGH);
    auto W = ValueWrites();
    ASSERT_EQ(W.size(), 2u);
    EXPECT_EQ(W[0].Tx, Bytes({SX9_DATA_B, 0x04}));
    // The 0x10 of pin 4 is kept and 0x40 is added for pin 6, giving 0x50. Starting from assumed
    // zeros would send 0x40 and drop pin 4.
    EXPECT_EQ(W[1].Tx, Bytes({SX9_DATA_A, 0x50}));
    for (int Pin : {4, 6, 10}) EXPECT_TRUE(pChip->OutputLevel(Pin)) << Pin;
    // The high byte 0x04 and the low byte 0x50 form one word, with bits 10, 6 and 4 set.
    EXPECT_EQ(pExp->OutputData, 0x0450);
    EXPECT_EQ(pExp->GetPin(10), PIN_HIGH);
}

// ---- outputs ----------------------------------------------------------------------------------

TEST_F(Sx1509Test, SettingPinNineWritesBothDataRegisters) {
    auto pChip = AddChip();
    auto pExp = MakeExpander();
    pExp->SetPin(9, PIN_HIGH);
    auto W = Writes();
    ASSERT_EQ(W.size(), 2u);
    // Pin 9 is bit 9 - 8 = 1 of the high byte, hence 0x02. The B register goes first and the
    // unchanged A register follows.
    EXPECT_EQ(W[0].Tx, Bytes({SX9_DATA_B, 0x02}));
    EXPECT_EQ(W[1].Tx, Bytes({SX9_DATA_A, 0x00}));
    EXPECT_TRUE(pChip->OutputLevel(9));
    EXPECT_EQ(pExp->GetPin(9), PIN_HIGH);
    EXPECT_EQ(pExp->OutputData, 0x0200);

    pExp->SetPin(4, PIN_HIGH);
    // The journal was not cleared, so the two earlier writes are still at 0 and 1 and the new ones
    // start at 2.
    W = Writes();
    ASSERT_EQ(W.size(), 4u);
    // Repeats the 0x02 of pin 9: setting pin 4 must not release an output set before.
    EXPECT_EQ(W[2].Tx, Bytes({SX9_DATA_B, 0x02}));
    EXPECT_EQ(W[3].Tx, Bytes({SX9_DATA_A, 0x10}));
    EXPECT_TRUE(pChip->OutputLevel(4));
    EXPECT_TRUE(pChip->OutputLevel(9));
}

TEST_F(Sx1509Test, SettingTheCachedLevelCostsNoTraffic) {
    AddChip();
    auto pExp = MakeExpander();
    pExp->SetPin(7, PIN_LOW);
    EXPECT_EQ(Journal().Size(), 0u);
    pExp->SetPin(7, LED_ON);
    pExp->SetPin(7, PIN_HIGH);
    // Two register writes are the cost of a single change, so just one of the two calls above
    // reached the chip.
    EXPECT_EQ(Writes().size(), 2u);
}

TEST_F(Sx1509Test, SettingAnInputIsReportedAndChangesNothing) {
    AddChip();
    auto pExp = MakeExpander();
    std::string Out = CaptureOutput([&] { pExp->SetPin(2, PIN_HIGH); });
    EXPECT_EQ(Out, "GPIO ERROR: Tried to set a pin that is not an output. (Exp, Num: 2, State: 1)\n");
    EXPECT_EQ(Journal().Size(), 0u);
    EXPECT_EQ(pExp->GetPin(2), PIN_LOW);
}

TEST_F(Sx1509Test, FailedWriteIsRetriedByTheNextCall) {
    auto pChip = AddChip();
    auto pExp = MakeExpander();
    // Every attempt at the high byte fails.
    Sim::Board::Instance().FailNextTransfers(kBus, kAddr, cI2cDevice::kNumAttempts, EIO);
    std::string Out = CaptureOutput([&] { pExp->SetPin(5, PIN_HIGH); });
    EXPECT_NE(Out.find("GPIO ERROR:  - Error writing to Sx1509 Exp\n"), std::string::npos) << Out;
    // The cache must keep the old level after a failed write. If it already held the new one, the
    // next SetPin would see no change and send nothing.
    EXPECT_EQ(pExp->GetPin(5), PIN_LOW);
    EXPECT_EQ(pExp->OutputData, 0);

    Journal().Clear();
    pExp->SetPin(5, PIN_HIGH);
    EXPECT_EQ(Writes().size(), 2u);
    EXPECT_TRUE(pChip->OutputLevel(5));
    EXPECT_EQ(pExp->GetPin(5), PIN_HIGH);
}

// ---- inputs ------------------------------------------------------------------------------------

TEST_F(Sx1509Test, InputsAreCachedBetweenScans) {
    auto pChip = AddChip();
    auto pExp = MakeExpander();
    pChip->SetInputLevel(13, true);
    pChip->SetInputLevel(1, true);
    // The chip's level has changed, but GetPin answers from the cache until a scan refreshes it.
    EXPECT_EQ(pExp->GetPin(13), PIN_LOW);
    EXPECT_FALSE(pExp->ScanInputs());  // no interrupt pin: always read, never "changed"
    EXPECT_EQ(pExp->GetPin(13), PIN_HIGH);
    EXPECT_EQ(pExp->GetPin(1), PIN_HIGH);
    EXPECT_EQ(pExp->GetPin(0), PIN_LOW);
}

TEST_F(Sx1509Test, FailedScanKeepsTheLastKnownLevels) {
    auto pChip = AddChip();
    auto pExp = MakeExpander();
    pChip->SetInputLevel(13, true);
    pExp->ScanInputs();
    ASSERT_EQ(pExp->GetPin(13), PIN_HIGH);

    pChip->SetInputLevel(13, false);
    // Pin 13 is in register B. In the second round B reads correctly and A fails, which shows that
    // a good half is not taken over without the other.
    for (int Reg : {int(SX9_DATA_B), int(SX9_DATA_A)}) {
        pChip->FailRegister = Reg;
        std::string Out = CaptureOutput([&] { pExp->ScanInputs(); });
        // The message names the first register of the pair in both rounds, even when the second
        // one failed.
        EXPECT_NE(Out.find("GPIO ERROR: Error reading Exp register 0x10\n"), std::string::npos) << Out;
        EXPECT_EQ(pExp->GetPin(13), PIN_HIGH) << "register " << Reg;
    }
    pChip->FailRegister = -1;
    pExp->ScanInputs();
    EXPECT_EQ(pExp->GetPin(13), PIN_LOW);
}

TEST_F(Sx1509Test, PairedReadReadsBothRegistersWhenEitherFails) {
    auto pChip = AddChip();
    auto pExp = MakeExpander();
    for (int Reg : {int(SX9_DATA_B), int(SX9_DATA_A)}) {
        SCOPED_TRACE(Reg);
        Journal().Clear();
        pChip->FailRegister = Reg;
        // Starts as nonzero so that the 0 checked below has to come from the call.
        uint16_t Value = 0xFFFF;
        std::string Out = CaptureOutput([&] { Value = pExp->ReadPairedRegisters(SX9_DATA_B, SX9_DATA_A); });
        EXPECT_EQ(Value, 0);
        // The pair gives one report, not one per register.
        EXPECT_EQ(CountOf(Out, "GPIO ERROR: Error reading Exp register 0x10\n"), 1u) << Out;
        std::vector<uint8_t> Maps;
        // The first byte of a write is the register number, so Maps lists the registers in the
        // order they were addressed. Both appear even when the first one fails.
        for (const Sim::JournalEntry& E : Writes()) Maps.push_back(E.Tx.at(0));
        EXPECT_EQ(Maps, Bytes({SX9_DATA_B, SX9_DATA_A}));
    }
}

TEST_F(Sx1509Test, InterruptPinGatesTheScan) {
    // The chip must raise the same line that the expander watches: number 34 here, GM_1 with
    // PG_PIN_2 below.
    auto pChip = AddChip(kInterruptGpio);
    auto pExp = MakeExpander(GM_1, PG_PIN_2);
    ASSERT_NE(pExp->pInterruptPin, nullptr);
    EXPECT_EQ(pExp->pInterruptPin->Number, kInterruptGpio);

    EXPECT_FALSE(pExp->ScanInputs());
    // While the interrupt line is quiet the scan returns without touching the bus.
    EXPECT_EQ(Journal().For(kBus, kAddr).size(), 0u);

    // Pin 12 is the input whose interrupt SetUp unmasked, so changing it raises the line.
    pChip->SetInputLevel(12, true);
    EXPECT_TRUE(pExp->ScanInputs());
    EXPECT_EQ(pExp->GetPin(12), PIN_HIGH);
    // Reading the data cleared the chip's interrupt.
    EXPECT_FALSE(pExp->ScanInputs());
}

// ---- pins as cGpio ---------------------------------------------------------------------------

TEST_F(Sx1509Test, ExpanderPinForwardsToTheExpander) {
    auto pChip = AddChip();
    auto pExp = MakeExpander();
    // The set-up table makes pin 10 an output and pin 14 an input, and the wrappers must take
    // their types from the expander.
    cGpioExpPin Out("Mute", pExp.get(), 10);
    cGpioExpPin In("Detect", pExp.get(), 14);
    EXPECT_EQ(Out.Source, GPIO_SOURCE_SX1506);
    EXPECT_EQ(Out.PinType, GPIO_TYPE_OUTPUT);
    EXPECT_EQ(In.PinType, GPIO_TYPE_INPUT);
    Out.SetPin(PIN_HIGH);
    EXPECT_TRUE(pChip->OutputLevel(10));
    EXPECT_EQ(Out.GetPin(), PIN_HIGH);
    pChip->SetInputLevel(14, true);
    // The wrapper answers from the expander's cache, so the new input level shows after a scan.
    pExp->ScanInputs();
    EXPECT_EQ(In.GetPin(), PIN_HIGH);
}

using Sx1509DeathTest = Sx1509Test;

TEST_F(Sx1509DeathTest, ProgrammingErrorsEndTheProcess) {
    // In this style the death checks run in a fresh process that executes the test from its start,
    // so the chip and expander are built again there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AddChip();
    auto pExp = MakeExpander();
    // 16 is the first number past the last pin. With a chip present it ends the process, unlike
    // the absent expander, which answers unknown.
    EXPECT_DEATH(pExp->GetPin(16), "ASSERT    : GpioExpSx1509:[0-9]+ GetPin");
    EXPECT_DEATH(pExp->SetPin(16, PIN_HIGH), "ASSERT    : GpioExpSx1509:[0-9]+ SetPin");
    EXPECT_DEATH(pExp->GetPinType(16), "ASSERT    : GpioExpSx1509:[0-9]+ GetPinType");
    EXPECT_DEATH(cGpioExpPin("P", nullptr, 0), "ASSERT    : GpioExpPin:[0-9]+ cGpioExpPin");
    EXPECT_DEATH(cGpioExpSx1509(kAddr, I2C_BUS_0, "Exp", GM_UNUSED, PG_PIN_UNUSED, nullptr),
                 "ASSERT    : GpioExp:[0-9]+ cGpioExp");
    // Pin 3 is a valid number, so the assert hit below is about the unknown type, not the range.
    pExp->Pin[3].PinType = GPIO_TYPE_UNKNOWN;
    EXPECT_DEATH(pExp->GetPin(3), "ASSERT    : GpioExpSx1509:[0-9]+ GetPin");
}

}  // namespace
