// From the simulated board's signal model through routing to meters, phase,
// loudness samples and input lock.

#include <cmath>
#include <string>

#include "AudioClock.h"
#include "Devices.h"
#include "FpgaLoudness.h"
#include "FpgaMeters.h"
#include "FpgaPhase.h"
#include "FpgaSdiRaw.h"
#include "Loudness.h"
#include "MeterStates.h"
#include "MixChanSet.h"
#include "PresetParser.h"
#include "Rackd2TestSupport.h"
#include "RackdTestSupport.h"
#include "Sim/FpgaMeasurements.h"
#include "UnitState.h"

namespace rackdtest {
namespace {

// Channels and meters count from 1 in a preset but from 0 in the code: channel 1 here is input 0
// of the analog bank, and meter 1 is index 0 of the meter data.
const char* STEREO_ANALOG = R"({"SystemClockSource": {"Type": "Internal"},
    "MeterSet": {"1": {"Source": {"Type": "Analog", "Channel": 1}, "Speaker": "Left"},
                 "2": {"Source": {"Type": "Analog", "Channel": 2}, "Speaker": "Right"}},
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": false}]})";

// The same pair taken from Sfp-1, which the tests drive through the simulated bank
// FPGA_BANK_SDI_A.
const char* SDI_PAIR = R"({"SystemClockSource": {"Type": "Internal"},
    "MeterSet": {"1": {"Source": {"Type": "Sfp-1", "Channel": 1}, "Speaker": "Left"},
                 "2": {"Source": {"Type": "Sfp-1", "Channel": 2}, "Speaker": "Right"}},
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": false}]})";

class MeasurementChain : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        Captured([&] { ASSERT_FALSE(InitDevices()); });
        ParsePresetInit();
        SetUnitStatus(SS_OK);
    }
    // The measuring singletons keep sums and pointers from one test to the next unless they are
    // deleted, and they go before the board they read from.
    void TearDown() override {
        cLoudness::DeleteInstance();
        cFpgaLoudness::DeleteInstance();
        cFpgaMeters::DeleteInstance();
        cFpgaPhase::DeleteInstance();
        cMeterStates::DeleteInstance();
        cFpgaSdiRaw::DeleteInstance();
        BoardFixture::TearDown();
    }
    // Starts from the input's present settings and changes only the fields named here, always with
    // a 1 kHz tone. With Present false the input counts as missing, whatever its level.
    void Signal(int Bank, int Channel, double LevelDb, double PhaseDeg = 0.0, bool Present = true) {
        Sim::InputSignal S = Fpga()->Input(Bank, Channel);
        S.LevelDb = LevelDb;
        S.FrequencyHz = 1000.0;
        S.PhaseDeg = PhaseDeg;
        S.Present = Present;
        S.Silent = false;
        Fpga()->SetInput(Bank, Channel, S);
    }
    // Applies a preset and runs the 10 ms update until both meters are heard.
    void Recall(const char* pPreset) {
        // The loop ends as soon as routing is normal and both meters are valid. The limit of 600
        // ticks, 6 seconds of simulated time, turns a route that never settles into a failed
        // assertion instead of an endless loop.
        Captured([&] {
            ParsePreset(pPreset);
            for (int i = 0; i < 600 && !(RoutingIsNormal() && cMixChanSet::GetInstance()->MeterDataIsValid(0) &&
                                          cMixChanSet::GetInstance()->MeterDataIsValid(1));
                 i++)
                Tick();
            Tick(20);   // the channels unmute themselves after their lock wait
        });
        ASSERT_TRUE(RoutingIsNormal());
    }
    // The data belongs to cFpgaMeters, so the caller does not free it. Call this again after a
    // change of signal.
    const MeterData_s* Meters() {
        const MeterData_s* p = nullptr;
        Captured([&] { p = cFpgaMeters::GetInstance()->GetChannelAdjustedData(); });
        return p;
    }
    // Six 100 ms blocks of phase sums.
    uint32_t PhaseWord() {
        cFpgaPhase* p = cFpgaPhase::GetInstance();
        // The reset drops sums of an earlier signal, so a second call within a test judges only
        // what is fed in now.
        p->Reset();
        for (int b = 0; b < 6; b++) {
            Tick(10);
            p->UpdatePhaseData();
        }
        return p->mlPiLed;
    }
};

TEST_F(MeasurementChain, RoutedSineReadsItsLevelAndOthersReadNothing) {
    Signal(Sim::FPGA_BANK_ANALOG, 0, -20.0);
    Signal(Sim::FPGA_BANK_ANALOG, 1, -6.0);
    Recall(STEREO_ANALOG);
    const MeterData_s* p = Meters();
    // Readings are in hundredths of a dB, so -20 dB is -2000. The average of a sine lies 3.01 dB
    // under its peak, hence -2301; the tolerance is 0.02 dB.
    EXPECT_NEAR(-2000, p->Peak[0], 2);
    EXPECT_NEAR(-2301, p->Average[0], 2);
    EXPECT_NEAR(-600, p->Peak[1], 2);
    for (int i = 2; i < 16; i++) {
        EXPECT_EQ(METER_NO_READING, p->Peak[i]) << i;
        EXPECT_EQ(METER_NO_READING, p->Average[i]) << i;
    }
}

TEST_F(MeasurementChain, InvertedPairRaisesItsPhaseBit) {
    Signal(Sim::FPGA_BANK_ANALOG, 0, -20.0);
    Signal(Sim::FPGA_BANK_ANALOG, 1, -20.0, 180.0);
    Recall(STEREO_ANALOG);
    EXPECT_EQ(1u, PhaseWord() & 1u);
    // The phase word is brought up to date first, and its bit 0, for the first two meters, must
    // then show up in the meter data.
    EXPECT_EQ(1u, Meters()->PhaseIndicator & 1u);
    Signal(Sim::FPGA_BANK_ANALOG, 1, -20.0, 0.0);
    EXPECT_EQ(0u, PhaseWord() & 1u);
}

TEST_F(MeasurementChain, QuietPartnerClearsThePhaseBitInMeterData) {
    Signal(Sim::FPGA_BANK_ANALOG, 0, -20.0);
    Signal(Sim::FPGA_BANK_ANALOG, 1, -60.0, 180.0);
    Recall(STEREO_ANALOG);
    EXPECT_EQ(1u, PhaseWord() & 1u);
    // The partner is 40 dB lower. The raw phase word still reports the inversion, but the meter
    // data suppresses the bit.
    EXPECT_EQ(0u, Meters()->PhaseIndicator & 1u);
}

TEST_F(MeasurementChain, StereoSineAtMinus23ReadsMinus23Lufs) {
    Signal(Sim::FPGA_BANK_ANALOG, 0, -23.0);
    Signal(Sim::FPGA_BANK_ANALOG, 1, -23.0);
    Recall(STEREO_ANALOG);
    cLoudness* pLu = cLoudness::GetInstance();
    cFpgaLoudness* pFpga = cFpgaLoudness::GetInstance();
    // The weights decide which meters enter the program sum, so they are set before a block is
    // read. Two meters in program 1 give the mask 0x3.
    pFpga->SetProgramWeights(pLu->mMeter2SpeakerType, pLu->mMeter2Cluster, pLu->mlSelectProgNo);
    ASSERT_EQ(1u, pLu->mlSelectProgNo);
    ASSERT_EQ(0x3u, pFpga->mlMetersInProgram);
    // Reading starts at the present position, so blocks gathered during the recall are skipped and
    // the next 10 ticks, 100 ms, supply the one that is measured.
    pFpga->ResetReadPointer();
    Tick(10);
    bool Failed = false;
    ASSERT_GE(pFpga->PendingBlocks(&Failed), 1u);
    ASSERT_FALSE(pFpga->ReadLoudnessAndPeakData());
    // Each sine has a mean square 3.01 dB under its -23 dB peak, and adding two equal channels
    // gives that back. The offset of -0.691 cancels the gain of the loudness filter near 1 kHz, so
    // the result is -23.
    double Lufs = -0.691 + 10.0 * std::log10(pFpga->mllDspLoudSample / Sim::FPGA_LOUDNESS_FULL_SCALE);
    EXPECT_NEAR(-23.0, Lufs, 0.05);
    // True peak is on a 16-bit scale: 32767 times 0.0708 is about 2320.
    EXPECT_NEAR(32767.0 * std::pow(10.0, -23.0 / 20.0), pFpga->mhTruePeak, 2.0);
    // Nothing new until the next block is due.
    EXPECT_EQ(0u, pFpga->PendingBlocks(&Failed));
}

TEST_F(MeasurementChain, SdiInputLosingLockMutesItsChannelsAndItsReturnUnmutesThem) {
    Signal(Sim::FPGA_BANK_SDI_A, 0, -20.0);
    Signal(Sim::FPGA_BANK_SDI_A, 1, -20.0);
    Recall(SDI_PAIR);
    EXPECT_GT(Fpga()->MixerChannel(0).Coefficient, 0);
    EXPECT_NEAR(-2000, Meters()->Peak[0], 2);
    // The whole bank is taken away, not just the two routed channels, because lock belongs to the
    // input as a whole. The level stays at -20 dB, so only presence can cause the mute.
    for (int c = 0; c < Sim::FPGA_CHANNELS; c++) Signal(Sim::FPGA_BANK_SDI_A, c, -20.0, 0.0, false);
    Captured([&] { Tick(3); });
    EXPECT_FALSE(cMixChanSet::GetInstance()->MeterDataIsValid(0));
    EXPECT_EQ(0, Fpga()->MixerChannel(0).Coefficient);
    EXPECT_EQ(METER_NO_READING, Meters()->Peak[0]);
    for (int c = 0; c < Sim::FPGA_CHANNELS; c++) Signal(Sim::FPGA_BANK_SDI_A, c, -20.0, 0.0, true);
    // One second of ticks covers the lock wait before the channels unmute; the mute above needed
    // only three ticks.
    Captured([&] { Tick(100); });
    EXPECT_TRUE(cMixChanSet::GetInstance()->MeterDataIsValid(0));
    EXPECT_GT(Fpga()->MixerChannel(0).Coefficient, 0);
}

}  // namespace
}  // namespace rackdtest
