// Fans: register values of the profiles, speed and duty-cycle maths, the fan
// command, and the fans on the simulated controllers.
#include <gtest/gtest.h>

#include "Fans.h"
#include "I2cBus.h"
#include "ParseFan.h"
#include "RackdTestSupport.h"
#include "Sim/PeripheralChips.h"

namespace rackdtest {
namespace {

// Checks the fan code at two levels. The conversions and the JSON command parser are called
// directly with tables of edge values, while the Fans fixture runs FanInit, FanUpdate and
// ParseFanCommand against two simulated chips on I2C bus 1. Its tests set chip registers or
// temperatures, let simulated seconds pass through Poll, then compare the chip registers, the data
// from FanGetData and the captured warnings. Init has to come before Poll, and after a command the
// tests poll once before they read the fan data.
TEST(FanMaths, SpeedFromTachometerCount) {
    struct Case {
        uint16_t Count;
        uint16_t Rpm;
    };
    // The rows fit 6,000,000 / count with the fraction dropped: 92 gives 65217 from 65217.39. A
    // count of 0 has to give 0 instead of a division by zero.
    const Case Cases[] = {
        {6000, 1000}, {60000, 100}, {60001, 0},   // below 100 rpm counts as stopped
        {65535, 0},   {92, 65217},  {91, 65535},  // 65934 rpm would wrap: the largest speed
        {1, 65535},   {0, 0},
    };
    for (const Case& C : Cases) EXPECT_EQ(C.Rpm, FanRpmFromCount(C.Count)) << "count " << C.Count;
}

TEST(FanMaths, DutyCycleRegisterAndPercent) {
    struct Case {
        uint8_t Percent;
        uint8_t Register;
    };
    // The register is percent * 255 / 100, rounded down: 50 gives 127 from 127.5. The way back is
    // inexact too, since 2 of 255 is only 0.78 percent, so the round trip may be off by one.
    const Case Cases[] = {{100, 255}, {0, 0}, {80, 204}, {50, 127}, {25, 63}, {1, 2}};
    for (const Case& C : Cases) {
        EXPECT_EQ(C.Register, FanDutyRegisterFromPercent(C.Percent)) << "percent " << int(C.Percent);
        EXPECT_NEAR(C.Percent, FanPercentFromDutyRegister(C.Register), 1) << "register " << int(C.Register);
    }
    EXPECT_EQ(100, FanPercentFromDutyRegister(255));
}

TEST(FanMaths, StallNeedsDriveAndNoSpeed) {
    struct Case {
        int Dcy;
        int Rpm;
        bool Stalled;
    };
    // Both limits are tested from either side: a stall needs a duty of at least 25 percent and a
    // speed below 750 rpm.
    const Case Cases[] = {
        {40, 0, true}, {25, 749, true}, {24, 0, false}, {40, 750, false}, {100, 5000, false}};
    for (const Case& C : Cases) EXPECT_EQ(C.Stalled, FanIsStalled(C.Dcy, C.Rpm)) << C.Dcy << "% " << C.Rpm;
}

TEST(FanMaths, ProfileRegistersOfBothFans) {
    EXPECT_EQ(0x4A, FanProfileRegister(&FanProfile[FAN_LEFT].IntProf));
    EXPECT_EQ(0x62, FanProfileRegister(&FanProfile[FAN_LEFT].ExtProf));
    EXPECT_EQ(0x69, FanProfileRegister(&FanProfile[FAN_RIGHT].IntProf));
    EXPECT_EQ(0x69, FanProfileRegister(&FanProfile[FAN_RIGHT].ExtProf));
    for (const ControlProfile_s& P : FanProfile) EXPECT_EQ(0xB3, FanDcyUpdateRegister(&P));
}

TEST(FanCommand, MembersDecideTheCommand) {
    struct Case {
        const char* pText;
        FanCommandKind_e Kind;
        int Duty;
        bool Warned;
    };
    // AutoTemp wins only as the JSON value true; with false or the number 1, DutyCycle decides. A
    // DutyCycle of the wrong type still makes a duty command, with duty 0, while a whole number
    // outside 0 to 100 gives a warning and no command.
    const Case Cases[] = {
        {R"({"AutoTemp": true, "DutyCycle": 80})", FCK_AUTO_TEMP, 0, false},
        {R"({"AutoTemp": false, "DutyCycle": 80})", FCK_DUTY_CYCLE, 80, false},
        {R"({"DutyCycle": 100})", FCK_DUTY_CYCLE, 100, false},
        {R"({"DutyCycle": 0})", FCK_DUTY_CYCLE, 0, false},
        {R"({"DutyCycle": 256})", FCK_NONE, 0, true},  // would be 0 in eight bits
        {R"({"DutyCycle": 300})", FCK_NONE, 0, true},
        {R"({"DutyCycle": 101})", FCK_NONE, 0, true},
        {R"({"DutyCycle": -1})", FCK_NONE, 0, true},
        {R"({"DutyCycle": "50"})", FCK_DUTY_CYCLE, 0, false},  // not a whole number: 0
        {R"({"DutyCycle": 50.5})", FCK_DUTY_CYCLE, 0, false},
        {R"({"AutoTemp": 1, "DutyCycle": 30})", FCK_DUTY_CYCLE, 30, false},
        {R"({})", FCK_NONE, 0, false},
        {R"([80])", FCK_NONE, 0, false},
    };
    for (const Case& C : Cases) {
        FanCommand_s Command{};
        JsonPtr Root = ParseJson(C.pText);
        const std::string Out = Captured([&] { Command = FanCommandFromJson(Root.get()); });
        EXPECT_EQ(C.Kind, Command.Kind) << C.pText;
        EXPECT_EQ(C.Duty, Command.DutyCycle) << C.pText;
        EXPECT_EQ(C.Warned, Out.find("FAN WARN  : ") != std::string::npos) << C.pText << ": " << Out;
    }
    EXPECT_EQ(FCK_NONE, FanCommandFromJson(nullptr).Kind);
}

class Fans : public BoardFixture {
protected:
    // The busses are opened on the simulated board, so the base class goes first; TearDown takes
    // the reverse order.
    void SetUp() override {
        BoardFixture::SetUp();
        InitI2cBusses();
    }
    void TearDown() override {
        FanDelete();
        BoardFixture::TearDown();
    }
    std::shared_ptr<Sim::FanChip> Left() { return Chip<Sim::FanChip>(1, 0x18); }
    std::shared_ptr<Sim::FanChip> Right() { return Chip<Sim::FanChip>(1, 0x19); }
    std::string Init() {
        return Captured([] { FanInit(); });
    }
    // The clock moves before each update, so every FanUpdate sees a full second gone by. The
    // returned text joins all passes, which lets a test count a warning over the whole span.
    std::string Poll(int Seconds = 1) {
        return Captured([&] {
            for (int i = 0; i < Seconds; i++) {
                Sim::Clock::AdvanceMs(1000);
                FanUpdate();
            }
        });
    }
};

TEST_F(Fans, StartUpWritesEachFansProfileAndAutomaticMode) {
    const std::string Out = Init();
    struct Row {
        std::shared_ptr<Sim::FanChip> Chip;
        uint8_t IntProfile, ExtProfile;
    };
    for (const Row& R : {Row{Left(), 0x4A, 0x62}, Row{Right(), 0x69, 0x69}}) {
        EXPECT_EQ(R.IntProfile, R.Chip->Get(0x24));
        EXPECT_EQ(R.ExtProfile, R.Chip->Get(0x25));
        EXPECT_EQ(0x3F, R.Chip->Get(0x21));
        // Only the low six bits are compared, because start-up leaves the upper two as they were.
        EXPECT_EQ(0x0F, R.Chip->Get(0x1C) & 0x3F);
        EXPECT_EQ(0xB3, R.Chip->Get(0x23));
        EXPECT_EQ(3, R.Chip->Mode());
    }
    EXPECT_EQ(std::string::npos, Out.find("FAN WARN")) << Out;
    EXPECT_NE(std::string::npos, Out.find(" - Min temp:  36 C  Max Temp:  60 C  Dcy Min:  25%  Slope:  3.14"))
        << Out;
}

// The left chip keeps 0xC0 and gains 0x0F, so it prints 0xCF, which is 207; the right chip prints
// 15.
TEST_F(Fans, ProfilePrintShowsThePassiveThresholdRegisterAsRead) {
    // The start-up rows write only the low six bits; the print shows all eight.
    Left()->Set(0x1C, 0xC0);
    const std::string Out = Init();
    EXPECT_NE(std::string::npos, Out.find(" - Passive temp threshold: 207\n")) << Out;
    EXPECT_NE(std::string::npos, Out.find(" - Passive temp threshold:  15\n")) << Out;
}

TEST_F(Fans, DutyCycleFollowsTemperatureInAutomaticMode) {
    Init();
    struct Case {
        int DieC, BoardC;
    };
    int LastDuty = -1;
    int LastRpm = -1;
    for (const Case& C : {Case{30, 30}, Case{50, 40}, Case{58, 55}, Case{69, 69}}) {
        Left()->SetTemperatures(C.DieC, C.BoardC);
        Poll();
        const FanData_s* pData = FanGetData(FAN_LEFT);
        EXPECT_EQ(C.DieC, pData->TempInt.Cur);
        EXPECT_EQ(C.BoardC, pData->TempExt.Cur);
        EXPECT_GE(pData->Dcy.Cur, LastDuty) << C.DieC;
        EXPECT_GE(pData->Rpm.Cur, LastRpm) << C.DieC;
        LastDuty = pData->Dcy.Cur;
        LastRpm = pData->Rpm.Cur;
    }
    // 69 degrees on the die is past the end of the left fan's internal ramp.
    EXPECT_EQ(100, LastDuty);
    EXPECT_EQ(25, FanGetData(FAN_LEFT)->Dcy.Min);
    EXPECT_EQ(30, FanGetData(FAN_LEFT)->TempInt.Min);
}

TEST_F(Fans, CommandSetsAFixedDutyAndAutoTempReturnsToTheProfile) {
    Init();
    Left()->SetTemperatures(30, 30);
    ParseFanCommand(R"({"DutyCycle": 80})");
    // 80 * 255 / 100 gives 204. The registers are checked before Poll, so the command itself has
    // to write them on both chips.
    for (auto Chip : {Left(), Right()}) {
        EXPECT_EQ(0, Chip->Mode());
        EXPECT_EQ(204, Chip->Get(0x22));
    }
    Poll();
    EXPECT_EQ(80, FanGetData(FAN_LEFT)->Dcy.Cur);
    EXPECT_EQ(80, FanGetData(FAN_RIGHT)->Dcy.Cur);

    // Refused values leave the fans as they are.
    const std::string Out = Captured([] { ParseFanCommand(R"({"DutyCycle": 256})"); });
    EXPECT_NE(std::string::npos, Out.find("FAN WARN  : Fan command duty cycle 256 is out of range")) << Out;
    // Still 204: the value 256 was refused before it could be cut to eight bits and written as 0.
    EXPECT_EQ(204, Left()->Get(0x22));

    ParseFanCommand(R"({"AutoTemp": true})");
    for (auto Chip : {Left(), Right()}) EXPECT_EQ(3, Chip->Mode());
    Poll();
    EXPECT_EQ(25, FanGetData(FAN_LEFT)->Dcy.Cur);
}

TEST_F(Fans, StallIsReportedWhenItStartsAndWhenItEnds) {
    Init();
    // A duty of 40 is above the 25 percent that a stall needs, so a speed of 0 will count as one.
    ParseFanCommand(R"({"DutyCycle": 40})");
    Poll();
    EXPECT_FALSE(FanGetData(FAN_RIGHT)->Stalled);
    Right()->SetStalled(true);
    std::string Out = Poll(3);
    EXPECT_TRUE(FanGetData(FAN_RIGHT)->Stalled);
    EXPECT_FALSE(FanGetData(FAN_LEFT)->Stalled);
    EXPECT_EQ(0, FanGetData(FAN_RIGHT)->Rpm.Cur);
    EXPECT_EQ(1u, CountOf(Out, "FAN WARN  : Right Fan has stalled")) << Out;
    Right()->SetStalled(false);
    Out = Poll(2);
    EXPECT_FALSE(FanGetData(FAN_RIGHT)->Stalled);
    EXPECT_EQ(1u, CountOf(Out, "FAN WARN  : Right Fan turns again")) << Out;
}

TEST_F(Fans, TemperatureWarningsPrintWhenTheyStartAndEnd) {
    Init();
    Left()->SetTemperatures(75, 40);
    std::string Out = Poll(3);
    EXPECT_EQ(1u, CountOf(Out, "FAN WARN  : 75 degress C internal is out of range for Left Fan.")) << Out;
    EXPECT_TRUE(FanGetData(FAN_LEFT)->TempInt.OutOfRange);
    // A reading of -128 has its own message, which must appear although the sensor was already out
    // of range at 75.
    Left()->SetTemperatures(-128, 40);
    Out = Poll(2);
    EXPECT_EQ(1u, CountOf(Out, "FAN WARN  : Bad internal sensor reported (-128) for Left Fan.")) << Out;
    Left()->SetTemperatures(50, 40);
    Out = Poll(2);
    EXPECT_EQ(1u, CountOf(Out, "back in range for Left Fan")) << Out;
    EXPECT_FALSE(FanGetData(FAN_LEFT)->TempInt.OutOfRange);
}

TEST_F(Fans, MissingOrWrongChipIsNeverPolled) {
    Sim::Board::Instance().RemoveI2cChip(1, 0x18);
    Right()->Set(0x3D, 0x22);
    const std::string Out = Init();
    EXPECT_NE(std::string::npos, Out.find("FAN WARN  : Left Fan could not be found on the I2c bus.")) << Out;
    EXPECT_NE(std::string::npos, Out.find("FAN WARN  : Right Fan has wrong Device ID: 0x22")) << Out;
    Poll(2);
    for (Fans_e Fan : {FAN_LEFT, FAN_RIGHT}) {
        const FanData_s* pData = FanGetData(Fan);
        EXPECT_EQ(0, pData->TempInt.Cur);
        // These are the values held before any poll, a duty of 50 among them, so FanUpdate must
        // have skipped both fans.
        EXPECT_EQ(50, pData->Dcy.Cur);
        EXPECT_EQ(0, pData->Rpm.Cur);
    }
    // The chip with the wrong ID would still answer, so the read count is what shows that it was
    // left alone.
    EXPECT_EQ(0u, I2cRegisterReads(1, 0x19, 0x0A));
}

TEST(FanReaderDeathTest, AWakeUpWithoutAMessageEndsTheProcess) {
    // The threadsafe style starts the test program afresh for the child, because a plain fork does
    // not carry over the background threads of ZeroMQ.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zsock_t* pSub = zsock_new_sub("inproc://fan-reader-without-message", "FanCommand");
    ASSERT_NE(nullptr, pSub);
    // Nothing is published to the socket, so no message is waiting. Only the child process dies,
    // which is why the parent still destroys its socket below.
    EXPECT_DEATH(PreparseFanMessage(nullptr, pSub, nullptr),
                 "ParseFan:[0-9]+ PreparseFanMessage\\(\\): !NoMessage");
    zsock_destroy(&pSub);
}

}  // namespace
}  // namespace rackdtest
