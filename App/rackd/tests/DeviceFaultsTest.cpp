// Chip drivers where a fault was mended: the resync bit, the amplifiers'
// mute after start-up and tone range, the ASRC mode change, the DAC, and
// diagnostics of faults that last.
#include "AesClient.h"
#include "AmpInterface.h"
#include "AmpTables.h"
#include "Asrc.h"
#include "ClockTables.h"
#include "Contracts/FpgaRegs.h"
#include "Dac.h"
#include "Devices.h"
#include "FpgaMisc.h"
#include "FpgaMixer.h"
#include "GpioExpA.h"
#include "I2cBus.h"
#include "I2cBusSwitch.h"
#include "PllCs2k.h"
#include "RackdTestSupport.h"
#include "Timer.h"

namespace rackdtest {
namespace {

using FpgaBits = BoardFixture;

// The three settings fill the upper four bits, giving 0xF0. Resync then has to turn that into 0xF1
// and back, so a write that replaces the register instead of changing bit 0 is noticed.
TEST_F(FpgaBits, ResyncChangesOnlyItsOwnBit) {
    cFpgaMisc* pMisc = cFpgaMisc::GetInstance();
    pMisc->SetMonoChannelMode(true, OPA_RIGHT);
    pMisc->PhaseReverse(true);
    pMisc->BoostGain(true);
    const uint8_t Before = Fpga()->Get(FpgaRegs::AudioControl);
    ASSERT_EQ(0xF0, Before);
    pMisc->ResyncBuffersAssert();
    EXPECT_EQ(Before | 0x01, Fpga()->Get(FpgaRegs::AudioControl));
    pMisc->ResyncBuffersRelease();
    EXPECT_EQ(Before, Fpga()->Get(FpgaRegs::AudioControl));
}

// The rows run in order on one register and build on each other: "channel both keeps" expects the
// 0x50 left by "channel right", since OPA_BOTH does not alter the chosen side. Moving a row
// changes what the next one should see.
TEST_F(FpgaBits, MonoModesTable) {
    struct Case {
        const char* Name;
        void (*Apply)(cFpgaMisc*);
        uint8_t Bits;  // bits 4 and 6 of register 0x08 afterwards
    } Cases[] = {
        {"channel left", [](cFpgaMisc* p) { p->SetMonoChannelMode(true, OPA_LEFT); }, 0x10},
        {"channel right", [](cFpgaMisc* p) { p->SetMonoChannelMode(true, OPA_RIGHT); }, 0x50},
        {"channel both keeps", [](cFpgaMisc* p) { p->SetMonoChannelMode(true, OPA_BOTH); }, 0x50},
        {"channel off", [](cFpgaMisc* p) { p->SetMonoChannelMode(false, OPA_LEFT); }, 0x00},
        {"cluster on", [](cFpgaMisc* p) { p->SetMonoClusterMode(true); }, 0x40},
        {"cluster off", [](cFpgaMisc* p) { p->SetMonoClusterMode(false); }, 0x00},
    };
    cFpgaMisc* pMisc = cFpgaMisc::GetInstance();
    for (const Case& C : Cases) {
        C.Apply(pMisc);
        // The mask 0x50 leaves out the bits that belong to other settings of the same register.
        EXPECT_EQ(C.Bits, Fpga()->Get(FpgaRegs::AudioControl) & 0x50) << C.Name;
    }
}

// Channel 9 is pair 9 / 2 = 4, while the field in AesControl holds 0 to 3. The call reports this,
// selects AES with pair 0 and still returns false, which means success.
TEST_F(FpgaBits, ClockSelectOfAnAesPairOutOfBoundsUsesPairZero) {
    cFpgaMisc* pMisc = cFpgaMisc::GetInstance();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(pMisc->WriteClockSelect(SCT_AES, 9));
    EXPECT_NE(std::string::npos,
              ::testing::internal::GetCapturedStdout().find("Aes clock select pair 4 is out of bounds"));
    EXPECT_EQ(2, Fpga()->Get(FpgaRegs::ClockSelect));
    EXPECT_EQ(0, Fpga()->Get(FpgaRegs::AesControl) & 0x03);
    EXPECT_FALSE(pMisc->WriteClockSelect(SCT_SDI_B, 0));
    EXPECT_EQ(4, Fpga()->Get(FpgaRegs::ClockSelect));
}

// The readings go from plausible to extreme. Raw 0x00 converts to -21, which is taken over but
// flagged as out of range; raw 0xFF converts to 229.84, which is refused, so the last value of -21
// stays.
TEST_F(FpgaBits, DieTemperatureConversionAndLimits) {
    cFpgaMisc* pMisc = cFpgaMisc::GetInstance();
    Fpga()->SetDieTemperature(40.0);
    pMisc->UpdateDieTemp();
    EXPECT_EQ(40, pMisc->DieTemp.Cur);
    EXPECT_EQ(40, pMisc->DieTemp.Min);
    EXPECT_EQ(40, pMisc->DieTemp.Max);
    EXPECT_FALSE(pMisc->DieTemp.OutOfRange);
    // The register is normally read-only in the simulation and has to be opened before raw bytes
    // can be placed in it.
    Fpga()->SetReadOnly(FpgaRegs::DieTemperature, false);
    Fpga()->Set(FpgaRegs::DieTemperature, 0x00);
    pMisc->UpdateDieTemp();
    EXPECT_EQ(-21, pMisc->DieTemp.Cur);
    EXPECT_TRUE(pMisc->DieTemp.OutOfRange);
    Fpga()->Set(FpgaRegs::DieTemperature, 0xFF);
    ::testing::internal::CaptureStdout();
    pMisc->UpdateDieTemp();
    EXPECT_NE(std::string::npos,
              ::testing::internal::GetCapturedStdout().find("Die temperature unreasonable: 229.84 (0xff)"));
    EXPECT_EQ(-21, pMisc->DieTemp.Cur);
}

// A failed read counts as no movement, so the caller sees 0 and not a jump. Five failures in a row
// give one report, and the first good read delivers its -3 steps and announces the recovery.
TEST_F(FpgaBits, EncoderReadFailureIsReportedOnceUntilItClears) {
    cFpgaMisc* pMisc = cFpgaMisc::GetInstance();
    Sim::Board::Instance().FailNextTransfers("/dev/spidev2.0", -1, 5, EIO);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 5; i++) EXPECT_EQ(0, pMisc->GetEncoderCountChange());
    Fpga()->AddEncoderSteps(-3);
    EXPECT_EQ(-3, pMisc->GetEncoderCountChange());
    const std::string Out = ::testing::internal::GetCapturedStdout();
    size_t Count = 0;
    // Searching on from At + 1 finds each later occurrence, so a repeated report raises the count.
    for (size_t At = Out.find("Unable to read encoder in FPGA."); At != std::string::npos;
         At = Out.find("Unable to read encoder in FPGA.", At + 1))
        Count++;
    EXPECT_EQ(1u, Count);
    EXPECT_NE(std::string::npos, Out.find("Encoder in FPGA readable again."));
}

// 0xA352 is the lowest version in the table that may play; 0xA351 is just below it, and 0x0000 is
// below it as well. A refused version must force the trim coefficient to 0, even though a trim of
// 0 dB is requested.
TEST_F(FpgaBits, OldFpgaKeepsEveryChannelSilent) {
    struct Case {
        uint16_t Version;
        bool Muted;
    } Cases[] = {{0xA352, false}, {0xA351, true}, {0xA400, false}, {0x0000, true}};
    for (const Case& C : Cases) {
        // The objects are deleted for each case so that the new version is met by fresh ones, not
        // judged by what an earlier case left behind.
        DeleteRackdObjects();
        Fpga()->SetReadOnly(FpgaRegs::Version, false);
        Fpga()->SetReadOnly(FpgaRegs::Version + 1, false);
        // The version is stored high byte first: 0xA352 puts 0xA3 in Version and 0x52 in the
        // register after it.
        Fpga()->Set(FpgaRegs::Version, static_cast<uint8_t>(C.Version >> 8));
        Fpga()->Set(FpgaRegs::Version + 1, static_cast<uint8_t>(C.Version));
        ::testing::internal::CaptureStdout();
        cFpgaMisc::GetInstance()->PrintVersion();
        const std::string Out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(C.Muted, Out.find("Unit outputs MUTED.") != std::string::npos) << std::hex << C.Version;
        cFpgaMixer::GetInstance()->WriteChannelTrim(0, 0.0f);
        EXPECT_EQ(C.Muted ? 0 : GAIN_UNITY, Fpga()->TrimCoefficient(0)) << std::hex << C.Version;
    }
}

class Amplifiers : public BoardFixture {
protected:
    // Input 10 of this expander tells the height of the unit: high means two rack units, low means
    // one. It is set before BringUpBuses so that the amplifier objects are created for the right
    // model.
    void StrapRackUnits(int Units) {
        auto D = Chip<Sim::Sx1509Chip>(2, 0x3E);
        D->SetInputLevel(10, Units == 2);
    }
};

// Init loads the chips but must leave both muted, so nothing is heard until a caller decides that
// the outputs may play. Both unit heights are run because each has its own device names and
// coefficient table.
TEST_F(Amplifiers, StayMutedFromInitUntilTheFirstUnmute) {
    for (int Units : {1, 2}) {
        DeleteRackdObjects();
        // The busses are closed as well, so that the second pass goes through the complete
        // bring-up with the new strap.
        CloseI2cBusses();
        StrapRackUnits(Units);
        BringUpBuses();
        cAmpInterface* pAmps = cAmpInterface::GetInstance();
        // Device names keep 15 characters.
        EXPECT_EQ(Units == 1 ? std::string("ClassDAmp1RuLef") : std::string("ClassDAmp2RuLef"),
                  pAmps->pAmp1->Name);
        pAmps->Init();
        auto Left = Chip<Sim::Sta323Chip>(1, 0x1A);
        auto Right = Chip<Sim::Sta323Chip>(0, 0x1A);
        EXPECT_TRUE(Left->Muted()) << Units << " RU";
        EXPECT_TRUE(Right->Muted()) << Units << " RU";
        // The register block and the coefficients are in the chips.
        const uint32_t* pCoeffs = Units == 1 ? ClassDAmpCoeffsTouch1Ru : ClassDAmpCoeffsTouch2Ru;
        // ASSERT stops at the first wrong coefficient instead of printing a line for each of them.
        for (int a = 0; a < AMP_NUM_COEFFS; a++) ASSERT_EQ(pCoeffs[a], Left->Coefficient(a)) << a;
        // Headphones out, no transition: the speakers play.
        pAmps->TransitionFinished();
        EXPECT_FALSE(Left->Muted());
        EXPECT_FALSE(Right->Muted());
    }
}

// Treble and Bass are requested settings, and Register is the byte expected for the chip, treble
// in its high half and bass in its low half.
struct ToneCase {
    int8_t Treble;
    int8_t Bass;
    uint8_t Register;
};

class ToneRegister : public ::testing::TestWithParam<ToneCase> {};

// Each half follows 7 + value / 2, held to 0 to 15. Treble 6 gives 7 + 3 = 0xA and bass -4 gives 7
// - 2 = 5, together 0xA5. Division rounds towards zero, so -1 and 1 both stay at 7. The extreme
// int8_t values check that clamping works without overflow.
TEST_P(ToneRegister, IsClampedToTheChipsRange) {
    EXPECT_EQ(GetParam().Register, cAmpSta323::ToneRegisterValue(GetParam().Treble, GetParam().Bass));
}

INSTANTIATE_TEST_SUITE_P(Amplifiers, ToneRegister,
                         ::testing::Values(ToneCase{6, -4, 0xA5}, ToneCase{0, 0, 0x77},
                                           ToneCase{16, -14, 0xF0}, ToneCase{17, -15, 0xF0},
                                           ToneCase{40, -40, 0xF0}, ToneCase{-40, 40, 0x0F},
                                           ToneCase{-1, 1, 0x77}, ToneCase{-128, 127, 0x0F}));

// Speakers are muted by a transition, by AlwaysMuted, or by headphones unless AlwaysOn is set. The
// XLR output is muted by headphones alone, again unless AlwaysOn is set, so a transition or
// AlwaysMuted leaves it playing.
TEST_F(Amplifiers, SpeakerDecisionTable) {
    BringUpBuses();
    cAmpInterface* pAmps = cAmpInterface::GetInstance();
    pAmps->Init();
    auto ExpA = Chip<Sim::Sx1509Chip>(0, 0x3E);
    auto Left = Chip<Sim::Sta323Chip>(1, 0x1A);
    struct Case {
        bool Headphones;
        bool AlwaysOn;
        bool AlwaysMuted;
        bool Transition;
        bool SpeakersMuted;
        bool XlrMuted;
    } Cases[] = {
        {true, false, false, false, true, true},    {true, true, false, false, false, false},
        {false, false, false, true, true, false},   {false, false, true, false, true, false},
        {false, false, false, false, false, false}, {true, false, true, false, true, true},
    };
    for (const Case& C : Cases) {
        ExpA->SetInputLevel(7, C.Headphones);
        // The driver works from the pin states read here; without this call Update would decide on
        // the old headphone level.
        cGpioExpA::GetInstance()->UpdateAllInputPins();
        pAmps->SetSpeakersAlwaysOn(C.AlwaysOn);
        pAmps->SetSpeakersAlwaysMuted(C.AlwaysMuted);
        if (C.Transition)
            pAmps->MuteForTransition();
        else
            pAmps->TransitionFinished();
        pAmps->Update();
        EXPECT_EQ(C.SpeakersMuted, Left->Muted())
            << C.Headphones << C.AlwaysOn << C.AlwaysMuted << C.Transition;
        EXPECT_EQ(C.XlrMuted, Fpga()->XlrMuted())
            << C.Headphones << C.AlwaysOn << C.AlwaysMuted << C.Transition;
    }
    // The two settings exclude each other, and the one set last wins: AlwaysMuted clears AlwaysOn.
    pAmps->SetSpeakersAlwaysOn(true);
    pAmps->SetSpeakersAlwaysMuted(true);
    EXPECT_FALSE(pAmps->AlwaysOn);
}

// The chips sit on different busses, so each is checked for itself. The tone byte 0xA5 is treble 6
// and bass -4, and the low-cut filter occupies the coefficients from index 40 on.
TEST_F(Amplifiers, LowCutAndToneReachBothChips) {
    BringUpBuses();
    cAmpInterface* pAmps = cAmpInterface::GetInstance();
    pAmps->Init();
    pAmps->SetLowCutOn(true);
    pAmps->SetTreble(6);
    pAmps->SetBass(-4);
    for (auto Amp : {Chip<Sim::Sta323Chip>(1, 0x1A), Chip<Sim::Sta323Chip>(0, 0x1A)}) {
        for (int i = 0; i < AMP_LOW_CUT_COEFFS; i++) EXPECT_EQ(CsLowCut200[i], Amp->Coefficient(40 + i));
        EXPECT_EQ(0xA5, Amp->Tone());
    }
    pAmps->SetLowCutOn(false);
    // Switching the low cut off loads another filter table in the same place; it does not clear
    // the coefficients.
    EXPECT_EQ(CsLowCut60[0], Chip<Sim::Sta323Chip>(0, 0x1A)->Coefficient(40));
}

using Converters = BoardFixture;

// Three calls with the same mode tell three situations apart: a failed change, its repetition,
// which must reach the chip, and a mode already in force, which must cause no bus traffic.
TEST_F(Converters, AsrcModeChangeThatFailsIsRetried) {
    BringUpBuses();
    cAsrc* pAsrc = cAsrc::GetInstance();
    auto Chip4128 = Chip<Sim::Ak4128Chip>(0, 0x12);
    Sim::Board::Instance().FailNextTransfers("/dev/i2c-0", 0x12, 3, EIO);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(pAsrc->SetBypassMode(true));
    EXPECT_NE(std::string::npos,
              ::testing::internal::GetCapturedStdout().find("ROUTE ERR : ASRC Mode change failed."));
    // The same mode again is carried out, not taken as done.
    Sim::Board::Instance().GetJournal().Clear();
    EXPECT_FALSE(pAsrc->SetBypassMode(true));
    EXPECT_NE(0u, Sim::Board::Instance().GetJournal().For("/dev/i2c-0", 0x12).size());
    EXPECT_TRUE(pAsrc->InBypassMode);
    EXPECT_TRUE(Chip4128->Bypass());
    EXPECT_EQ(0, Sim::Board::Instance().GpioLevel(32 + 21));
    // The same mode again touches nothing.
    Sim::Board::Instance().GetJournal().Clear();
    EXPECT_FALSE(pAsrc->SetBypassMode(true));
    EXPECT_EQ(0u, Sim::Board::Instance().GetJournal().For("/dev/i2c-0", 0x12).size());
    EXPECT_FALSE(pAsrc->SetBypassMode(false));
    EXPECT_FALSE(Chip4128->Bypass());
    EXPECT_EQ(1, Sim::Board::Instance().GpioLevel(32 + 21));
}

// Here the entire change fails, in both directions. Pin and InBypassMode still move together to
// the requested mode, so the opposite request differs from the recorded mode and is carried out
// instead of being skipped.
TEST_F(Converters, AsrcFailedModeChangeKeepsPinAndModeTogether) {
    BringUpBuses();
    cAsrc* pAsrc = cAsrc::GetInstance();
    auto Chip4128 = Chip<Sim::Ak4128Chip>(0, 0x12);
    const unsigned BypassGpio = 32 + 21;
    for (bool Bypass : {true, false}) {
        // Start from the other mode, then let every transfer of the change fail.
        ASSERT_FALSE(pAsrc->SetBypassMode(!Bypass));
        Sim::Board::Instance().FailNextTransfers("/dev/i2c-0", 0x12, 100, EIO);
        Captured([&] { EXPECT_TRUE(pAsrc->SetBypassMode(Bypass)); });
        // Removes what is left of the 100 failures, which would otherwise spoil the way back.
        Sim::Board::Instance().ClearFaults();
        EXPECT_EQ(Bypass, pAsrc->InBypassMode);
        EXPECT_EQ(Bypass ? 0 : 1, Sim::Board::Instance().GpioLevel(BypassGpio));
        // Going back is carried out: pin, chip and mode agree again.
        EXPECT_FALSE(pAsrc->SetBypassMode(!Bypass));
        EXPECT_EQ(!Bypass, pAsrc->InBypassMode);
        EXPECT_EQ(!Bypass, Chip4128->Bypass());
        EXPECT_EQ(Bypass ? 1 : 0, Sim::Board::Instance().GpioLevel(BypassGpio));
    }
}

// Reset has to see the chip report completion. The plain register chip put in its place never
// does, so Reset returns true, but not before at least 3000 ms of waiting.
TEST_F(Converters, DacResetWaitsForTheHandshake) {
    BringUpBuses();
    cDac Dac(0x4C, I2C_BUS_0, "HpXlrDac");
    EXPECT_FALSE(Dac.Reset());
    EXPECT_EQ(1, Chip<Sim::Pcm1690Chip>(0, 0x4C)->ResetCount());
    EXPECT_FALSE(Dac.Init());
    // A chip that never reports the reset done.
    Sim::Board::Instance().AddI2cChip(0, 0x4C, std::make_shared<Sim::RegisterFileChip>(128));
    const uint32_t Start = cTimer::GetCurrentTimeMs();
    EXPECT_TRUE(Dac.Reset());
    EXPECT_GE(cTimer::GetCurrentTimeMs() - Start, 3000u);
}

// At full right, register 0x48 drops to 0x80 while 0x49 and 0x4B stay at 0xFF, so balance lowers
// one side and leaves the other at full level.
TEST_F(Converters, DacBalanceAndUnmute) {
    BringUpBuses();
    cDac Dac(0x4C, I2C_BUS_0, "HpXlrDac");
    Dac.Reset();
    Dac.Init();
    auto Pcm = Chip<Sim::Pcm1690Chip>(0, 0x4C);
    Dac.SetBalance(BALANCE_CENTER);
    // 9 >> 1 is 4, and its complement in one byte is 0xFB. The cast is needed because ~ works on
    // int and would give a negative number.
    EXPECT_EQ(static_cast<uint8_t>(~(9 >> 1)), Pcm->Get(0x48));
    Dac.SetBalance(BALANCE_FULL_RIGHT);
    EXPECT_EQ(0xFF, Pcm->Get(0x49));
    EXPECT_EQ(0xFF, Pcm->Get(0x4B));
    EXPECT_EQ(static_cast<uint8_t>(~(255 >> 1)), Pcm->Get(0x48));
    Dac.Unmute();
    EXPECT_EQ(0xF0, Pcm->Get(0x44));
    EXPECT_FALSE(Pcm->Muted());
    Dac.Mute();
    EXPECT_TRUE(Pcm->Muted());
}

// A missing converter is fatal for the start: InitDevices returns true and names the part that did
// not answer.
TEST_F(Converters, BoardWithoutDacFailsDeviceInit) {
    Sim::Board::Instance().RemoveI2cChip(0, 0x4C);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(InitDevices());
    EXPECT_NE(std::string::npos,
              ::testing::internal::GetCapturedStdout().find("Unable to init DAC HpXlrDac"));
}

// One receiver stops answering while the status is updated 20 times. It must be reported once,
// count as unlocked, and leave the receiver of pair 0 unaffected.
TEST_F(Converters, DeadAesReceiverIsReportedWhenItFailsAndWhenItAnswers) {
    BringUpBuses();
    CreateAesReceivers();
    SetAesPairPresent(3, true);
    Sim::Board::Instance().FailNextTransfers("/dev/i2c-0", 0x17, 40, ENXIO);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 20; i++) UpdateAesStatus();
    EXPECT_FALSE(AesReceiverIsLocked(3));
    std::string Out = ::testing::internal::GetCapturedStdout();
    size_t Count = 0;
    // The line break in the search text keeps longer messages that begin the same way out of the
    // count.
    for (size_t At = Out.find("AES_ERROR : Reading AesRx3\n"); At != std::string::npos;
         At = Out.find("AES_ERROR : Reading AesRx3\n", At + 1))
        Count++;
    EXPECT_EQ(1u, Count);
    EXPECT_TRUE(AesReceiverIsLocked(0));
    CleanupAesReceivers();
}

// A group's termination is on pin 8 + group and is active low, so switching it off raises the pin.
// Group 7 does not exist; the request must leave pins 8, 10 and 11 as they were.
TEST_F(Converters, AesTerminationsFollowTheGroupBits) {
    BringUpBuses();
    cGpioExpA::GetInstance();
    auto ExpA = Chip<Sim::Sx1509Chip>(0, 0x3E);
    EXPECT_FALSE(ExpA->OutputLevel(8));
    SetAesTermOn(0, false);
    SetAesTermOn(2, false);
    EXPECT_TRUE(ExpA->OutputLevel(8));
    EXPECT_TRUE(ExpA->OutputLevel(10));
    SetAesTermOn(2, true);
    SetAesTermOn(7, false);
    EXPECT_FALSE(ExpA->OutputLevel(10));
    EXPECT_TRUE(ExpA->OutputLevel(8));
    EXPECT_FALSE(ExpA->OutputLevel(11));
}

}  // namespace
}  // namespace rackdtest

namespace rackdtest {
namespace {

using LastingFaults = BoardFixture;

// Ten failed writes give one report. The first write that succeeds must both mute the output and
// announce that the fault is over, once.
TEST_F(LastingFaults, XlrMuteWriteFailureIsReportedOnceAndWhenItEnds) {
    cFpgaMisc* pMisc = cFpgaMisc::GetInstance();
    Sim::Board::Instance().FailNextTransfers("/dev/spidev2.0", -1, 1000, EIO);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 10; i++) pMisc->MuteXlrOutput(false);
    Sim::Board::Instance().ClearFaults();
    pMisc->MuteXlrOutput(true);
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, CountOf(Out, "Unable to write FpgaBsXLROutputMute/FpgaBsXLROutputUnMute bit."));
    EXPECT_EQ(1u, CountOf(Out, "XLR mute bit written again."));
    EXPECT_TRUE(Fpga()->XlrMuted());
}

// While the lock register cannot be read, the multiplier counts as unlocked. The sixth read
// succeeds and shows the lock again without a new Init.
TEST_F(LastingFaults, MultiplierLockReadFailureIsReportedOnceAndWhenItEnds) {
    InitI2cBusses();
    cPllCs2k Pll(0x4F, I2C_BUS_1, "Cs2kPLL", Cs2KConfigRegs, CS2K_CONFIG_ROWS);
    // Selects the internal clock, which is always present, so that Init can reach a lock.
    Fpga()->Set(FpgaRegs::ClockSelect, 7);
    ASSERT_FALSE(Pll.Init());
    Sim::Board::Instance().FailNextTransfers("/dev/i2c-1", 0x4F, 5, EIO);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 5; i++) EXPECT_FALSE(Pll.IsLocked());
    // Five failed reads (ten counted errors) do not yet declare the chip dead.
    EXPECT_TRUE(Pll.IsLocked());
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, CountOf(Out, "CLOCK ERR : reading lock register of Cs2kPLL."));
    EXPECT_EQ(1u, CountOf(Out, "lock register of Cs2kPLL readable again."));
}

// A chip that stops answering for a while, twice: the operation is asked for
// many times during each fault and once after it.
template <class Op>
std::string TwoLastingFaults(const char* pBus, uint8_t Address, Op Run) {
    return Captured([&] {
        // The second round shows that a recovery makes the next fault reportable again; with one
        // round, a report that comes once per lifetime would pass too.
        for (int Fault = 0; Fault < 2; Fault++) {
            // Far more failures than 40 runs can use up, so the fault lasts until ClearFaults ends
            // it.
            Sim::Board::Instance().FailNextTransfers(pBus, Address, 1000000, EIO);
            for (int i = 0; i < 40; i++) Run();
            Sim::Board::Instance().ClearFaults();
            // A chip declared dead is probed again after a while.
            Sim::Clock::AdvanceMs(cI2cDevice::kReviveProbeMs + 1);
            // This run succeeds and closes the fault. It has to come after the probe interval,
            // because a chip declared dead is not addressed before then.
            Run();
        }
    });
}

// Pairs an operation, as a pointer to a member function, with the text its failure must print, so
// that one loop can cover the operations.
struct MultiplierOperation {
    void (cPllCs2k::*Run)();
    const char* pReport;
};

const MultiplierOperation kMultiplierOperations[] = {
    {&cPllCs2k::EnableDevice, "CLOCK ERR : Enable PLL failed."},
    {&cPllCs2k::DisableDevice, "CLOCK ERR : Disable PLL failed."},
    {&cPllCs2k::EnableClockOutput, "CLOCK ERR : Enable Clock output of Cs2kPLL."},
    {&cPllCs2k::DisableClockOutput, "CLOCK ERR : Disable Clock output of Cs2kPLL."},
};

// Each operation goes through two faults of 40 failed calls. Two reports and two recovery messages
// are expected, one of each per fault, not 80 reports.
TEST_F(LastingFaults, MultiplierOperationFailureIsReportedOncePerFault) {
    InitI2cBusses();
    cPllCs2k Pll(0x4F, I2C_BUS_1, "Cs2kPLL", Cs2KConfigRegs, CS2K_CONFIG_ROWS);
    Fpga()->Set(FpgaRegs::ClockSelect, 7);
    ASSERT_FALSE(Pll.Init());
    for (const MultiplierOperation& Op : kMultiplierOperations) {
        SCOPED_TRACE(Op.pReport);
        // Op.Run is resolved first and the pointer is then called on Pll, so the same multiplier
        // object serves each operation in turn.
        const std::string Out = TwoLastingFaults("/dev/i2c-1", 0x4F, [&] { (Pll.*Op.Run)(); });
        EXPECT_EQ(2u, CountOf(Out, Op.pReport)) << Out;
        EXPECT_EQ(2u, CountOf(Out, "Cs2kPLL (Addr 0x4f) answers again"));
    }
}

// The same pattern for the bus switch. InSync must be true at the end, showing that the last
// PerformSwitch reached the chip and that no failed state is left over.
TEST_F(LastingFaults, BusSwitchFailureIsReportedOncePerFault) {
    InitI2cBusses();
    cI2cBusSwitch Switch(0x77, I2C_BUS_0, "I2c Sdi1 Bus XP");
    const std::string Out = TwoLastingFaults("/dev/i2c-0", 0x77, [&] { Switch.PerformSwitch(); });
    EXPECT_EQ(2u, CountOf(Out, "I2C Error : Bus switch failed for I2c Sdi1 Bus XP.")) << Out;
    EXPECT_TRUE(Switch.InSync);
}

}  // namespace
}  // namespace rackdtest
