// What the daemon does while the FPGA or an expander fails and after it comes
// back: settings that did not reach a device are written again, and a fault
// that lasts is reported when it starts and ends, not for every access.

#include <string>

#include "AudioClock.h"
#include "Contracts/FpgaRegs.h"
#include "Devices.h"
#include "FpgaLoudness.h"
#include "FpgaMeters.h"
#include "FpgaMixer.h"
#include "FpgaPhase.h"
#include "GpioExpA.h"
#include "LedControl.h"
#include "Loudness.h"
#include "MeterStates.h"
#include "MixChanSet.h"
#include "PresetParser.h"
#include "RackdTestSupport.h"
#include "UnitState.h"

namespace rackdtest {
namespace {

const char* const FPGA = "/dev/spidev2.0";

// Meter 1 from analog 3 with a trim and delay; meter 2 from analog 4.
const char* PRESET_A = R"({"SystemClockSource": {"Type": "Internal"},
    "MeterSet": {"1": {"Source": {"Type": "Analog", "Channel": 3}, "Speaker": "Left", "VolumeDb": -6, "DelayMs": 7},
                 "2": {"Source": {"Type": "Analog", "Channel": 4}, "Speaker": "Right", "VolumeDb": -3, "DelayMs": 2}},
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": false}]})";

class FaultRecovery : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        Captured([&] { ASSERT_FALSE(InitDevices()); });
        ParsePresetInit();
        SetUnitStatus(SS_OK);
        Captured([&] { RunUntilNormal(); });
        ASSERT_TRUE(RoutingIsNormal());
    }
    void TearDown() override {
        cLoudness::DeleteInstance();
        cFpgaLoudness::DeleteInstance();
        cFpgaMeters::DeleteInstance();
        cFpgaPhase::DeleteInstance();
        cMeterStates::DeleteInstance();
        BoardFixture::TearDown();
    }
    void RunUntilNormal(int MaxTicks = 600) {
        Tick(2);  // a change takes effect from the next update on
        for (int i = 0; i < MaxTicks && !RoutingIsNormal(); i++) Tick();
        Tick(30);  // channels unmute after their lock wait
    }
    // What the FPGA holds for mixer channel 0 and 1: source bank and channel,
    // trim and delay.
    bool PresetAIsOnTheFpga() {
        auto F = Fpga();
        return F->BankColumn(0, 0) == Sim::FPGA_BANK_ANALOG - 1 &&
               F->BankColumn(Sim::FPGA_BANK_ANALOG, 0) == 2 && F->BankColumn(Sim::FPGA_BANK_ANALOG, 1) == 3 &&
               F->Delay(0) == 7 && F->Delay(1) == 2 &&
               F->TrimCoefficient(0) == cFpgaMixer::ConvertDbToCoeff(-6.0) &&
               F->TrimCoefficient(1) == cFpgaMixer::ConvertDbToCoeff(-3.0);
    }
    void FailFpga(int Count) { Sim::Board::Instance().FailNextTransfers(FPGA, -1, Count, EIO); }
};

TEST_F(FaultRecovery, PresetRecalledWhileTheFpgaFailsReachesItOnceItAnswers) {
    ASSERT_FALSE(PresetAIsOnTheFpga());
    std::string Out = Captured([&] {
        FailFpga(1000000);
        ParsePreset(PRESET_A);
        Tick(300);
    });
    EXPECT_FALSE(PresetAIsOnTheFpga());
    EXPECT_FALSE(RoutingIsNormal());
    Out += Captured([&] {
        Sim::Board::Instance().ClearFaults();
        RunUntilNormal();
    });
    EXPECT_TRUE(RoutingIsNormal());
    EXPECT_TRUE(PresetAIsOnTheFpga()) << Out;
}

TEST_F(FaultRecovery, SamePresetRecalledAgainAfterAFailureIsApplied) {
    // The fault ends before the daemon retries on its own: the recall itself
    // must not count as done.
    Captured([&] {
        FailFpga(1000000);
        ParsePreset(PRESET_A);
        Tick(3);
        Sim::Board::Instance().ClearFaults();
        ParsePreset(PRESET_A);
        RunUntilNormal();
    });
    EXPECT_TRUE(PresetAIsOnTheFpga());
}

TEST_F(FaultRecovery, SettingsAlreadyOnTheFpgaAreNotWrittenAgain) {
    Captured([&] {
        ParsePreset(PRESET_A);
        RunUntilNormal();
    });
    ASSERT_TRUE(PresetAIsOnTheFpga());
    Sim::Board::Instance().GetJournal().Clear();
    Captured([&] {
        ParsePreset(PRESET_A);
        Tick(100);
    });
    // The trim map, delay map and the matrix window see no write.
    EXPECT_EQ(0u, FpgaWrites(FpgaRegs::TrimMap));
    EXPECT_EQ(0u, FpgaWrites(FpgaRegs::DelayMap));
    EXPECT_EQ(0u, FpgaWrites(FpgaRegs::BankWindow));
    EXPECT_TRUE(RoutingIsNormal());
}

TEST_F(FaultRecovery, FpgaFailingForThirtySecondsPrintsABoundedNumberOfLines) {
    Captured([&] {
        ParsePreset(PRESET_A);
        RunUntilNormal();
    });
    cFpgaMeters* pMeters = cFpgaMeters::GetInstance();
    std::string Out = Captured([&] {
        FailFpga(100000000);
        for (int i = 0; i < 3000; i++) {
            Tick();
            if (i % 10 == 0) {
                const MeterData_s* pData = pMeters->GetChannelAdjustedData();
                EXPECT_EQ(METER_NO_READING, pData->Average[0]);
                EXPECT_EQ(METER_NO_READING, pData->Peak[1]);
            }
        }
    });
    EXPECT_LE(CountOf(Out, "\n"), 20u) << Out.substr(0, 1500);
    Out = Captured([&] {
        Sim::Board::Instance().ClearFaults();
        RunUntilNormal();
    });
    EXPECT_NE(std::string::npos, Out.find("rackdFpga answers again")) << Out;
    EXPECT_TRUE(PresetAIsOnTheFpga());
}

TEST_F(FaultRecovery, StatusLedCatchesUpAfterItsExpanderRecovers) {
    auto Expander = Chip<Sim::Sx1509Chip>(0, 0x3E);
    Captured([&] { LcUpdateLedUnitState(SS_OK); });
    ASSERT_EQ(PIN_HIGH, cGpioExpA::GetInstance()->StatusLedGreen.GetPin());
    // The status turns to error while the expander does not answer.
    Captured([&] {
        Sim::Board::Instance().FailNextTransfers("/dev/i2c-0", 0x3E, 10, EREMOTEIO);
        LcUpdateLedUnitState(SS_ERR);
    });
    Captured([&] {
        Sim::Board::Instance().ClearFaults();
        LcUpdateLedUnitState(SS_ERR);
    });
    EXPECT_EQ(PIN_LOW, cGpioExpA::GetInstance()->StatusLedGreen.GetPin());
    EXPECT_EQ(PIN_HIGH, cGpioExpA::GetInstance()->StatusLedRed.GetPin());
    EXPECT_FALSE(Expander->OutputLevel(6));
    EXPECT_TRUE(Expander->OutputLevel(5));
}

}  // namespace
}  // namespace rackdtest
