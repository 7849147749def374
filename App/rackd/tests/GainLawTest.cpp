// Gain laws of the mixer: dB to coefficient, master volume and its ramp,
// channel trims and delays, and the balance law.
#include <cmath>

#include "Balance.h"
#include "Contracts/FpgaRegs.h"
#include "FpgaMixer.h"
#include "RackdTestSupport.h"

namespace rackdtest {
namespace {

// Checks the mixer's gain law, in which 16384 stands for 0 dB, and the balance law. The
// conversions are called directly with tables; the MixerGain tests write volumes, trims and delays
// through cFpgaMixer and read the result back from the simulated FPGA. Tests that count or follow
// single writes clear the transfer journal just before the call they measure, since the setup
// writes to the same registers.
struct DbCase {
    double Db;
    uint16_t Coefficient;
};

class DbToCoeff : public ::testing::TestWithParam<DbCase> {};

TEST_P(DbToCoeff, FollowsTheGainLaw) {
    EXPECT_EQ(GetParam().Coefficient, cFpgaMixer::ConvertDbToCoeff(GetParam().Db));
}

// The coefficient is 16384 * 10^(dB / 20), rounded down, with dB capped at 12, so 12.5 also gives
// 65225. At -70 dB it is 5, from 5.18, and below that 0. At 6.0205999 dB the factor is just short
// of 2, hence 32767.
INSTANTIATE_TEST_SUITE_P(GainLaw, DbToCoeff,
                         ::testing::Values(DbCase{0.0, 16384}, DbCase{12.5, 65225}, DbCase{12.0, 65225},
                                           DbCase{-70.5, 0}, DbCase{-70.0, 5}, DbCase{-6.0205999, 8192},
                                           DbCase{6.0205999, 32767}, DbCase{-60.0, 16}));

using MixerGain = BoardFixture;

TEST_F(MixerGain, MasterVolumeEndsAtTheLawsCoefficient) {
    struct Case {
        uint8_t Volume;
        uint16_t Gain;
    } Cases[] = {
        {255, 16384}, {0, 0}, {128, cFpgaMixer::ConvertDbToCoeff(MasterVolumeToDb(128))}, {255, 16384}};
    cFpgaMixer* pMixer = cFpgaMixer::GetInstance();
    pMixer->Init();
    // The rows run in order on one mixer, so each change starts from the gain of the row before;
    // the last one climbs back to full.
    for (const Case& C : Cases) {
        pMixer->WriteMasterVolume(C.Volume, false);
        EXPECT_EQ(C.Gain, Fpga()->MasterGainLeft()) << "volume " << int(C.Volume);
        EXPECT_EQ(C.Gain, Fpga()->MasterGainRight()) << "volume " << int(C.Volume);
    }
    // Volume maps linearly to dB, from 0 at 255 down to -70 at 0, so 128 gives about -34.86.
    EXPECT_NEAR(-70.0 * 127.0 / 255.0, MasterVolumeToDb(128), 1e-4);
}

TEST_F(MixerGain, FullScaleToSilenceRampsInStepsOf25WithBothSidesEqual) {
    cFpgaMixer* pMixer = cFpgaMixer::GetInstance();
    pMixer->WriteMasterVolume(255, true);
    Sim::Board::Instance().GetJournal().Clear();
    pMixer->WriteMasterVolume(0, false);
    // 16384 / 25 is 655.36: after 655 full steps 9 is left, and a shorter last pass reaches 0.
    EXPECT_EQ(656u, FpgaWrites(FpgaRegs::MasterLeft));
    // Left and right carry the same gain on every pass, and never jump.
    int Previous = 16384;
    uint8_t Msb[4] = {0, 0, 0, 0};
    int Passes = 0;
    // Each pass writes the bytes of both gains to 0x6C through 0x6F. They are compared only at
    // 0x6F, when both pairs are complete; earlier in a pass one side is still a step behind.
    for (const Sim::JournalEntry& E : Sim::Board::Instance().GetJournal().For("/dev/spidev2.0")) {
        if (E.Tx.size() != 2 || E.Tx[0] < 0x6C || E.Tx[0] > 0x6F) continue;
        Msb[E.Tx[0] - 0x6C] = E.Tx[1];
        if (E.Tx[0] != 0x6F) continue;
        ASSERT_EQ(Msb[0], Msb[2]);
        ASSERT_EQ(Msb[1], Msb[3]);
        const int Gain = Msb[0] << 8 | Msb[1];
        EXPECT_LE(Previous - Gain, 25);
        EXPECT_GT(Previous - Gain, 0);
        Previous = Gain;
        Passes++;
    }
    EXPECT_EQ(656, Passes);
    EXPECT_EQ(0, Previous);
}

TEST_F(MixerGain, SameVolumeWritesNothingUnlessForced) {
    cFpgaMixer* pMixer = cFpgaMixer::GetInstance();
    pMixer->WriteMasterVolume(200, false);
    Sim::Board::Instance().GetJournal().Clear();
    pMixer->WriteMasterVolume(200, false);
    EXPECT_EQ(0u, FpgaWrites(FpgaRegs::MasterLeft));
    pMixer->WriteMasterVolume(200, true);
    EXPECT_EQ(1u, FpgaWrites(FpgaRegs::MasterLeft));
}

TEST_F(MixerGain, DimLowersTheMasterGainByItsDb) {
    cFpgaMixer* pMixer = cFpgaMixer::GetInstance();
    pMixer->WriteMasterVolume(255, true);
    // The dim level is only a field and the volume stays at 255, so the next write has to be
    // forced to bring it to the FPGA.
    pMixer->OutputTrimDb = -20;
    pMixer->WriteMasterVolume(255, true);
    EXPECT_EQ(cFpgaMixer::ConvertDbToCoeff(-20.0), Fpga()->MasterGainLeft());
}

TEST_F(MixerGain, TrimsBelowTheFloorAndVersionMuteWriteZero) {
    struct Case {
        float Db;
        bool VersionMute;
        uint16_t Coefficient;
    } Cases[] = {{-60.0f, false, 16},  {-60.5f, false, 0}, {-61.0f, false, 0},
                 {0.0f, false, 16384}, {0.0f, true, 0},    {6.0f, false, cFpgaMixer::ConvertDbToCoeff(6.0)}};
    cFpgaMixer* pMixer = cFpgaMixer::GetInstance();
    // Trims have a higher floor than the plain conversion: anything below -60 dB is written as 0.
    // VersionMute gives 0 even at 0 dB.
    for (const Case& C : Cases) {
        pMixer->VersionMute = C.VersionMute;
        pMixer->WriteChannelTrim(7, C.Db);
        EXPECT_EQ(C.Coefficient, Fpga()->TrimCoefficient(7)) << C.Db << " dB";
    }
    pMixer->VersionMute = false;
    // Channel 16 is out of range. Cut to four bits it would land on channel 0, whose trim must
    // stay 0.
    pMixer->WriteChannelTrim(16, 0.0f);
    EXPECT_EQ(0, Fpga()->TrimCoefficient(0));
}

TEST_F(MixerGain, DelaysAndTheSpeakerDelayLimit) {
    cFpgaMixer* pMixer = cFpgaMixer::GetInstance();
    pMixer->WriteChannelDelay(3, 42);
    pMixer->WriteSpeakerDelay(200);
    EXPECT_EQ(42, Fpga()->Delay(3));
    EXPECT_EQ(170, Fpga()->Delay(16));
    pMixer->WriteSpeakerDelay(120);
    EXPECT_EQ(120, Fpga()->Delay(16));
}

struct BalanceCase {
    uint8_t Balance;
    uint8_t Left;
    uint8_t Right;
};

class BalanceLaw : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(BalanceLaw, GivesEachSideItsAttenuation) {
    EXPECT_EQ(GetParam().Left, GetLeftBalanceDbx2FromLinearInt(GetParam().Balance));
    EXPECT_EQ(GetParam().Right, GetRightBalanceDbx2FromLinearInt(GetParam().Balance));
}

INSTANTIATE_TEST_SUITE_P(Balance, BalanceLaw,
                         ::testing::Values(BalanceCase{255, 255, 0}, BalanceCase{0, 0, 255},
                                           BalanceCase{127, 9, 9}));

TEST(BalanceLaw, AttenuationGrowsMonotonicallyAwayFromTheSide) {
    uint8_t Previous = 0;
    // The counter is an int because an unsigned eight-bit one could never fall below 0 and end the
    // loop. The last check makes the two sides mirror images: right at b equals left at 255 - b.
    for (int b = 255; b >= 0; b--) {
        const uint8_t Right = GetRightBalanceDbx2FromLinearInt(static_cast<uint8_t>(b));
        EXPECT_GE(Right, Previous) << b;
        Previous = Right;
        EXPECT_EQ(Right, GetLeftBalanceDbx2FromLinearInt(static_cast<uint8_t>(255 - b)));
    }
}

}  // namespace
}  // namespace rackdtest
