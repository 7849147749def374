// The mixer-channel state machine and the channel set.
#include <vector>

#include "Contracts/FpgaRegs.h"
#include "Devices.h"
#include "FpgaMatrix.h"
#include "FpgaMixer.h"
#include "MixChanSet.h"
#include "RackdTestSupport.h"

namespace rackdtest {
namespace {

// Tests route a channel, step time in 10 ms ticks and compare the state machine's state with the
// trim coefficient in the simulated FPGA. A coefficient of 0 means muted, so the state and its
// audible effect are checked separately.
class MixChannel : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        ASSERT_FALSE(InitDevices());
        pSet = cMixChanSet::GetInstance();
    }
    // Routes the channel, lets the channel learn it and unmutes it for the user.
    void RouteAndOpen(uint8_t Index, SysInputTypes_e Type, uint8_t Channel) {
        // The order matters: the channel looks up its input in UpdateInputChannel, so the matrix
        // must already hold the new route. Without the last step the user mute would keep the
        // channel closed.
        cFpgaMatrix::GetInstance()->Set(Index, Type, Channel);
        pSet->pMcs[Index]->UpdateInputChannel();
        pSet->SetUserMute(Index, false);
    }
    // With ChannelsOnly, the channels' own 10 ms step: the device set's
    // update would replace Dolby flags set by hand with what the FPGA detects.
    void Tick(int Count = 1) {
        // This hides the fixture's Tick, so RunToNormal uses whichever kind of step the test has
        // selected.
        if (!ChannelsOnly) return BoardFixture::Tick(Count);
        for (int i = 0; i < Count; i++) {
            Sim::Clock::AdvanceMs(10);
            pSet->UpdateStateMachines();
        }
    }
    // Must be set before the first Tick of a test that sets Dolby flags by hand.
    bool ChannelsOnly = false;
    // Ticks until the channel is in normal operation; the states it passed.
    std::vector<int> RunToNormal(uint8_t Index, int MaxTicks = 100) {
        // The list begins with the state found on entry and grows only when the state changes, so
        // it shows the path and not the time spent. The loop may end at MaxTicks, which is why
        // callers check the last entry.
        std::vector<int> States{pSet->pMcs[Index]->CurrentState};
        for (int i = 0; i < MaxTicks && pSet->pMcs[Index]->CurrentState != MCS_NORMAL_OPERATION; i++) {
            Tick();
            if (States.back() != pSet->pMcs[Index]->CurrentState)
                States.push_back(pSet->pMcs[Index]->CurrentState);
        }
        return States;
    }
    cMixChanSet* pSet = nullptr;
};

// The trim must stay 0 until the lock wait has passed, and the states must come in exactly this
// order, with none skipped.
TEST_F(MixChannel, AnalogChannelUnmutesAfterItsLockWait) {
    RouteAndOpen(3, SIT_ANALOG, 0);
    EXPECT_EQ(0, Fpga()->TrimCoefficient(3));
    const uint32_t Start = cTimer::GetCurrentTimeMs();
    std::vector<int> States = RunToNormal(3);
    const std::vector<int> Expected{
        MCS_MUTED,           MCS_WAITING_FOR_LOCK,   MCS_WAITING_FOR_SOLID_LOCK,  MCS_SOLID_LOCK_ACHIEVED,
        MCS_SET_UNMUTE,      MCS_WAITING_FOR_UNMUTE, MCS_SET_FPGA_BITSTREAM_MUTE, MCS_ENABLE_BITSTREAM_MUTE,
        MCS_NORMAL_OPERATION};
    EXPECT_EQ(Expected, States);
    // A lower bound only: unmuting sooner would mean that the lock wait was cut short.
    EXPECT_GE(cTimer::GetCurrentTimeMs() - Start, 110u);
    EXPECT_EQ(GAIN_UNITY, Fpga()->TrimCoefficient(3));
    EXPECT_TRUE(pSet->MeterDataIsValid(3));
    EXPECT_FALSE(pSet->MeterDataIsValid(4));
    // There are sixteen channels, so 16 is the first index out of range, and it must read as not
    // valid.
    EXPECT_FALSE(pSet->MeterDataIsValid(16));
}

TEST_F(MixChannel, TrimIsWrittenOnEnteringUnmute) {
    RouteAndOpen(2, SIT_ANALOG, 1);
    // The trim is set while the channel is still muted, so it may only be remembered. Writing it
    // at once would open the channel before its lock is confirmed.
    pSet->SetChannelTrim(2, -6.0f);
    // The coefficient is checked before each step, so an early write in any of the states passed
    // would be caught along with its state number.
    for (int i = 0; i < 100 && pSet->pMcs[2]->CurrentState != MCS_WAITING_FOR_UNMUTE; i++) {
        EXPECT_EQ(0, Fpga()->TrimCoefficient(2)) << "state " << int(pSet->pMcs[2]->CurrentState);
        Tick();
    }
    EXPECT_EQ(cFpgaMixer::ConvertDbToCoeff(-6.0), Fpga()->TrimCoefficient(2));
}

TEST_F(MixChannel, LostAesLockMutesAndRestartsTheLockWait) {
    // Channels count from 0 and a receiver carries two of them, so channel 2 is the first one of
    // receiver 1.
    RouteAndOpen(6, SIT_AES, 2);  // receiver 1
    Tick();
    ASSERT_EQ(MCS_NORMAL_OPERATION, RunToNormal(6).back());
    ASSERT_NE(0, Fpga()->TrimCoefficient(6));
    SetAesPairPresent(1, false);
    // One update reads the receiver, the next one acts on it.
    Tick(2);
    EXPECT_EQ(0, Fpga()->TrimCoefficient(6));
    EXPECT_TRUE(pSet->pMcs[6]->StateMute);
    Tick(5);
    // The channel doesn't stay in normal operation with a mute; it goes back to waiting, so the
    // returning signal has to pass the whole lock wait again.
    EXPECT_EQ(MCS_WAITING_FOR_LOCK, pSet->pMcs[6]->CurrentState);
    SetAesPairPresent(1, true);
    Tick();
    EXPECT_EQ(MCS_NORMAL_OPERATION, RunToNormal(6).back());
    EXPECT_EQ(GAIN_UNITY, Fpga()->TrimCoefficient(6));
}

TEST_F(MixChannel, AesChannelBeyondTheReceiversNeverLocks) {
    RouteAndOpen(1, SIT_AES, 9);
    // 300 ms is well beyond the time in which an analog channel opens, so still waiting here means
    // that no lock was ever seen.
    Tick(30);
    EXPECT_EQ(MCS_WAITING_FOR_LOCK, pSet->pMcs[1]->CurrentState);
    EXPECT_EQ(0, Fpga()->TrimCoefficient(1));
}

TEST_F(MixChannel, DolbyChannelIsHeldMutedAndUnmutedWhenPcmAgain) {
    ChannelsOnly = true;
    RouteAndOpen(4, SIT_ANALOG, 2);
    ASSERT_EQ(MCS_NORMAL_OPERATION, RunToNormal(4).back());
    // Bit n of the flags stands for channel index n.
    pSet->SetDolbyDetectStatus(1u << 4);
    Tick();
    EXPECT_EQ(MCS_WAITING_FOR_DOLBY_MUTE, pSet->pMcs[4]->CurrentState);
    // Normal operation doesn't imply sound: the Dolby channel gets there too, but with its state
    // mute set and a trim of 0.
    EXPECT_EQ(MCS_NORMAL_OPERATION, RunToNormal(4).back());
    EXPECT_TRUE(pSet->pMcs[4]->StateMute);
    EXPECT_EQ(0, Fpga()->TrimCoefficient(4));
    EXPECT_EQ(MCS_NORMAL_OPERATION, pSet->pMcs[4]->CurrentState);

    pSet->SetDolbyDetectStatus(0);
    Tick();
    // The return to PCM goes straight to the unmute without another lock wait, and the trim is
    // already written on entering that state.
    EXPECT_EQ(MCS_WAITING_FOR_UNMUTE, pSet->pMcs[4]->CurrentState);
    EXPECT_EQ(GAIN_UNITY, Fpga()->TrimCoefficient(4));
    EXPECT_EQ(MCS_NORMAL_OPERATION, RunToNormal(4).back());
}

// The flag is set before the channel is routed, so the machine must reach normal operation by a
// path without MCS_SET_UNMUTE. Passing that state would let the undecoded signal through for a
// moment.
TEST_F(MixChannel, DolbyFromTheStartSkipsTheUnmute) {
    ChannelsOnly = true;
    pSet->SetDolbyDetectStatus(1u << 9);
    RouteAndOpen(9, SIT_ANALOG, 0);
    std::vector<int> States = RunToNormal(9);
    EXPECT_EQ(MCS_NORMAL_OPERATION, States.back());
    for (int S : States) EXPECT_NE(MCS_SET_UNMUTE, S);
    EXPECT_EQ(0, Fpga()->TrimCoefficient(9));
}

TEST_F(MixChannel, UserMuteAndTrimWriteOnlyOnChange) {
    RouteAndOpen(5, SIT_ANALOG, 3);
    ASSERT_EQ(MCS_NORMAL_OPERATION, RunToNormal(5).back());
    pSet->SetUserMute(5, true);
    EXPECT_EQ(0, Fpga()->TrimCoefficient(5));
    pSet->SetUserMute(5, false);
    EXPECT_EQ(GAIN_UNITY, Fpga()->TrimCoefficient(5));
    pSet->SetChannelTrim(5, -12.0f);
    // The journal is emptied after the first write of -12 dB, so that any write counted below
    // comes from the repeated, unchanged value.
    Sim::Board::Instance().GetJournal().Clear();
    pSet->SetChannelTrim(5, -12.0f);
    EXPECT_EQ(0u, FpgaWrites(FpgaRegs::TrimMap));
    EXPECT_EQ(cFpgaMixer::ConvertDbToCoeff(-12.0), Fpga()->TrimCoefficient(5));
    // One bit for each of the sixteen channels, so this mutes all of them, including the one under
    // test.
    pSet->SetUserMutes(0xFFFF);
    EXPECT_EQ(0, Fpga()->TrimCoefficient(5));
}

// 16 is the first index past the end. Both calls must return after printing their message, without
// touching a channel.
TEST_F(MixChannel, IndexesOutOfRangeAreReportedAndIgnored) {
    ::testing::internal::CaptureStdout();
    pSet->SetChannelTrim(16, 0.0f);
    pSet->SetUserMute(20, false);
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, Out.find("HWM ERR   : Channel index 16 out of range in set channel trim."));
    EXPECT_NE(std::string::npos, Out.find("HWM ERR   : Channel index 20 out of range in set user mute."));
}

// Volume 255 is unity gain. The 200 set during the cut must not reach the FPGA at once, and the
// end of the cut must bring 200 and not the earlier 255.
TEST_F(MixChannel, VolumeWhileCutIsKeptForTheEndOfTheCut) {
    const uint8_t Vol = pSet->VolControlIndex;
    pSet->SetMasterVolumeBalance(Vol, 255);
    EXPECT_EQ(GAIN_UNITY, Fpga()->MasterGainLeft());
    pSet->CutVolume(true);
    EXPECT_EQ(0, Fpga()->MasterGainLeft());
    pSet->SetMasterVolumeBalance(Vol, 200);
    EXPECT_EQ(0, Fpga()->MasterGainLeft());
    pSet->CutVolume(false);
    EXPECT_EQ(cFpgaMixer::ConvertDbToCoeff(MasterVolumeToDb(200)), Fpga()->MasterGainLeft());
}

TEST_F(MixChannel, BalanceChangeIsAppliedByTheNextUpdate) {
    const uint8_t Bal = pSet->BalControlIndex;
    // Both amplifiers have the same address and are told apart only by their bus.
    auto AmpLeft = Chip<Sim::Sta323Chip>(1, 0x1A);
    auto AmpRight = Chip<Sim::Sta323Chip>(0, 0x1A);
    pSet->SetMasterVolumeBalance(Bal, BALANCE_CENTER);
    EXPECT_FALSE(pSet->UpdateSystemBalance);
    // The setter only raises the flag; the amplifiers are written by the next update, which also
    // clears it. Setting the center before raised no flag.
    pSet->SetMasterVolumeBalance(Bal, BALANCE_FULL_LEFT);
    EXPECT_TRUE(pSet->UpdateSystemBalance);
    Tick();
    EXPECT_FALSE(pSet->UpdateSystemBalance);
    // The chip named left takes the right side's attenuation.
    EXPECT_EQ(255, AmpLeft->Attenuation());
    EXPECT_EQ(0, AmpRight->Attenuation());
}

}  // namespace
}  // namespace rackdtest
