// Processor GPIO pins through sysfs, pin groups and the pin wait, on the
// simulated board.
#include <Sim/SimBoard.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DeviceTestSupport.h"
#include "Gpio.h"
#include "GpioGroup.h"
#include "GpioProc.h"
#include "Timer.h"

using DeviceTest::CountOf;
using Sim::XferKind;

namespace {

// Builds each string from the Tx range, so zero bytes stay part of its length. Expected values
// therefore need an explicit size: std::string("69", 3) matches, a plain "69" does not.
std::vector<std::string> GpioWrites(const std::string& Device) {
    std::vector<std::string> Out;
    for (const auto& E : DeviceTest::EntriesOfKind(Device, -1, XferKind::GpioWrite)) {
        Out.emplace_back(E.Tx.begin(), E.Tx.end());
    }
    return Out;
}

class GpioProcTest : public ::testing::Test {
protected:
    // The board is one shared instance, so pins exported, faults armed and journal entries made by
    // one test would otherwise reach the next.
    void SetUp() override { Sim::Board::Instance().Reset(); }
    static Sim::Board& B() { return Sim::Board::Instance(); }
};

// ---- sysfs pins -------------------------------------------------------------------------

TEST_F(GpioProcTest, BankAndPinGiveTheSysfsNumber) {
    // The sysfs number is bank * 32 + pin, here 2 * 32 + 5 = 69.
    cGpioProc Pin(GM_2, PG_PIN_5, "Reset", GPIO_TYPE_OUTPUT);
    EXPECT_EQ(Pin.Number, 69);
    EXPECT_STREQ(Pin.NumberString, "69");
    EXPECT_EQ(Pin.Source, GPIO_SOURCE_PROCESSOR);
    // Export and direction carry their terminating zero byte.
    EXPECT_EQ(GpioWrites("/sys/class/gpio/export"), std::vector<std::string>{std::string("69", 3)});
    EXPECT_EQ(GpioWrites("/sys/class/gpio/gpio69/direction"),
              std::vector<std::string>{std::string("out", 4)});
    EXPECT_GE(Pin.PinFd, 0);
}

TEST_F(GpioProcTest, ExistingPinDirectoryIsNotExportedAgain) {
    { cGpioProc First(GM_2, PG_PIN_5, "Reset", GPIO_TYPE_OUTPUT); }
    // Drops the export made by First, so every entry from here on belongs to Again. The pin's
    // directory on the board outlives First, which is what makes the second export unnecessary.
    B().GetJournal().Clear();
    cGpioProc Again(GM_2, PG_PIN_5, "Reset", GPIO_TYPE_INPUT);
    EXPECT_TRUE(GpioWrites("/sys/class/gpio/export").empty());
    // The direction is written even when the export is skipped, since the new object may want
    // another one than the last user set.
    EXPECT_EQ(GpioWrites("/sys/class/gpio/gpio69/direction"), std::vector<std::string>{std::string("in", 3)});
}

TEST_F(GpioProcTest, OutputDrivesTheLine) {
    cGpioProc Pin(GM_0, PG_PIN_7, "Led", GPIO_TYPE_OUTPUT);
    Pin.SetPin(PIN_HIGH);
    // The level is read on the board's side as well as through GetPin(), so a pin that merely
    // remembered its last SetPin() would not pass.
    EXPECT_EQ(B().GpioLevel(7), 1);
    EXPECT_EQ(Pin.GetPin(), PIN_HIGH);
    Pin.SetPin(PIN_LOW);
    EXPECT_EQ(B().GpioLevel(7), 0);
    EXPECT_EQ(Pin.GetPin(), PIN_LOW);
    // Any state but low drives high.
    Pin.SetPin(PIN_UNKNOWN_STATE);
    EXPECT_EQ(B().GpioLevel(7), 1);
    auto Writes = GpioWrites("/sys/class/gpio/gpio7/value");
    // Stops the test before a shorter vector is indexed. Three SetPin() calls give exactly three
    // writes, so the GetPin() calls between them write nothing.
    ASSERT_EQ(Writes.size(), 3u);
    EXPECT_EQ(Writes[0], std::string("1", 2));
    EXPECT_EQ(Writes[1], std::string("0", 2));
}

TEST_F(GpioProcTest, InputFollowsTheOutsideLevel) {
    cGpioProc Pin(GM_4, PG_PIN_31, "Strap", GPIO_TYPE_INPUT);
    // 4 * 32 + 31 = 159, the last pin of bank 4.
    EXPECT_EQ(Pin.Number, 159);
    B().SetGpioInput(159, true);
    EXPECT_EQ(Pin.GetPin(), PIN_HIGH);
    // The level changes under a living object, so GetPin() has to read afresh on each call and not
    // return a stored state.
    B().SetGpioInput(159, false);
    EXPECT_EQ(Pin.GetPin(), PIN_LOW);
}

TEST_F(GpioProcTest, NameIsCutToFifteenCharacters) {
    // The name has 22 characters; the first 15 are kept and a terminator follows them, otherwise
    // the string comparison would run on.
    cGpioProc Pin(GM_1, PG_PIN_0, "AVeryLongPinNameIndeed", GPIO_TYPE_INPUT);
    EXPECT_STREQ(Pin.Name, "AVeryLongPinNam");
}

using GpioProcDeathTest = GpioProcTest;

TEST_F(GpioProcDeathTest, ProgrammingErrorsEndTheProcess) {
    // In this style the child process starts the test again from the top and runs up to the death
    // statement, so the set-up lines before it take effect in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Bank 5 is the first one past GM_4, and pin 32 below is the first one past PG_PIN_31. The
    // pattern leaves the line number open, so edits to the source do not break it.
    EXPECT_DEATH(cGpioProc(static_cast<eGpioProcModule>(5), PG_PIN_0, "P", GPIO_TYPE_INPUT),
                 "ASSERT    : GpioProc:[0-9]+ cGpioProc");
    EXPECT_DEATH(cGpioProc(GM_0, static_cast<eGpioProcPinNum>(32), "P", GPIO_TYPE_INPUT),
                 "ASSERT    : GpioProc:[0-9]+ cGpioProc");
    EXPECT_DEATH(cGpioProc(GM_0, PG_PIN_1, "P", GPIO_TYPE_UNKNOWN), "ASSERT    : GpioProc:[0-9]+ cGpioProc");
    // The message names Gpio and not GpioProc: the null name is caught by the base constructor,
    // which runs before the body of the derived one.
    EXPECT_DEATH(cGpioProc(GM_0, PG_PIN_1, nullptr, GPIO_TYPE_INPUT), "ASSERT    : Gpio:[0-9]+ cGpio");
    // Built outside the death statement, because creating an input is legal and only driving it
    // must end the process.
    cGpioProc Input(GM_0, PG_PIN_2, "In", GPIO_TYPE_INPUT);
    EXPECT_DEATH(Input.SetPin(PIN_HIGH), "ASSERT    : GpioProc:[0-9]+ SetPin");
    EXPECT_DEATH(Input.SetPinType(NUM_GPIO_PIN_TYPES), "ASSERT    : Gpio:[0-9]+ SetPinType");
}

TEST_F(GpioProcDeathTest, SysfsFailuresEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Arms one failure for the export file. The child runs this line as well, so the constructor
    // there meets the fault.
    B().FailNextTransfers("/sys/class/gpio/export", -1, 1, EIO);
    EXPECT_DEATH(cGpioProc(GM_0, PG_PIN_3, "P", GPIO_TYPE_INPUT),
                 "ASSERT    : GpioProc:[0-9]+ WriteSysfsFile");
}

// ---- waiting for a pin -------------------------------------------------------------------

// A pin that reads high from its Nth read on.
class cScriptedPin : public cGpio {
public:
    // HighFromRead counts from 1, because GetPin() increments before it compares: with 10, reads 1
    // to 9 give low and read 10 gives high.
    explicit cScriptedPin(int HighFromRead)
        : cGpio("Ready", GPIO_SOURCE_UNKNOWN, GPIO_TYPE_INPUT), HighFrom(HighFromRead) {}
    PinStates_e GetPin() override { return ++NumReads >= HighFrom ? PIN_HIGH : PIN_LOW; }
    // Ignores the state, as the level depends on the number of reads alone.
    void SetPin(PinStates_e) override {}
    int HighFrom;
    int NumReads = 0;
};

class WaitForPinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With the virtual clock the timeouts elapse in simulated time, so the tests can check
        // them exactly and without real delays.
        Sim::Board::Instance().Reset();
        Sim::Clock::UseVirtual(true);
    }
    // Back to the real clock, since the setting is global and later tests in this process would
    // inherit it.
    void TearDown() override { Sim::Clock::UseVirtual(false); }
};

TEST_F(WaitForPinTest, PinThatNeverChangesTimesOutOnce) {
    // More than a billion reads, far beyond what a 100 ms wait can reach.
    cScriptedPin Pin(1 << 30);
    const uint32_t Start = cTimer::GetCurrentTimeMs();
    bool Result = false;
    std::string Out = CaptureOutput([&] { Result = Pin.WaitForPin(PIN_HIGH, 100); });
    // WaitForPin() returns true for a timeout and false once the pin has the wanted state.
    EXPECT_TRUE(Result);
    EXPECT_EQ(Out, "GPIO ERROR:  - Ready pin did not go high before timeout of 100 ms.\n");
    // It waited the whole time on the virtual clock, polling every 2 ms.
    EXPECT_GT(cTimer::GetCurrentTimeMs() - Start, 100u);
    // 100 ms at one poll every 2 ms gives at least 50 reads.
    EXPECT_GE(Pin.NumReads, 50);
}

TEST_F(WaitForPinTest, PinThatChangesEndsTheWait) {
    cScriptedPin Pin(10);
    std::string Out = CaptureOutput([&] { EXPECT_FALSE(Pin.WaitForPin(PIN_HIGH, 100)); });
    EXPECT_EQ(Out, "");
    // Exactly ten: the wait stops at the read that shows the wanted state and does not read again
    // to confirm.
    EXPECT_EQ(Pin.NumReads, 10);
}

TEST_F(WaitForPinTest, ProcessorPinAlreadyInStateReturnsAtOnce) {
    cGpioProc Pin(GM_1, PG_PIN_4, "Busy", GPIO_TYPE_INPUT);
    // Both waits share one capture, so the single expected line also shows that the successful
    // wait prints nothing. After a reset the input reads low, which meets the first wait and times
    // out the second.
    std::string Out = CaptureOutput([&] {
        EXPECT_FALSE(Pin.WaitForPin(PIN_LOW, 10));
        EXPECT_TRUE(Pin.WaitForPin(PIN_HIGH, 10));
    });
    EXPECT_EQ(Out, "GPIO ERROR:  - Busy pin did not go high before timeout of 10 ms.\n");
}

// ---- groups --------------------------------------------------------------------------------

// Records its last level and whether it was deleted.
class cFakePin : public cGpio {
public:
    // The flag is optional. When given, it must outlive the pin, because the destructor writes
    // through the pointer.
    cFakePin(PinStates_e Initial, bool* pDeleted = nullptr)
        : cGpio("Fake", GPIO_SOURCE_UNKNOWN, GPIO_TYPE_OUTPUT), Level(Initial), pDeletedFlag(pDeleted) {}
    ~cFakePin() override {
        if (pDeletedFlag != nullptr) *pDeletedFlag = true;
    }
    PinStates_e GetPin() override { return Level; }
    void SetPin(PinStates_e NewState) override { Level = NewState; }
    PinStates_e Level;
    bool* pDeletedFlag;
};

TEST(GpioGroupTest, ValueCountsOnlyHighPins) {
    cGpioGroup Group;
    Group.InsertPin(0, new cFakePin(PIN_HIGH));
    Group.InsertPin(7, new cFakePin(PIN_HIGH));
    // The slot is the bit number: (1 << 0) | (1 << 7) = 0x81.
    EXPECT_EQ(Group.GetValue(), 0x81);
    Group.InsertPin(3, new cFakePin(PIN_UNKNOWN_STATE));
    Group.InsertPin(4, new cFakePin(PIN_LOW));
    EXPECT_EQ(Group.GetValue(), 0x81);
}

TEST(GpioGroupTest, SetValueSkipsEmptySlots) {
    cGpioGroup Group;
    // The group owns the pins once they are inserted. These pointers are only for looking at the
    // levels and stay valid as long as Group does.
    cFakePin* pPins[4] = {new cFakePin(PIN_LOW), new cFakePin(PIN_LOW), new cFakePin(PIN_LOW),
                          new cFakePin(PIN_LOW)};
    const uint8_t Slots[4] = {0, 3, 4, 7};
    for (int i = 0; i < 4; ++i) Group.InsertPin(Slots[i], pPins[i]);
    // 0x5A has bits 1, 3, 4 and 6 set, so slots 3 and 4 go high and 0 and 7 low. 0x66 has bits in
    // empty slots only and leaves all four pins low.
    for (uint8_t Value : {0x00, 0x81, 0xFF, 0x5A, 0x18, 0x66}) {
        Group.SetValue(Value);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pPins[i]->Level, ((Value >> Slots[i]) & 1) ? PIN_HIGH : PIN_LOW)
                << int(Value) << " slot " << int(Slots[i]);
        }
        // 0x99 is the mask of the filled slots 0, 3, 4 and 7. Bits of empty slots read back as
        // zero, so 0x5A comes back as 0x18.
        EXPECT_EQ(Group.GetValue(), Value & 0x99) << int(Value);
    }
}

TEST(GpioGroupTest, InsertIntoOccupiedSlotDeletesTheOldPin) {
    // The flags live outside the inner block, so they can still be read after the group has
    // deleted its pins.
    bool OldDeleted = false;
    bool NewDeleted = false;
    {
        cGpioGroup Group;
        Group.InsertPin(2, new cFakePin(PIN_LOW, &OldDeleted));
        Group.InsertPin(2, new cFakePin(PIN_HIGH, &NewDeleted));
        EXPECT_TRUE(OldDeleted);
        EXPECT_FALSE(NewDeleted);
        EXPECT_EQ(Group.GetValue(), 0x04);
    }
    EXPECT_TRUE(NewDeleted);
}

TEST(GpioGroupTest, ReinsertingTheSamePinKeepsIt) {
    bool Deleted = false;
    cGpioGroup Group;
    cFakePin* pPin = new cFakePin(PIN_HIGH, &Deleted);
    Group.InsertPin(1, pPin);
    // Deleting the occupant without comparing the pointers first would leave the slot holding a
    // freed pin. Deleted is declared before Group, so it still exists when the group finally
    // deletes the pin.
    Group.InsertPin(1, pPin);
    EXPECT_FALSE(Deleted);
    EXPECT_EQ(Group.GetValue(), 0x02);
}

TEST_F(GpioProcTest, GroupOfProcessorPinsDrivesTheLines) {
    cGpioGroup Group;
    Group.InsertPin(0, new cGpioProc(GM_2, PG_PIN_0, "D0", GPIO_TYPE_OUTPUT));
    Group.InsertPin(7, new cGpioProc(GM_2, PG_PIN_7, "D7", GPIO_TYPE_OUTPUT));
    Group.SetValue(0x81);
    EXPECT_EQ(B().GpioLevel(64), 1);
    EXPECT_EQ(B().GpioLevel(71), 1);
    EXPECT_EQ(Group.GetValue(), 0x81);
    Group.SetValue(0x80);
    EXPECT_EQ(B().GpioLevel(64), 0);
    EXPECT_EQ(Group.GetValue(), 0x80);
}

TEST(GpioGroupDeathTest, BadSlotOrPinEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cGpioGroup Group;
    EXPECT_DEATH(Group.InsertPin(0, nullptr), "ASSERT    : GpioGroup:[0-9]+ InsertPin");
    EXPECT_DEATH(Group.InsertPin(8, new cFakePin(PIN_LOW)), "ASSERT    : GpioGroup:[0-9]+ InsertPin");
}

}  // namespace
