/*
 * Pins down the arithmetic and state changes of cTimer by moving a virtual clock by exact amounts
 * between calls. The fixture starts the virtual clock at 5000 ms and switches it off again after
 * each test. A running timer has timed out once its elapsed time exceeds its timeout, not when the
 * two are equal. A stopped timer counts as timed out.
 */
#include <Sim/SimBoard.h>
#include <gtest/gtest.h>

#include "Timer.h"

namespace {

constexpr uint64_t kNsPerMs = 1000000;

// The timer runs on the virtual clock, so every elapsed time is exact.
class TimerOnVirtualClock : public testing::Test {
protected:
    void SetUp() override {
        Sim::Clock::UseVirtual(true);
        // A whole number of milliseconds, so that the two half-millisecond steps used below add up
        // to exactly one tick.
        Sim::Clock::SetNs(5000 * kNsPerMs);
    }
    void TearDown() override { Sim::Clock::UseVirtual(false); }
};

TEST_F(TimerOnVirtualClock, ClockReadsMilliseconds) {
    // One nanosecond short of the next millisecond: the reading is cut down, not rounded.
    Sim::Clock::SetNs(123456 * kNsPerMs + 999999);
    EXPECT_EQ(cTimer::GetCurrentTimeMs(), 123456u);
}

TEST_F(TimerOnVirtualClock, ZeroTimeoutExpiresOneMillisecondLater) {
    cTimer Timer(0);
    // The clock still reads 5000, so 0 ms have elapsed, which is not above 0; the second half step
    // makes it 1.
    Sim::Clock::Advance(kNsPerMs / 2);
    EXPECT_FALSE(Timer.HasTimedOut());
    Sim::Clock::Advance(kNsPerMs / 2);
    EXPECT_TRUE(Timer.HasTimedOut());
}

TEST_F(TimerOnVirtualClock, DefaultTimerIsStoppedAndTimedOut) {
    cTimer Timer;
    EXPECT_FALSE(Timer.TimerIsRunning);
    EXPECT_EQ(Timer.NumMs, 0u);
    EXPECT_TRUE(Timer.HasTimedOut());
    EXPECT_FALSE(Timer.Stop());
}

TEST_F(TimerOnVirtualClock, TimesOutAfterMoreThanItsTimeoutAndStops) {
    cTimer Timer(100);
    Sim::Clock::AdvanceMs(100);
    EXPECT_FALSE(Timer.HasTimedOut());
    EXPECT_TRUE(Timer.TimerIsRunning);
    Sim::Clock::AdvanceMs(1);
    EXPECT_TRUE(Timer.HasTimedOut());
    EXPECT_FALSE(Timer.TimerIsRunning);
    EXPECT_TRUE(Timer.HasTimedOut());  // keeps reporting until restarted
    EXPECT_FALSE(Timer.Stop());
    Timer.Restart();
    EXPECT_FALSE(Timer.HasTimedOut());
}

TEST_F(TimerOnVirtualClock, StartKeepsARunningTimerRestartDoesNot) {
    cTimer Kept(100);
    cTimer Moved(100);
    Sim::Clock::AdvanceMs(60);
    Kept.Start();
    Moved.Restart();
    Sim::Clock::AdvanceMs(50);
    // Start left the running timer's begin alone, giving 60 + 50 = 110; Restart moved the other
    // one to the 60 ms mark.
    EXPECT_EQ(Kept.GetElapsedMs(), 110u);
    EXPECT_EQ(Moved.GetElapsedMs(), 50u);
    EXPECT_TRUE(Kept.HasTimedOut());
    EXPECT_FALSE(Moved.HasTimedOut());
}

TEST_F(TimerOnVirtualClock, StartRunsAStoppedTimerFromNow) {
    cTimer Timer;
    Timer.SetTimeout(20);
    EXPECT_FALSE(Timer.TimerIsRunning);
    Sim::Clock::AdvanceMs(500);
    Timer.Start();
    Sim::Clock::AdvanceMs(20);
    EXPECT_FALSE(Timer.HasTimedOut());
    Sim::Clock::AdvanceMs(1);
    EXPECT_TRUE(Timer.HasTimedOut());
}

TEST_F(TimerOnVirtualClock, RestartWithNewTimeout) {
    cTimer Timer(10);
    Sim::Clock::AdvanceMs(30);
    Timer.Restart(50);
    EXPECT_EQ(Timer.NumMs, 50u);
    Sim::Clock::AdvanceMs(50);
    EXPECT_FALSE(Timer.HasTimedOut());
    Sim::Clock::AdvanceMs(1);
    EXPECT_TRUE(Timer.HasTimedOut());
}

TEST_F(TimerOnVirtualClock, StopReportsWhetherItHadTimedOut) {
    cTimer Early(100);
    cTimer Late(100);
    Sim::Clock::AdvanceMs(100);
    // Stop uses the same strict comparison: 100 is not above 100, but 101 is.
    EXPECT_FALSE(Early.Stop());
    Sim::Clock::AdvanceMs(1);
    EXPECT_TRUE(Late.Stop());
    EXPECT_FALSE(Late.TimerIsRunning);
    EXPECT_FALSE(Late.Stop());
}

TEST_F(TimerOnVirtualClock, ElapsedOfAStoppedTimerCountsFromTheStop) {
    cTimer Timer(1000);
    Sim::Clock::AdvanceMs(30);
    // Stopping moves the reference time to 5030 ms, so at 5037 the elapsed time is 7, not 37.
    Timer.Stop();
    Sim::Clock::AdvanceMs(7);
    EXPECT_EQ(Timer.GetElapsedMs(), 7u);
    Timer.ClearTimer();
    EXPECT_EQ(Timer.GetElapsedMs(), 0u);
    EXPECT_TRUE(Timer.HasTimedOut());
}

TEST_F(TimerOnVirtualClock, SetTimeoutClearsAndStops) {
    cTimer Timer(10);
    Sim::Clock::AdvanceMs(5);
    Timer.SetTimeout(300);
    EXPECT_FALSE(Timer.TimerIsRunning);
    EXPECT_EQ(Timer.NumMs, 300u);
    EXPECT_EQ(Timer.GetElapsedMs(), 0u);
    // True because the timer is stopped, although 0 of its 300 ms have elapsed.
    EXPECT_TRUE(Timer.HasTimedOut());
}

TEST_F(TimerOnVirtualClock, ElapsedTimeCrossesThe32BitWrap) {
    const uint64_t WrapMs = uint64_t(1) << 32;
    Sim::Clock::SetNs((WrapMs - 10) * kNsPerMs);
    EXPECT_EQ(cTimer::GetCurrentTimeMs(), 0xFFFFFFF6u);
    cTimer Timer(20);
    Sim::Clock::AdvanceMs(15);
    // The 32-bit reading has wrapped from 4294967286 to 5; the unsigned difference of the two is
    // still 15.
    EXPECT_EQ(cTimer::GetCurrentTimeMs(), 5u);
    EXPECT_EQ(Timer.GetElapsedMs(), 15u);
    Sim::Clock::AdvanceMs(5);
    EXPECT_FALSE(Timer.HasTimedOut());
    Sim::Clock::AdvanceMs(1);
    EXPECT_TRUE(Timer.HasTimedOut());
}

}  // namespace
