// Level conversion, meter blanking, phase correlation and the phase ring.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FpgaMeters.h"
#include "FpgaPhase.h"
#include "PhaseCorr.h"

namespace {

// Raw is a linear register value with 32767 as 0 dB; the result is in hundredths of a dB.
struct LevelCase {
    uint16_t Raw;
    int16_t Hundredths;
};

class MeterLevels : public testing::TestWithParam<LevelCase> {};

// The cast drops the fraction instead of rounding: 3277 is -1999.92 hundredths and becomes -1999,
// while 3276 is -2000.19 and becomes -2000.
TEST_P(MeterLevels, HundredthsOfADbTruncatedTowardZero) {
    EXPECT_EQ(GetParam().Hundredths, cFpgaMeters::ConvertLevel(GetParam().Raw));
}

// Zero has no logarithm and gives the same -9030 as the smallest step, 1. Values above 32767 are
// not clipped: 65535 is about twice full scale and reads +602.
INSTANTIATE_TEST_SUITE_P(Table, MeterLevels,
                         testing::Values(LevelCase{32767, 0}, LevelCase{3277, -1999}, LevelCase{3276, -2000},
                                         LevelCase{16384, -602}, LevelCase{1, -9030}, LevelCase{0, -9030},
                                         LevelCase{65535, 602}));

// A sine at -20 dBFS peak reads -20 dB.
TEST(MeterLevels, MinusTwentyDbfsSineReadsMinusTwenty) {
    // 3276.7 rounds up to 3277, which converts to -1999, hence the tolerance of 1.
    uint16_t Raw = static_cast<uint16_t>(std::lround(32767.0 * std::pow(10.0, -20.0 / 20.0)));
    EXPECT_NEAR(-2000, cFpgaMeters::ConvertLevel(Raw), 1);
}

// Gives all sixteen meters the same peak and average, so that a test only has to set the channels
// it cares about.
MeterData_s Levels(int16_t Level, uint32_t Phase) {
    MeterData_s D{};
    for (int i = 0; i < 16; i++) D.Peak[i] = D.Average[i] = Level;
    D.PhaseIndicator = Phase;
    return D;
}

struct AdjustCase {
    const char* pName;
    // Average0 and Average1 are also used as the peaks. PhaseOut and the Shown values are what
    // must remain after the adjustment.
    int16_t Average0, Average1;
    bool Valid0, Valid1;
    uint32_t PhaseIn;
    uint32_t PhaseOut;
    int16_t Shown0, Shown1;
};

class MeterBlanking : public testing::TestWithParam<AdjustCase> {};

TEST_P(MeterBlanking, InvalidChannelsAndQuietPairs) {
    const AdjustCase& C = GetParam();
    // Meters 3 to 16 stay at -10 dB and valid, so phase bit 1, of meters 3 and 4, must survive
    // whatever happens to the first pair.
    MeterData_s D = Levels(-1000, C.PhaseIn);
    D.Average[0] = D.Peak[0] = C.Average0;
    D.Average[1] = D.Peak[1] = C.Average1;
    bool Valid[16];
    for (bool& v : Valid) v = true;
    Valid[0] = C.Valid0;
    Valid[1] = C.Valid1;
    cFpgaMeters::AdjustChannels(&D, Valid, 0);
    EXPECT_EQ(C.PhaseOut, D.PhaseIndicator);
    EXPECT_EQ(C.Shown0, D.Average[0]);
    EXPECT_EQ(C.Shown0, D.Peak[0]);
    EXPECT_EQ(C.Shown1, D.Average[1]);
}

// The limit is -50.00 dB and belongs to the allowed range: -5000 keeps the bit, -5001 clears it.
// One quiet channel is enough to clear the pair's bit. An invalid first channel clears it as well,
// whereas an invalid but loud partner loses only its own reading.
INSTANTIATE_TEST_SUITE_P(
    Table, MeterBlanking,
    testing::Values(AdjustCase{"BothLoud", -2000, -2000, true, true, 0x3, 0x3, -2000, -2000},
                    AdjustCase{"PartnerQuiet", -4000, -6000, true, true, 0x3, 0x2, -4000, -6000},
                    AdjustCase{"FirstQuiet", -5001, -1000, true, true, 0x1, 0x0, -5001, -1000},
                    AdjustCase{"AtLimit", -5000, -5000, true, true, 0x1, 0x1, -5000, -5000},
                    AdjustCase{"FirstInvalid", -2000, -2000, false, true, 0x1, 0x0, METER_NO_READING, -2000},
                    AdjustCase{"PartnerInvalidButLoud", -2000, -2000, true, false, 0x1, 0x1, -2000,
                               METER_NO_READING}),
    [](const testing::TestParamInfo<AdjustCase>& Info) { return std::string(Info.param.pName); });

TEST(MeterBlanking, DecoderMetersWithSignal) {
    MeterData_s D = Levels(-9000, 0);
    // Only the averages are raised and the peaks stay at -9000, so it is the average that decides
    // whether a meter has signal.
    D.Average[2] = -8999;
    D.Average[3] = -8999;
    bool Valid[16];
    for (bool& v : Valid) v = true;
    Valid[3] = false;
    // The last argument marks the decoder-fed meters, here 1 to 4. The result has a bit for those
    // that are valid and above -90.00 dB; a mask of 0 can therefore only give 0.
    uint32_t Mask = cFpgaMeters::AdjustChannels(&D, Valid, 0x000F);
    EXPECT_EQ(0x0004u, Mask);  // meter 1, 2 at -90.00 dB; 4 not valid; 5.. not decoder-fed
    EXPECT_EQ(0u, cFpgaMeters::AdjustChannels(&D, Valid, 0));
}

TEST(MeterBlanking, ZeroDataHasNoReadings) {
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(METER_NO_READING, cFpgaMeters::ZeroData.Peak[i]);
        EXPECT_EQ(METER_NO_READING, cFpgaMeters::ZeroData.Average[i]);
    }
    EXPECT_EQ(0u, cFpgaMeters::ZeroData.PhaseIndicator);
    // Two arrays of sixteen 16-bit values and one 32-bit word: 64 + 4 bytes, with no padding.
    EXPECT_EQ(68u, sizeof(MeterData_s));
}

// Four blocks of a pair: a sine on A and B = Gain x A.
double Correlation(double Gain, int Blocks) {
    cPhaseCorr Corr;
    for (int b = 0; b < Blocks; b++) {
        // With B = Gain x A the cross sum squared equals the product of the two energies, so the
        // correlation is exactly +1 or -1 by the sign of the gain. The energy changes a little
        // with each block.
        double aa = 1000.0 + b, ab = Gain * aa, bb = Gain * Gain * aa;
        Corr.add(aa, ab, bb);
    }
    return Corr.calcCorr();
}

// Fewer than four blocks give 0 even for an inverted pair. A gain of 0 leaves B without energy,
// and that must also give 0 instead of a division by zero.
TEST(PhaseCorrelation, InPhaseInvertedSilentAndTooFewBlocks) {
    EXPECT_DOUBLE_EQ(1.0, Correlation(0.5, 4));
    EXPECT_DOUBLE_EQ(-1.0, Correlation(-2.0, 4));
    EXPECT_DOUBLE_EQ(0.0, Correlation(-1.0, 3));
    EXPECT_DOUBLE_EQ(0.0, Correlation(0.0, 4));
}

TEST(PhaseCorrelation, KeepsOnlyTheLastFourBlocks) {
    cPhaseCorr Corr;
    for (int b = 0; b < 4; b++) Corr.add(100.0, 100.0, 100.0);
    for (int b = 0; b < 4; b++) Corr.add(100.0, -100.0, 100.0);
    EXPECT_DOUBLE_EQ(-1.0, Corr.calcCorr());
    Corr.add(100.0, 100.0, 100.0);
    // The window now holds three inverted blocks and one in phase: (-300 + 100) / 400 = -0.5.
    EXPECT_DOUBLE_EQ(-0.5, Corr.calcCorr());
    Corr.reset();
    EXPECT_DOUBLE_EQ(0.0, Corr.calcCorr());
}

TEST(PhaseCorrelation, LimitedToPlusMinusOne) {
    cPhaseCorr Corr;
    // A cross sum of 5 with energies of 1 can't come from a real pair; the quotient would be 5 and
    // is held at 1.
    for (int b = 0; b < 4; b++) Corr.add(1.0, 5.0, 1.0);
    EXPECT_DOUBLE_EQ(1.0, Corr.calcCorr());
}

struct StartCase {
    uint8_t Write;
    uint8_t Start;
};

class PhaseRingStart : public testing::TestWithParam<StartCase> {};

TEST_P(PhaseRingStart, NewestWholeBlock) {
    EXPECT_EQ(GetParam().Start, cFpgaPhase::FirstBlockStart(GetParam().Write));
}

// Starts are multiples of 24. A write index on the last entry of a block gives that block, as 47
// gives 24. Index 5 lies inside the first block, so the start wraps back to 96, and indexes past
// the end, 130 and 255, give 96 too.
INSTANTIATE_TEST_SUITE_P(Table, PhaseRingStart,
                         testing::Values(StartCase{50, 0}, StartCase{71, 48}, StartCase{130, 96},
                                         StartCase{119, 96}, StartCase{23, 0}, StartCase{47, 24},
                                         StartCase{5, 96}, StartCase{255, 96}));

}  // namespace
