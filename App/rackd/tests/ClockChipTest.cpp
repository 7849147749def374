// Clock generator, SDI clock regenerator and clock multiplier sequences.
#include <cmath>

#include "ClockGen.h"
#include "ClockReGen.h"
#include "ClockTables.h"
#include "Contracts/FpgaRegs.h"
#include "I2cBus.h"
#include "PllCs2k.h"
#include "RackdTestSupport.h"

namespace rackdtest {
namespace {

// The tests build their drivers as locals on the simulated board, so the busses are opened here,
// after the base fixture has set the board up.
class ClockChips : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        InitI2cBusses();
    }
    std::shared_ptr<Sim::Cs2kChip> Cs2k() { return Chip<Sim::Cs2kChip>(1, 0x4F); }
    // Counts transfers that begin at the first register of ratio set 1, which shows whether a
    // ratio was sent again or held back.
    size_t RatioWrites() { return I2cWritesStartingWith(1, 0x4F, CRSBA_1); }
};

// Ratio is the raw 12.20 fixed-point register value: 256u << 20 stands for a multiplication by
// 256, as in 12.288 MHz / 48 kHz.
struct RatioCase {
    teAudioClockFrameRate Rate;
    uint32_t Ratio;
};

class Cs2kAudioRatio : public ClockChips, public ::testing::WithParamInterface<RatioCase> {};

// The second call asks for the rate already set and must cause no further bus write, so the count
// stays at 1.
TEST_P(Cs2kAudioRatio, WritesRatioSetOneOnce) {
    cPllCs2k Pll(0x4F, I2C_BUS_1, "Cs2kPLL", Cs2KConfigRegs, CS2K_CONFIG_ROWS);
    Pll.UseAudioRefRatio(GetParam().Rate);
    EXPECT_EQ(GetParam().Ratio, Cs2k()->Ratio(1));
    Pll.UseAudioRefRatio(GetParam().Rate);
    EXPECT_EQ(1u, RatioWrites());
}

INSTANTIATE_TEST_SUITE_P(Clock, Cs2kAudioRatio,
                         ::testing::Values(RatioCase{ACFR_48_KHZ, 256u << 20},
                                           RatioCase{ACFR_INT_211, 64u << 20},
                                           RatioCase{ACFR_44_KHZ, 256u << 20}));

// Line rates of 100 and 1 are refused without touching the chip. The valid one gives 12.288e6 /
// 15734.27, about 780.97, and the cast drops what lies below the 20 fractional bits instead of
// rounding it.
TEST_F(ClockChips, VideoLineRateSetsTheTruncatedRatio) {
    cPllCs2k Pll(0x4F, I2C_BUS_1, "Cs2kPLL", Cs2KConfigRegs, CS2K_CONFIG_ROWS);
    EXPECT_TRUE(Pll.UseVideoRefRatio(100.0, 29.97));
    EXPECT_TRUE(Pll.UseVideoRefRatio(1.0, 29.97));
    EXPECT_EQ(0u, RatioWrites());
    EXPECT_FALSE(Pll.UseVideoRefRatio(15734.27, 29.97));
    EXPECT_EQ(static_cast<uint32_t>(12.288e6 / 15734.27 * 1048576.0), Cs2k()->Ratio(1));
}

// Out and In are frequencies in hertz, and Diagnostic is text the refusal has to print. Out / In
// is the ratio: 80e6 / 48000 is about 1667 and would fit the format, so that case is refused for
// its output frequency alone.
struct BoundaryCase {
    const char* Name;
    double Out;
    double In;
    const char* Diagnostic;
};

class Cs2kRejects : public ClockChips, public ::testing::WithParamInterface<BoundaryCase> {};

// A refusal returns true and leaves no trace: no write, ratio still 0, and LastInFrequency still
// 0.0, so the refused input is not remembered as the current one.
TEST_P(Cs2kRejects, ReportsAndWritesNothing) {
    cPllCs2k Pll(0x4F, I2C_BUS_1, "Cs2kPLL", Cs2KConfigRegs, CS2K_CONFIG_ROWS);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(Pll.CalculateUdRatioRegs(GetParam().Out, GetParam().In));
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, Out.find(GetParam().Diagnostic)) << Out;
    EXPECT_EQ(0u, RatioWrites());
    EXPECT_EQ(0.0, Pll.LastInFrequency);
    EXPECT_EQ(0u, Cs2k()->Ratio(1));
}

INSTANTIATE_TEST_SUITE_P(
    Clock, Cs2kRejects,
    ::testing::Values(BoundaryCase{"InputTooLow", 12.288e6, 40.0,
                                   "CLOCK ERR : CS2K Boundary Condition Failure:"},
                      BoundaryCase{"OutputTooHigh", 80e6, 48000.0, "Min Out: 6000000.000000"},
                      // 4096 does not fit the 12.20 format: it would wrap to 0.
                      BoundaryCase{"RatioOfExactly4096", 6.5536e6, 1600.0, "CLOCK ERR : CS2K Ratio Overflow"},
                      BoundaryCase{"RatioAbove4096", 12.288e6, 2000.0, "CLOCK ERR : CS2K Ratio Overflow"}),
    [](const ::testing::TestParamInfo<BoundaryCase>& Info) { return std::string(Info.param.Name); });

// The first call loses its one transfer and returns true. Asking for the same frequencies again
// must write them, which fails if the driver remembers a ratio before the chip has accepted it.
TEST_F(ClockChips, FailedRatioWriteIsReportedAndRetried) {
    cPllCs2k Pll(0x4F, I2C_BUS_1, "Cs2kPLL", Cs2KConfigRegs, CS2K_CONFIG_ROWS);
    Sim::Board::Instance().FailNextTransfers("/dev/i2c-1", 0x4F, 1, EIO);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(Pll.CalculateUdRatioRegs(12.288e6, 48000.0));
    EXPECT_NE(std::string::npos,
              ::testing::internal::GetCapturedStdout().find("CLOCK ERR : Writing to ratio to Cs2kPLL."));
    EXPECT_EQ(0u, Cs2k()->Ratio(1));
    EXPECT_FALSE(Pll.CalculateUdRatioRegs(12.288e6, 48000.0));
    EXPECT_EQ(256u << 20, Cs2k()->Ratio(1));
}

// Init has to leave both ratio sets written and the multiplier locked. Afterwards the clock output
// and the device are switched separately, and disabling the device ends the lock until it is
// enabled again.
TEST_F(ClockChips, MultiplierStartsWithFixedRatioAndLocksOnTheInternalClock) {
    // The FPGA selects the internal clock, which is always present.
    Fpga()->Set(FpgaRegs::ClockSelect, 7);
    cPllCs2k Pll(0x4F, I2C_BUS_1, "Cs2kPLL", Cs2KConfigRegs, CS2K_CONFIG_ROWS);
    EXPECT_FALSE(Pll.Init());
    EXPECT_EQ(FixedRatio, Cs2k()->Ratio(0));
    EXPECT_EQ(64u << 20, Cs2k()->Ratio(1));
    EXPECT_TRUE(Pll.IsLocked());
    Pll.DisableClockOutput();
    EXPECT_FALSE(Cs2k()->ClockOutputEnabled());
    Pll.EnableClockOutput();
    EXPECT_TRUE(Cs2k()->ClockOutputEnabled());
    Pll.DisableDevice();
    EXPECT_FALSE(Pll.IsLocked());
    Pll.EnableDevice();
    EXPECT_TRUE(Pll.IsLocked());
}

// The internal clock is selected here too, so the missing lock comes from the chip and not from a
// missing input.
TEST_F(ClockChips, MultiplierThatNeverLocksFailsAfterItsTimeout) {
    Fpga()->Set(FpgaRegs::ClockSelect, 7);
    Cs2k()->SetCanLock(false);
    cPllCs2k Pll(0x4F, I2C_BUS_1, "Cs2kPLL", Cs2KConfigRegs, CS2K_CONFIG_ROWS);
    const uint32_t Start = cTimer::GetCurrentTimeMs();
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(Pll.Init());
    EXPECT_NE(std::string::npos,
              ::testing::internal::GetCapturedStdout().find("CLOCK ERR : Cs2kPLL failed to lock."));
    // The unsigned difference stays right even if the millisecond counter wraps between the two
    // readings.
    EXPECT_GE(cTimer::GetCurrentTimeMs() - Start, LockTimeoutMs);
}

TEST_F(ClockChips, GeneratorWritesBothPagesResetsAndWaits) {
    cClockGen Gen(0x71, I2C_BUS_0, "ClockGen", ClockGenSi5338Regs, CLOCK_GEN_SI5338_ROWS);
    EXPECT_FALSE(Gen.Init());
    auto Si = Chip<Sim::Si5338Chip>(0, 0x71);
    EXPECT_EQ(1, Si->SoftResets());
    EXPECT_EQ(0x0B, Si->PageRegister(0, 28));
    EXPECT_EQ(0x08, Si->PageRegister(0, 6) & 0x1D);
    // A page-1 row landed on page 1 and not on page 0.
    for (int i = 0; i < CLOCK_GEN_SI5338_ROWS; i++) {
        const RwRegister_s& Row = ClockGenSi5338Regs[i];
        // Rows 254 to 348 are the ones checked against page 1. A row whose mask is not 0xFF sets
        // part of a byte and cannot be compared with Value directly, and register 255 selects the
        // page instead of belonging to one.
        if (i > 253 && i < 349 && Row.Mask == 0xFF && Row.Map != 255) {
            EXPECT_EQ(Row.Value, Si->PageRegister(1, Row.Map)) << "page 1 register " << int(Row.Map);
        }
    }
    EXPECT_TRUE(Gen.ClockIsStable());
}

// With bit 0 flipped in 1000 reads, the read-back keeps differing from what was written. Init must
// then give up before the soft reset, so that the chip is not restarted with a table that could
// not be verified.
TEST_F(ClockChips, GeneratorRowThatNeverReadsBackStopsTheStart) {
    cClockGen Gen(0x71, I2C_BUS_0, "ClockGen", ClockGenSi5338Regs, CLOCK_GEN_SI5338_ROWS);
    Sim::Board::Instance().CorruptNextReads("/dev/i2c-0", 0x71, 1000, 0x01);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(Gen.Init());
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, Out.find("SI5338_ERR: Unable to write ClockGen Regs."));
    EXPECT_NE(std::string::npos, Out.find("SI5338_ERR: Unable to initialize clock generator ClockGen."));
    EXPECT_EQ(0, Chip<Sim::Si5338Chip>(0, 0x71)->SoftResets());
}

// Generator chooses the chip and driver under test: true for the Si5338 and cClockGen, false for
// the Si5324 and cClockReGen.
struct StableCase {
    const char* Name;
    bool Generator;
    bool Stable;
};

class ClockStabilises : public ClockChips, public ::testing::WithParamInterface<StableCase> {};

TEST_P(ClockStabilises, OrFailsAfterThirtySeconds) {
    const StableCase& C = GetParam();
    // The chip's behaviour is set before Init runs, because Init itself does the waiting.
    if (C.Generator)
        Chip<Sim::Si5338Chip>(0, 0x71)->SetStable(C.Stable);
    else
        Chip<Sim::Si5324Chip>(0, 0x68)->SetStable(C.Stable);
    const uint32_t Start = cTimer::GetCurrentTimeMs();
    bool Failed;
    ::testing::internal::CaptureStdout();
    if (C.Generator) {
        cClockGen Gen(0x71, I2C_BUS_0, "ClockGen", ClockGenSi5338Regs, CLOCK_GEN_SI5338_ROWS);
        Failed = Gen.Init();
    } else {
        cClockReGen ReGen(0x68, I2C_BUS_0, "ClockReGen", sdi_config_hd, SDI_CONFIG_HD_ROWS);
        Failed = ReGen.Init();
    }
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(!C.Stable, Failed);
    if (!C.Stable) {
        // A clock that stays unstable uses up the entire timeout, while a stable one below must be
        // through in less than 100 ms.
        EXPECT_GE(cTimer::GetCurrentTimeMs() - Start, StabilizeTimeoutMs);
        EXPECT_NE(std::string::npos, Out.find("did not stabilize")) << Out;
    } else {
        EXPECT_LT(cTimer::GetCurrentTimeMs() - Start, 100u);
    }
}

INSTANTIATE_TEST_SUITE_P(Clock, ClockStabilises,
                         ::testing::Values(StableCase{"GeneratorStable", true, true},
                                           StableCase{"GeneratorNeverStable", true, false},
                                           StableCase{"RegeneratorStable", false, true},
                                           StableCase{"RegeneratorNeverStable", false, false}),
                         [](const ::testing::TestParamInfo<StableCase>& Info) {
                             return std::string(Info.param.Name);
                         });

// The order of the table matters: the calibration has to start after the other registers are in
// place, so its write must come last.
TEST_F(ClockChips, RegeneratorTableEndsWithTheCalibrationStart) {
    cClockReGen ReGen(0x68, I2C_BUS_0, "ClockReGen", sdi_config_hd, SDI_CONFIG_HD_ROWS);
    EXPECT_FALSE(ReGen.Init());
    auto Writes = Sim::Board::Instance().GetJournal().For("/dev/i2c-0", 0x68);
    const Sim::JournalEntry* pLast = nullptr;
    // A two-byte write is one register number and its value. The pointer refers into Writes, which
    // therefore has to outlive it.
    for (const auto& E : Writes)
        if (E.Kind == Sim::XferKind::I2cWrite && E.Tx.size() == 2) pLast = &E;
    ASSERT_NE(nullptr, pLast);
    EXPECT_EQ(136, pLast->Tx[0]);
    EXPECT_EQ(0x40, pLast->Tx[1]);
}

}  // namespace
}  // namespace rackdtest
