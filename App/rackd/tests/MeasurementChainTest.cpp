// From the simulated board's signal model through routing to meters, phase,
// loudness samples and input lock.

#include <cmath>
#include <functional>
#include <string>

#include "AudioClock.h"
#include "Contracts/FpgaRegs.h"
#include "Devices.h"
#include "ExternalGpio.h"
#include "FpgaAoip.h"
#include "FpgaCore.h"
#include "FpgaLoudness.h"
#include "FpgaMeters.h"
#include "FpgaMisc.h"
#include "FpgaPhase.h"
#include "FpgaSdiRaw.h"
#include "Loudness.h"
#include "MeterStates.h"
#include "MixChanSet.h"
#include "PresetParser.h"
#include "RackdTestSupport.h"
#include "Sim/FpgaMeasurements.h"
#include "UnitState.h"

namespace rackdtest {
namespace {

// JSON numbers meters and channels from 1, while the simulator and the meter arrays count from 0:
// "Channel": 1 is fed by Signal(bank, 0, ...) and read back at Peak[0]. Both meters sit in one
// cluster as Left and Right, so they form the first phase pair.
const char* STEREO_ANALOG = R"({"SystemClockSource": {"Type": "Internal"},
    "MeterSet": {"1": {"Source": {"Type": "Analog", "Channel": 1}, "Speaker": "Left"},
                 "2": {"Source": {"Type": "Analog", "Channel": 2}, "Speaker": "Right"}},
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": false}]})";

// Same pair taken from Sfp-1, which the tests feed through FPGA_BANK_SDI_A. Unlike the analog
// preset, this source can lose its lock when its signal goes.
const char* SDI_PAIR = R"({"SystemClockSource": {"Type": "Internal"},
    "MeterSet": {"1": {"Source": {"Type": "Sfp-1", "Channel": 1}, "Speaker": "Left"},
                 "2": {"Source": {"Type": "Sfp-1", "Channel": 2}, "Speaker": "Right"}},
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": false}]})";

// The clock source is Aoip here as well as the inputs, so this preset also exercises the clock
// selection, which is expected to end at 3.
const char* AOIP_PAIR = R"({"SystemClockSource": {"Type": "Aoip"},
    "MeterSet": {"1": {"Source": {"Type": "Aoip", "Channel": 1}, "Speaker": "Left"},
                 "2": {"Source": {"Type": "Aoip", "Channel": 2}, "Speaker": "Right"}},
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": false}]})";

// Each test follows the same order: describe the inputs with Signal or Noisy, call Recall to route
// them and wait out the lock, then read through Meters, PhaseWord or the loudness singleton. The
// levels are thus known before the first measurement, and time moves only through Tick.
class MeasurementChain : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // InitDevices returns true on failure, hence the ASSERT_FALSE. Its start-up output is
        // swallowed by Captured.
        Captured([&] { ASSERT_FALSE(InitDevices()); });
        ParsePresetInit();
        SetUnitStatus(SS_OK);
    }
    // The measuring objects are singletons that would outlive the test object, so they are deleted
    // here and the next test starts with new ones. The board goes last, after the objects that
    // measure it.
    void TearDown() override {
        cLoudness::DeleteInstance();
        cFpgaLoudness::DeleteInstance();
        cFpgaMeters::DeleteInstance();
        cFpgaPhase::DeleteInstance();
        cMeterStates::DeleteInstance();
        cFpgaSdiRaw::DeleteInstance();
        BoardFixture::TearDown();
    }
    void Signal(int Bank, int Channel, double LevelDb, double PhaseDeg = 0.0, bool Present = true) {
        // Starting from the present input keeps the fields not set below, such as the noise level.
        Sim::InputSignal S = Fpga()->Input(Bank, Channel);
        S.LevelDb = LevelDb;
        S.FrequencyHz = 1000.0;
        S.PhaseDeg = PhaseDeg;
        // Present and Silent are separate: an input without Present loses its lock, whereas a
        // silent one stays locked and merely carries no tone.
        S.Present = Present;
        S.Silent = false;
        Fpga()->SetInput(Bank, Channel, S);
    }
    // A tone (none when ToneDb is NAN) with noise of NoiseDb RMS.
    void Noisy(int Channel, double ToneDb, double NoiseDb, double PhaseDeg = 0.0) {
        Sim::InputSignal S = Fpga()->Input(Sim::FPGA_BANK_ANALOG, Channel);
        // NAN stands for "no tone". The level then gets an ordinary number, so that no NAN enters
        // the signal model; Silent is what switches the tone off.
        S.Silent = std::isnan(ToneDb);
        S.LevelDb = S.Silent ? -20.0 : ToneDb;
        S.FrequencyHz = 1000.0;
        S.PhaseDeg = PhaseDeg;
        S.NoiseDb = NoiseDb;
        S.Present = true;
        Fpga()->SetInput(Sim::FPGA_BANK_ANALOG, Channel, S);
    }
    // Applies a preset and runs the 10 ms update until both meters are heard.
    void Recall(const char* pPreset) {
        Captured([&] {
            ParsePreset(pPreset);
            // At most 600 updates of 10 ms, that is 6 s of simulated time. The loop ends as soon
            // as routing has settled and both meters are valid, so a fast recall costs few ticks.
            for (int i = 0;
                 i < 600 && !(RoutingIsNormal() && cMixChanSet::GetInstance()->MeterDataIsValid(0) &&
                              cMixChanSet::GetInstance()->MeterDataIsValid(1));
                 i++)
                Tick();
            Tick(20);  // the channels unmute themselves after their lock wait
        });
        // The wait above also ends at its limit without a word, so the routing state has to be
        // asserted afterwards.
        ASSERT_TRUE(RoutingIsNormal());
    }
    const MeterData_s* Meters() {
        const MeterData_s* p = nullptr;
        // The pointer is carried out of the lambda because Captured returns the printed text, not
        // the lambda's result. Callers only read the data and don't free it.
        Captured([&] { p = cFpgaMeters::GetInstance()->GetChannelAdjustedData(); });
        return p;
    }
    // Six 100 ms blocks of phase sums.
    uint32_t PhaseWord() {
        cFpgaPhase* p = cFpgaPhase::GetInstance();
        // Dropping the earlier sums lets a test change the phase and call this again without the
        // old signal weighing on the result. Six blocks are two more than the four the correlation
        // averages over.
        p->Reset();
        for (int b = 0; b < 6; b++) {
            Tick(10);
            p->UpdatePhaseData();
        }
        // Bit 0 belongs to meters 1 and 2. A set bit means the pair is out of phase.
        return p->mlPiLed;
    }
};

// Readings are in hundredths of a dB. The peak of a -20 dB sine is -2000; its average is an RMS
// value, 3.01 dB lower, hence -2301.
TEST_F(MeasurementChain, RoutedSineReadsItsLevelAndOthersReadNothing) {
    Signal(Sim::FPGA_BANK_ANALOG, 0, -20.0);
    Signal(Sim::FPGA_BANK_ANALOG, 1, -6.0);
    Recall(STEREO_ANALOG);
    const MeterData_s* p = Meters();
    EXPECT_NEAR(-2000, p->Peak[0], 2);
    EXPECT_NEAR(-2301, p->Average[0], 2);
    EXPECT_NEAR(-600, p->Peak[1], 2);
    // Only two of the sixteen meters are routed. The rest must show the no-reading marker rather
    // than a very low level.
    for (int i = 2; i < 16; i++) {
        EXPECT_EQ(METER_NO_READING, p->Peak[i]) << i;
        EXPECT_EQ(METER_NO_READING, p->Average[i]) << i;
    }
}

// A 180 degree shift makes the second sine the negative of the first, so the correlation is -1 and
// the bit is set. PhaseWord runs before Meters so that the phase sums are up to date when the
// meter data is fetched.
TEST_F(MeasurementChain, InvertedPairRaisesItsPhaseBit) {
    Signal(Sim::FPGA_BANK_ANALOG, 0, -20.0);
    Signal(Sim::FPGA_BANK_ANALOG, 1, -20.0, 180.0);
    Recall(STEREO_ANALOG);
    EXPECT_EQ(1u, PhaseWord() & 1u);
    EXPECT_EQ(1u, Meters()->PhaseIndicator & 1u);
    // Only the signal changes, without another Recall: the bit has to follow the input and must
    // not stick from the inverted state.
    Signal(Sim::FPGA_BANK_ANALOG, 1, -20.0, 0.0);
    EXPECT_EQ(0u, PhaseWord() & 1u);
}

// The raw phase word still reports the inversion, but the adjusted meter data drops it: the
// partner averages about -63 dB, below the -50 dB limit under which a pair's phase is not shown.
TEST_F(MeasurementChain, QuietPartnerClearsThePhaseBitInMeterData) {
    Signal(Sim::FPGA_BANK_ANALOG, 0, -20.0);
    Signal(Sim::FPGA_BANK_ANALOG, 1, -60.0, 180.0);
    Recall(STEREO_ANALOG);
    EXPECT_EQ(1u, PhaseWord() & 1u);
    EXPECT_EQ(0u, Meters()->PhaseIndicator & 1u);
}

// Each sine has a mean square of half its squared peak, so two equal channels add up to exactly
// -23 dB. K-weighting raises 1 kHz by about 0.69 dB, which the -0.691 offset of the loudness
// formula takes away again.
TEST_F(MeasurementChain, StereoSineAtMinus23ReadsMinus23Lufs) {
    Signal(Sim::FPGA_BANK_ANALOG, 0, -23.0);
    Signal(Sim::FPGA_BANK_ANALOG, 1, -23.0);
    Recall(STEREO_ANALOG);
    cLoudness* pLu = cLoudness::GetInstance();
    cFpgaLoudness* pFpga = cFpgaLoudness::GetInstance();
    // The weights decide which meters enter the sum, so they must be set before a block is read.
    // The mask 0x3 asserted below stands for meters 1 and 2.
    pFpga->SetProgramWeights(pLu->mMeter2SpeakerType, pLu->mMeter2Cluster, pLu->mlSelectProgNo);
    ASSERT_EQ(1u, pLu->mlSelectProgNo);
    ASSERT_EQ(0x3u, pFpga->mlMetersInProgram);
    // Reading restarts from here, and the following ten ticks of 10 ms make up one 100 ms block,
    // so at least one must be pending.
    pFpga->ResetReadPointer();
    Tick(10);
    bool Failed = false;
    ASSERT_GE(pFpga->PendingBlocks(&Failed), 1u);
    // True means the read failed, as with InitDevices.
    ASSERT_FALSE(pFpga->ReadLoudnessAndPeakData());
    double Lufs = -0.691 + 10.0 * std::log10(pFpga->mllDspLoudSample / Sim::FPGA_LOUDNESS_FULL_SCALE);
    EXPECT_NEAR(-23.0, Lufs, 0.05);
    // The true peak is a linear value with 32767 as full scale: -23 dB gives a factor of 0.0708,
    // so about 2320 is expected.
    EXPECT_NEAR(32767.0 * std::pow(10.0, -23.0 / 20.0), pFpga->mhTruePeak, 2.0);
    // Nothing new until the next block is due.
    EXPECT_EQ(0u, pFpga->PendingBlocks(&Failed));
}

// Mixer coefficient, validity flag and meter reading are checked together, because a lost lock has
// to show in all three.
TEST_F(MeasurementChain, SdiInputLosingLockMutesItsChannelsAndItsReturnUnmutesThem) {
    Signal(Sim::FPGA_BANK_SDI_A, 0, -20.0);
    Signal(Sim::FPGA_BANK_SDI_A, 1, -20.0);
    Recall(SDI_PAIR);
    EXPECT_GT(Fpga()->MixerChannel(0).Coefficient, 0);
    EXPECT_NEAR(-2000, Meters()->Peak[0], 2);
    // Every channel of the input is taken away, not just the two routed ones, so the input as a
    // whole has no signal left.
    for (int c = 0; c < Sim::FPGA_CHANNELS; c++) Signal(Sim::FPGA_BANK_SDI_A, c, -20.0, 0.0, false);
    Captured([&] { Tick(3); });
    EXPECT_FALSE(cMixChanSet::GetInstance()->MeterDataIsValid(0));
    EXPECT_EQ(0, Fpga()->MixerChannel(0).Coefficient);
    EXPECT_EQ(METER_NO_READING, Meters()->Peak[0]);
    for (int c = 0; c < Sim::FPGA_CHANNELS; c++) Signal(Sim::FPGA_BANK_SDI_A, c, -20.0, 0.0, true);
    // Muting is expected within 30 ms, but the return gets a full second because the channel must
    // go through its lock wait again before it opens.
    Captured([&] { Tick(100); });
    EXPECT_TRUE(cMixChanSet::GetInstance()->MeterDataIsValid(0));
    EXPECT_GT(Fpga()->MixerChannel(0).Coefficient, 0);
}

// Expected readings from the mean squares: a sine of peak a has a²/2, noise
// of RMS n has n²; uncorrelated parts add, and only the tones correlate.
struct NoiseCase {
    const char* pName;
    // Levels are in dB: tones as peak, noise as RMS. NAN means no tone, and noise of -200 or less
    // counts as none. Phase1 shifts the second tone, in degrees.
    double Tone0, Noise0, Tone1, Noise1, Phase1;
};

// NAN needs its own check: comparing it with -200 is false, and pow would pass it on into every
// expected value. An ordinary level of -20 gives 0.1.
double Amp(double Db) { return std::isnan(Db) || Db <= -200.0 ? 0.0 : std::pow(10.0, Db / 20.0); }
// For a -20 dB tone alone this is 0.1 * 0.1 / 2 = 0.005. The tone is halved because its level is a
// peak; the noise level is already RMS.
double MeanSquareOf(double ToneDb, double NoiseDb) {
    return Amp(ToneDb) * Amp(ToneDb) / 2.0 + Amp(NoiseDb) * Amp(NoiseDb);
}

class NoiseChain : public MeasurementChain, public testing::WithParamInterface<NoiseCase> {};

// The same two signals are measured in three ways, as levels, correlation and loudness, and each
// is compared with a value computed from the case's own numbers.
TEST_P(NoiseChain, MetersPhaseAndLoudnessSeeTheNoise) {
    const NoiseCase& C = GetParam();
    Noisy(0, C.Tone0, C.Noise0);
    Noisy(1, C.Tone1, C.Noise1, C.Phase1);
    Recall(STEREO_ANALOG);
    const double Ms0 = MeanSquareOf(C.Tone0, C.Noise0), Ms1 = MeanSquareOf(C.Tone1, C.Noise1);
    const MeterData_s* p = Meters();
    // Within 0.1 dB: the meter registers have 16 bits, coarse near -60 dBFS.
    EXPECT_NEAR(1000.0 * std::log10(Ms0), p->Average[0], 10);
    // A mean square takes 10 * log10 for dB, so 1000 gives hundredths: noise of -54 dB alone must
    // read about -5400. The tolerance of 10 is the 0.1 dB named above.
    EXPECT_NEAR(1000.0 * std::log10(Ms1), p->Average[1], 10);
    // The noise's peaks stand above the tone's.
    EXPECT_GT(p->Peak[0], 2000.0 * std::log10(Amp(C.Tone0) + Amp(C.Noise0)));

    // The returned word is not needed; the call collects fresh phase sums for the correlation read
    // below.
    PhaseWord();
    // A missing tone has NAN as its level, so the product is skipped and the expected correlation
    // becomes 0.
    double Tones = std::isnan(C.Tone0) || std::isnan(C.Tone1)
                       ? 0.0
                       : Amp(C.Tone0) * Amp(C.Tone1) / 2.0 * std::cos(C.Phase1 * M_PI / 180.0);
    // With tone and noise of 0.005 each on both sides this is 0.005 / 0.01 = 0.5. With -14 dB
    // noise on one side of an inverted pair it is -0.005 / sqrt(0.0448 * 0.005), about -0.33.
    EXPECT_NEAR(Tones / std::sqrt(Ms0 * Ms1), cFpgaPhase::GetInstance()->mPhCorr[0].calcCorr(), 0.01);

    // K-weighting lifts white noise above its RMS, by less than its 4 dB shelf.
    cLoudness* pLu = cLoudness::GetInstance();
    cFpgaLoudness* pFpga = cFpgaLoudness::GetInstance();
    pFpga->SetProgramWeights(pLu->mMeter2SpeakerType, pLu->mMeter2Cluster, pLu->mlSelectProgNo);
    pFpga->ResetReadPointer();
    Tick(10);
    ASSERT_FALSE(pFpga->ReadLoudnessAndPeakData());
    double Lufs = -0.691 + 10.0 * std::log10(pFpga->mllDspLoudSample / Sim::FPGA_LOUDNESS_FULL_SCALE);
    // It carries the same -0.691 offset as the measured value, so the difference between the two
    // is the gain of the weighting alone.
    double Unweighted = -0.691 + 10.0 * std::log10(Ms0 + Ms1);
    EXPECT_GT(Lufs, Unweighted) << C.pName;
    EXPECT_LT(Lufs, Unweighted + 4.0) << C.pName;
}

// Noise RMS equal to the RMS of a sine with peak 0.1, about -23.01 dB. Using -20 here would make
// the noise twice as strong as the tone.
const double HALF_POWER_OF_MINUS_20 = 20.0 * std::log10(0.1 / std::sqrt(2.0));  // noise as strong as the tone

INSTANTIATE_TEST_SUITE_P(
    Table, NoiseChain,
    testing::Values(NoiseCase{"NoiseFloorOfSilentChannels", NAN, -60.0, NAN, -54.0, 0.0},
                    NoiseCase{"NoiseHalvesTheCorrelation", -20.0, HALF_POWER_OF_MINUS_20, -20.0,
                              HALF_POWER_OF_MINUS_20, 0.0},
                    NoiseCase{"NoiseOnOneSideOfAnInvertedPair", -20.0, -14.0, -20.0, -200.0, 180.0},
                    NoiseCase{"QuietNoiseUnderLoudTones", -10.0, -50.0, -10.0, -50.0, 0.0}),
    [](const testing::TestParamInfo<NoiseCase>& Info) { return std::string(Info.param.pName); });

// Both meters take the same analog channel and so see the same noise samples, which makes them
// fully correlated. In NoiseChain the two inputs carry independent noise, which adds nothing to
// the correlation.
TEST_F(MeasurementChain, NoiseOnBothMetersOfOneInputIsCorrelated) {
    Noisy(0, NAN, -30.0);
    Recall(R"({"SystemClockSource": {"Type": "Internal"},
        "MeterSet": {"1": {"Source": {"Type": "Analog", "Channel": 1}, "Speaker": "Left"},
                     "2": {"Source": {"Type": "Analog", "Channel": 1}, "Speaker": "Right"}},
        "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": false}]})");
    PhaseWord();
    EXPECT_NEAR(1.0, cFpgaPhase::GetInstance()->mPhCorr[0].calcCorr(), 0.01);
}

// Board changes after start-up that take the card's lock away.
struct AoipCase {
    const char* pName;
    // Applied to the running board, after the lock has been seen once.
    std::function<void(Sim::FpgaChip&)> Change;
};

class AoipLock : public MeasurementChain, public testing::WithParamInterface<AoipCase> {};

// No Tick lies between the change and the second query, so InputIsLocked has to reflect the
// board's present state and not one kept from an earlier update.
TEST_P(AoipLock, FollowsCardStreamAndReset) {
    EXPECT_TRUE(cFpgaAoip::GetInstance()->InputIsLocked());
    GetParam().Change(*Fpga());
    EXPECT_FALSE(cFpgaAoip::GetInstance()->InputIsLocked());
}

// Only Present is cleared, so the level and the other settings of the channels stay as they were.
void StreamGone(Sim::FpgaChip& F) {
    for (int c = 0; c < Sim::FPGA_CHANNELS; c++) {
        Sim::InputSignal S = F.Input(Sim::FPGA_BANK_AOIP, c);
        S.Present = false;
        F.SetInput(Sim::FPGA_BANK_AOIP, c, S);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AoipLock,
    testing::Values(AoipCase{"StreamAbsent", StreamGone},
                    AoipCase{"NoCard", [](Sim::FpgaChip&) { Sim::Board::Instance().RemoveI2cChip(1, 0x3F); }},
                    AoipCase{"UnknownCardType",
                             [](Sim::FpgaChip&) {
                                 // The expander still answers, so this differs from the missing
                                 // card: only the level on input 11 changes, which makes the card
                                 // type unknown.
                                 Sim::Board::Instance().I2c<Sim::Sx1509Chip>(1, 0x3F)->SetInputLevel(11,
                                                                                                     true);
                             }},
                    AoipCase{"CardHeldInReset", [](Sim::FpgaChip&) { GetAoipEnable()->SetPin(PIN_LOW); }}),
    [](const testing::TestParamInfo<AoipCase>& Info) { return std::string(Info.param.pName); });

// The lock is up while the audio control register is written several times. It must not make the
// check after a write report a mismatch, and the writes must not disturb the lock.
TEST_F(MeasurementChain, LockBitLeavesTheAudioControlWritesVerified) {
    ASSERT_TRUE(cFpgaAoip::GetInstance()->InputIsLocked());
    std::string Out = Captured([&] {
        cFpgaCore::GetInstance()->Init();
        cFpgaMisc::GetInstance()->SetMonoClusterMode(true);
        cFpgaMisc::GetInstance()->ResyncBuffersAssert();
        cFpgaMisc::GetInstance()->ResyncBuffersRelease();
    });
    EXPECT_EQ(std::string::npos, Out.find("mismatch")) << Out;
    EXPECT_EQ(std::string::npos, Out.find("FPGA_ERROR")) << Out;
    // Of the bits in 0x51 only 0x40 may be left set after the sequence, which ends with the resync
    // released.
    EXPECT_EQ(0x40, Fpga()->Get(FpgaRegs::AudioControl) & 0x51);
    EXPECT_TRUE(cFpgaAoip::GetInstance()->InputIsLocked());
}

TEST_F(MeasurementChain, AudioOverIpRouteLocksAndPlays) {
    Sim::InputSignal S = Fpga()->Input(Sim::FPGA_BANK_AOIP, 0);
    S.LevelDb = -20.0;
    S.Silent = false;
    S.Present = true;
    // The settings read from channel 0 go to both channels, so left and right carry the same tone.
    for (int c = 0; c < 2; c++) Fpga()->SetInput(Sim::FPGA_BANK_AOIP, c, S);
    Recall(AOIP_PAIR);
    EXPECT_EQ(3, Fpga()->Get(FpgaRegs::ClockSelect));  // the card's clock
    EXPECT_TRUE(cMixChanSet::GetInstance()->MeterDataIsValid(0));
    EXPECT_EQ(Sim::FPGA_BANK_AOIP, Fpga()->MixerChannel(0).Bank);
    EXPECT_GT(Fpga()->MixerChannel(0).Coefficient, 0);
    EXPECT_NEAR(-2000, Meters()->Peak[0], 2);
    StreamGone(*Fpga());
    // Losing the stream must close the channel within three updates, the same time the SDI input
    // gets.
    Captured([&] { Tick(3); });
    EXPECT_FALSE(cMixChanSet::GetInstance()->MeterDataIsValid(0));
    EXPECT_EQ(0, Fpga()->MixerChannel(0).Coefficient);
}

}  // namespace
}  // namespace rackdtest
