// The clocking and routing state machine against the simulated board.
#include <algorithm>
#include <string>
#include <vector>

#include "AmpInterface.h"
#include "AudioClock.h"
#include "Contracts/FpgaRegs.h"
#include "Devices.h"
#include "MixChanSet.h"
#include "RackdTestSupport.h"

namespace rackdtest {
namespace {

class Routing : public BoardFixture {
protected:
    // Brings the devices up but leaves the unit status unset, so a test can prepare clock and
    // routes before the state machine starts.
    void SetUp() override {
        BoardFixture::SetUp();
        ASSERT_FALSE(InitDevices());
        pClock = cAudioClock::GetInstance();
    }
    // Ticks until the state is reached (or the limit); the states passed.
    std::vector<int> RunUntil(teClockingRoutingState Target, int MaxTicks = 400) {
        // The first entry is the state at the call, and a state held for many ticks appears once.
        // States are sampled after a tick, so one entered and left within the same tick is
        // missing. If the target is already reached no tick runs at all, and if the limit comes
        // first the list simply ends elsewhere, so callers check its last entry.
        std::vector<int> States{pClock->ClockingRoutingState};
        for (int i = 0; i < MaxTicks && pClock->ClockingRoutingState != Target; i++) {
            Tick();
            if (States.back() != pClock->ClockingRoutingState) States.push_back(pClock->ClockingRoutingState);
        }
        return States;
    }
    // True only when both amplifiers, the converter and the AES outputs are all muted.
    bool OutputsMuted() {
        return Chip<Sim::Sta323Chip>(1, 0x1A)->Muted() && Chip<Sim::Sta323Chip>(0, 0x1A)->Muted() &&
               Chip<Sim::Pcm1690Chip>(0, 0x4C)->Muted() && Fpga()->AesOutputsMuted();
    }
    // Not the opposite of OutputsMuted: while some outputs are muted and others are not, both
    // return false.
    bool OutputsUnmuted() {
        return !Chip<Sim::Sta323Chip>(1, 0x1A)->Muted() && !Chip<Sim::Sta323Chip>(0, 0x1A)->Muted() &&
               !Chip<Sim::Pcm1690Chip>(0, 0x4C)->Muted() && !Fpga()->AesOutputsMuted();
    }
    cAudioClock* pClock = nullptr;
};

// The states seen from the first wait to normal operation, one entry per change. The SDI tests
// reuse its tail from CRS_WAITING_FOR_PLL_MUTE on, so a change here alters what they expect as
// well.
const std::vector<int> StartUpPath{CRS_WAIT_FOR_SYS_OK,
                                   CRS_REROUTE_DESIRED,
                                   CRS_WAITING_FOR_OP_MUTES,
                                   CRS_OP_MUTED,
                                   CRS_REROUTE_COMPLETE,
                                   CRS_WAITING_FOR_PLL_MUTE,
                                   CRS_WAITING_FOR_MCS_LOCK,
                                   CRS_MCS_LOCKED,
                                   CRS_SET_PLL,
                                   CRS_WAIT_FOR_PLL_LOCK,
                                   CRS_PLL_IS_LOCKED,
                                   CRS_RESYNC_DEVICES,
                                   CRS_WAITING_FOR_DEVICES,
                                   CRS_SYS_DEVICE_LOCKED,
                                   CRS_BEGIN_OUTPUT_UNMUTE,
                                   CRS_WAIT_FOR_OUTPUT_UNMUTE,
                                   CRS_NORMAL_OPERATION};

TEST_F(Routing, WithoutUnitStatusEverythingStaysMuted) {
    std::vector<int> States = RunUntil(CRS_NORMAL_OPERATION, 300);
    // The first tick leaves CRS_UNKNOWN, and the remaining ticks stay in the wait for the status,
    // which has no timeout.
    EXPECT_EQ((std::vector<int>{CRS_UNKNOWN, CRS_WAIT_FOR_SYS_OK}), States);
    EXPECT_TRUE(Chip<Sim::Sta323Chip>(1, 0x1A)->Muted());
    EXPECT_TRUE(Chip<Sim::Pcm1690Chip>(0, 0x4C)->Muted());
    EXPECT_EQ(0, Fpga()->MasterGainLeft());
}

TEST_F(Routing, StatusOkWalksTheWholePathAndUnmutes) {
    // Moves the machine from CRS_UNKNOWN to CRS_WAIT_FOR_SYS_OK, the first entry of the expected
    // path.
    Tick();
    SetUnitStatus(SS_OK);
    std::vector<int> States = RunUntil(CRS_NORMAL_OPERATION);
    EXPECT_EQ(StartUpPath, States);
    EXPECT_TRUE(OutputsUnmuted());
    EXPECT_EQ(7, Fpga()->Get(FpgaRegs::ClockSelect));
    // The buffers were held and released again: bit 0 ends clear.
    EXPECT_EQ(0, Fpga()->Get(FpgaRegs::AudioControl) & 0x01);
    EXPECT_FALSE(pClock->MatrixUpdateNeeded);
}

TEST_F(Routing, OutputsUnmuteOnlyAtBeginOutputUnmute) {
    SetUnitStatus(SS_OK);
    RunUntil(CRS_BEGIN_OUTPUT_UNMUTE);
    // Reaching the state is not enough: its action runs in the next tick, and until then the
    // outputs are still muted.
    EXPECT_TRUE(OutputsMuted());
    Tick();
    EXPECT_EQ(CRS_WAIT_FOR_OUTPUT_UNMUTE, pClock->ClockingRoutingState);
    EXPECT_TRUE(OutputsUnmuted());
}

struct StatusCase {
    const char* Name;
    int Status;
};

class StatusLeavesOk : public Routing, public ::testing::WithParamInterface<StatusCase> {};

// Losing the status takes one tick to act on, and its return leads through the whole reroute
// again. The outputs must be muted in the very tick in which OK comes back, before any routing is
// changed.
TEST_P(StatusLeavesOk, FallsBackAtOnceAndMutesWhenOkReturns) {
    SetUnitStatus(SS_OK);
    ASSERT_EQ(CRS_NORMAL_OPERATION, RunUntil(CRS_NORMAL_OPERATION).back());
    SetUnitStatus(GetParam().Status);
    Tick();
    EXPECT_EQ(CRS_WAIT_FOR_SYS_OK, pClock->ClockingRoutingState);
    SetUnitStatus(SS_OK);
    Tick();
    EXPECT_EQ(CRS_REROUTE_DESIRED, pClock->ClockingRoutingState);
    EXPECT_TRUE(OutputsMuted());
    EXPECT_EQ(CRS_NORMAL_OPERATION, RunUntil(CRS_NORMAL_OPERATION).back());
    EXPECT_TRUE(OutputsUnmuted());
}

INSTANTIATE_TEST_SUITE_P(Routing, StatusLeavesOk,
                         ::testing::Values(StatusCase{"Error", SS_ERR}, StatusCase{"Unknown", SS_UNKNOWN}),
                         [](const ::testing::TestParamInfo<StatusCase>& Info) {
                             return std::string(Info.param.Name);
                         });

TEST_F(Routing, SameClockSourceDoesNotRestartButARouteChangeDoes) {
    SetUnitStatus(SS_OK);
    ASSERT_EQ(CRS_NORMAL_OPERATION, RunUntil(CRS_NORMAL_OPERATION).back());
    // Internal clock and a muted channel 3 are what the machine already has, so neither request
    // counts as a change.
    pClock->SetAudioClock(SCT_INTERNAL, 0);
    cDevices::GetInstance()->SetDesiredRoute(3, SIT_MUTE, 0, OPA_NONE);
    Tick();
    EXPECT_EQ(CRS_NORMAL_OPERATION, pClock->ClockingRoutingState);

    // A different input type is a real change, and a single tick takes the machine as far as
    // waiting for the output mutes.
    cDevices::GetInstance()->SetDesiredRoute(3, SIT_ANALOG, 1, OPA_NONE);
    Tick();
    EXPECT_EQ(CRS_WAITING_FOR_OP_MUTES, pClock->ClockingRoutingState);
    EXPECT_EQ(CRS_NORMAL_OPERATION, RunUntil(CRS_NORMAL_OPERATION).back());
    // Routing has two levels: column 3 of bank 0 selects the source bank, stored as one less than
    // FBS_ANALOG, and column 3 of the analog bank selects input 1.
    EXPECT_EQ(FBS_ANALOG - 1, Fpga()->BankColumn(0, 3));
    EXPECT_EQ(1, Fpga()->BankColumn(FBS_ANALOG, 3));
}

TEST_F(Routing, OutputOnlyChangeReroutesWithoutTouchingTheClock) {
    SetUnitStatus(SS_OK);
    ASSERT_EQ(CRS_NORMAL_OPERATION, RunUntil(CRS_NORMAL_OPERATION).back());
    // Cleared here so that the zero counts at the end cover the output change and not the
    // start-up.
    Sim::Board::Instance().GetJournal().Clear();
    // The input stays muted and only the output assignment differs, which is what selects the
    // short path.
    cDevices::GetInstance()->SetDesiredRoute(0, SIT_MUTE, 0, OPA_LEFT);
    // Needed before RunUntil, which would return at once while the state is still
    // CRS_NORMAL_OPERATION.
    Tick();
    std::vector<int> States = RunUntil(CRS_NORMAL_OPERATION);
    // The meta check enters CRS_MUTE_FOR_OUTPUT_REROUTE and its action runs in the same step.
    EXPECT_EQ((std::vector<int>{CRS_WAIT_FOR_MUTE, CRS_REROUTE_OUTPUTS, CRS_BEGIN_OUTPUT_UNMUTE,
                                CRS_WAIT_FOR_OUTPUT_UNMUTE, CRS_NORMAL_OPERATION}),
              States);
    // The two lowest bits belong to channel 0, and left alone reads as 2.
    EXPECT_EQ(2u, Fpga()->OutputRouter() & 3u);
    EXPECT_EQ(0u, FpgaWrites(FpgaRegs::ClockSelect));
    EXPECT_EQ(0u, I2cWritesStartingWith(1, 0x4F, 0x02));
}

TEST_F(Routing, NormalOperationAsksEachLockOnceAndRewritesNothing) {
    SetUnitStatus(SS_OK);
    ASSERT_EQ(CRS_NORMAL_OPERATION, RunUntil(CRS_NORMAL_OPERATION).back());
    // Start-up traffic is dropped, so the counts below belong to exactly ten ticks.
    Sim::Board::Instance().GetJournal().Clear();
    Tick(10);
    EXPECT_EQ(CRS_NORMAL_OPERATION, pClock->ClockingRoutingState);
    // One status read of the internal clock generator and one lock read of
    // the multiplier per tick.
    EXPECT_EQ(10u, I2cRegisterReads(0, 0x71, 218));
    EXPECT_EQ(10u, I2cRegisterReads(1, 0x4F, 0x02));
    // The XLR mute decided on every tick is written only when it changes.
    EXPECT_EQ(0u, FpgaWrites(FpgaRegs::BsControl));
    EXPECT_FALSE(Fpga()->XlrMuted());
}

TEST_F(Routing, AesClockSourceLossFallsBackWithImmediateMute) {
    pClock->SetAudioClock(SCT_AES, 4);  // pair 2
    SetUnitStatus(SS_OK);
    ASSERT_EQ(CRS_NORMAL_OPERATION, RunUntil(CRS_NORMAL_OPERATION).back());
    // AES input 4 lies in pair 2 (4 / 2), and the same number must appear in the clock selection
    // and in the low bits of the AES control.
    EXPECT_EQ(2, Fpga()->Get(FpgaRegs::ClockSelect));
    EXPECT_EQ(2, Fpga()->Get(FpgaRegs::AesControl) & 0x03);
    // The ratio is a fixed-point number with 20 fraction bits, so 256u << 20 stands for a
    // multiplication by 256.
    EXPECT_EQ(256u << 20, Chip<Sim::Cs2kChip>(1, 0x4F)->Ratio(1));

    SetAesPairPresent(2, false);
    std::vector<int> States = RunUntil(CRS_WAITING_FOR_MCS_LOCK, 10);
    EXPECT_EQ(CRS_WAITING_FOR_MCS_LOCK, States.back());
    // Back to CRS_REROUTE_COMPLETE, whose action runs in the same step.
    ASSERT_GE(States.size(), 2u);
    // States[0] is still normal operation, so index 1 is the first state after the loss. The
    // fallback skips the output reroute states.
    EXPECT_EQ(CRS_WAITING_FOR_PLL_MUTE, States[1]);
    EXPECT_TRUE(OutputsMuted());
    // Without its source the machine keeps waiting and does not move to another clock.
    Tick(50);
    EXPECT_EQ(CRS_WAITING_FOR_MCS_LOCK, pClock->ClockingRoutingState);

    // The returning signal is enough to recover; no new clock request is made.
    SetAesPairPresent(2, true);
    EXPECT_EQ(CRS_NORMAL_OPERATION, RunUntil(CRS_NORMAL_OPERATION).back());
    EXPECT_TRUE(OutputsUnmuted());
}

TEST_F(Routing, MultiplierThatNeverLocksIsPowerCycledEverySecond) {
    SetUnitStatus(SS_OK);
    // Stopping at this state means the internal source has already locked, so only the multiplier
    // can hold the machine up.
    RunUntil(CRS_SET_PLL);
    Chip<Sim::Cs2kChip>(1, 0x4F)->SetCanLock(false);
    Sim::Board::Instance().GetJournal().Clear();
    std::vector<int> States = RunUntil(CRS_NORMAL_OPERATION, 250);
    EXPECT_NE(CRS_NORMAL_OPERATION, States.back());
    int Restarts = 0;
    // A restart shows as a direct change from waiting for the lock back to CRS_REROUTE_COMPLETE.
    // The limit of 250 ticks leaves room for two of them but not for a third.
    for (size_t i = 1; i < States.size(); i++)
        if (States[i - 1] == CRS_WAIT_FOR_PLL_LOCK && States[i] == CRS_REROUTE_COMPLETE) Restarts++;
    EXPECT_EQ(2, Restarts);
    // Each power cycle disables and enables the device (registers 3 and 5).
    EXPECT_EQ(4u, I2cWritesStartingWith(1, 0x4F, 0x03));
    Chip<Sim::Cs2kChip>(1, 0x4F)->SetCanLock(true);
    EXPECT_EQ(CRS_NORMAL_OPERATION, RunUntil(CRS_NORMAL_OPERATION).back());
}

TEST_F(Routing, MultiplierLockLossInNormalOperationMutesAtOnce) {
    SetUnitStatus(SS_OK);
    ASSERT_EQ(CRS_NORMAL_OPERATION, RunUntil(CRS_NORMAL_OPERATION).back());
    Chip<Sim::Cs2kChip>(1, 0x4F)->SetCanLock(false);
    // One tick must be enough both to notice the lost lock and to mute.
    Tick();
    EXPECT_EQ(CRS_WAITING_FOR_PLL_MUTE, pClock->ClockingRoutingState);
    EXPECT_TRUE(Chip<Sim::Sta323Chip>(0, 0x1A)->Muted());
    EXPECT_TRUE(Chip<Sim::Pcm1690Chip>(0, 0x4C)->Muted());
}

TEST_F(Routing, DevicesOutOfSyncHoldTheMachine) {
    SetUnitStatus(SS_OK);
    // Unlocked before the machine gets that far, so the clock path completes and just the device
    // check is left waiting.
    Chip<Sim::Sta323Chip>(0, 0x1A)->SetPllLocked(false);
    std::vector<int> States = RunUntil(CRS_NORMAL_OPERATION, 200);
    EXPECT_EQ(CRS_WAITING_FOR_DEVICES, States.back());
    Chip<Sim::Sta323Chip>(0, 0x1A)->SetPllLocked(true);
    EXPECT_EQ(CRS_NORMAL_OPERATION, RunUntil(CRS_NORMAL_OPERATION).back());
}

TEST_F(Routing, ChannelMutesStateGoesToOpMuted) {
    SetUnitStatus(SS_OK);
    RunUntil(CRS_OP_MUTED);
    // Set by hand, as the start-up path does not pass through this state.
    pClock->ClockingRoutingState = CRS_WAITING_FOR_CHANNEL_MUTES;
    Tick();
    EXPECT_EQ(CRS_OP_MUTED, pClock->ClockingRoutingState);
}

TEST_F(Routing, ChannelsLearnTheirInputsOnlyAtUnmute) {
    // Requested before the status turns OK, so the first start-up already carries the route.
    cDevices::GetInstance()->SetDesiredRoute(2, SIT_ANALOG, 0, OPA_BOTH);
    SetUnitStatus(SS_OK);
    RunUntil(CRS_BEGIN_OUTPUT_UNMUTE);
    // The route is in place by now, but the channel is told its input type only by the unmute step
    // that follows.
    EXPECT_EQ(SIT_UNKNOWN, cMixChanSet::GetInstance()->pMcs[2]->InputType);
    RunUntil(CRS_NORMAL_OPERATION);
    EXPECT_EQ(SIT_ANALOG, cMixChanSet::GetInstance()->pMcs[2]->InputType);
    // The channel becomes audible only after the user mute is lifted as well; the ticks then give
    // the change time to reach the mixer.
    cMixChanSet::GetInstance()->SetUserMute(2, false);
    Tick(20);
    EXPECT_TRUE(Fpga()->MixerChannel(2).Audible);
    // Both output bits are set for OPA_BOTH, which makes 3.
    EXPECT_EQ(3, Fpga()->MixerChannel(2).Output);
}

// The SDI A input's description on the simulated FPGA.
class SdiClock : public Routing {
protected:
    void SetUp() override {
        Routing::SetUp();
        // Chosen before the status turns OK, so the first start-up already locks to the SDI input.
        pClock->SetAudioClock(SCT_SDI_A, 0);
        SetUnitStatus(SS_OK);
        ASSERT_EQ(CRS_NORMAL_OPERATION, RunUntil(CRS_NORMAL_OPERATION).back());
        // The line rate counts all lines of a frame, including those outside the picture: 1125 *
        // 25 = 28125.
        ASSERT_EQ(1125.0 * 25.0, pClock->LastSdiLinesPerSecond);  // 1080 lines at 25 frames
    }
    // Wraps the fragment into a full board description and applies it to the running FPGA. Keys
    // that are not given keep their values, so a later "present" alone brings back the earlier
    // format and rate.
    void SdiA(const char* pText) {
        const std::string Description = std::string(R"({"inputs": {"sdi_a": )") + pText + "}}";
        Fpga()->UpdateFromJson(ParseJson(Description).get());
    }
    uint32_t Ratio() { return Chip<Sim::Cs2kChip>(1, 0x4F)->Ratio(1); }
};

TEST_F(SdiClock, NewLineRateReadsUnlockedForOneStepAndRelocksWithItsRatio) {
    // Kept for comparison, since the multiplier ratio depends on the line rate.
    const uint32_t Before = Ratio();
    SdiA(R"({"format": 1, "rate": 9})");  // 720 lines at 50 frames
    // The step that reads the new rate falls back and mutes at once, then
    // goes on as at start-up.
    Tick();
    EXPECT_TRUE(OutputsMuted());
    // The tick above has already brought the machine to this state, so RunUntil records the tail
    // of the start-up path from here on.
    const std::vector<int> Relock(std::find(StartUpPath.begin(), StartUpPath.end(), CRS_WAITING_FOR_PLL_MUTE),
                                  StartUpPath.end());
    EXPECT_EQ(Relock, RunUntil(CRS_NORMAL_OPERATION));
    // A 720-line frame has 750 lines in total, so the rate rises from 28125 to 37500 lines per
    // second.
    EXPECT_EQ(750.0 * 50.0, pClock->LastSdiLinesPerSecond);
    EXPECT_NE(Before, Ratio());
    EXPECT_TRUE(OutputsUnmuted());
    // The same rate again changes nothing.
    Tick(20);
    EXPECT_EQ(CRS_NORMAL_OPERATION, pClock->ClockingRoutingState);
}

TEST_F(SdiClock, LostSignalReadsLockedAndHoldsThePllUntilItReturns) {
    SdiA(R"({"present": false})");
    // The multiplier loses its reference; the source itself reads as locked,
    // and without a line rate the ratio cannot be set.
    std::vector<int> States = RunUntil(CRS_SET_PLL, 50);
    EXPECT_EQ(CRS_SET_PLL, States.back());
    // The machine must have passed through the fallback on its way, not merely ended in the right
    // state.
    EXPECT_NE(States.end(), std::find(States.begin(), States.end(), CRS_WAITING_FOR_PLL_MUTE));
    // Another 100 ticks show that this wait has no timeout.
    Tick(100);
    EXPECT_EQ(CRS_SET_PLL, pClock->ClockingRoutingState);
    EXPECT_TRUE(pClock->AudioClockSourceIsLocked());
    // With no signal the stored rate is 1.0, so the 28125 that comes back later counts as a new
    // rate.
    EXPECT_EQ(1.0, pClock->LastSdiLinesPerSecond);
    EXPECT_TRUE(OutputsMuted());

    SdiA(R"({"present": true})");
    States = RunUntil(CRS_NORMAL_OPERATION);
    EXPECT_EQ(CRS_NORMAL_OPERATION, States.back());
    // The returning rate differs from 1.0: one step without lock, then the relock.
    ASSERT_GE(States.size(), 2u);
    EXPECT_EQ(CRS_WAITING_FOR_PLL_MUTE, States[1]);
    EXPECT_EQ(1125.0 * 25.0, pClock->LastSdiLinesPerSecond);
    EXPECT_TRUE(OutputsUnmuted());
}

}  // namespace
}  // namespace rackdtest
