// The daemon's periodic jobs on one tick of its loop: jobs made apart share
// the loop's wakes, a stalled loop runs its jobs once, jobs come and go from
// inside jobs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

#include "LoopTimers.h"

namespace {

struct Calls {
    int A = 0;
    int B = 0;
    int Slow = 0;
    int EndAfterA = 0;  // A ends the loop on this call (0: never)
    int StallOnA = 0;   // A sleeps 150 ms on this call
    std::vector<int> Order;
};

int JobA(zloop_t*, int, void* pArg) {
    Calls* pCalls = static_cast<Calls*>(pArg);
    pCalls->A++;
    pCalls->Order.push_back(1);
    if (pCalls->A == pCalls->StallOnA) usleep(150000);
    return pCalls->A == pCalls->EndAfterA ? -1 : 0;
}
int JobB(zloop_t*, int, void* pArg) {
    static_cast<Calls*>(pArg)->B++;
    static_cast<Calls*>(pArg)->Order.push_back(2);
    return 0;
}
int JobSlow(zloop_t*, int, void* pArg) {
    static_cast<Calls*>(pArg)->Slow++;
    return 0;
}
int EndLoop(zloop_t*, int, void*) { return -1; }

long SleepsOfThisThread() {
    struct rusage Usage;
    getrusage(RUSAGE_THREAD, &Usage);
    return Usage.ru_nvcsw;
}

TEST(LoopTimers, JobsMadeApartShareTheLoopsWakes) {
    zloop_t* pLoop = zloop_new();
    Calls C;
    C.EndAfterA = 30;
    const int A = LoopTimerAdd(pLoop, 10, 0, JobA, &C);
    usleep(4000);  // CZMQ would phase a timer made now 4 ms after A's
    const int B = LoopTimerAdd(pLoop, 10, 0, JobB, &C);
    usleep(3000);
    const int Slow = LoopTimerAdd(pLoop, 100, 0, JobSlow, &C);
    ASSERT_GE(A, 0);
    ASSERT_GE(B, 0);
    ASSERT_GE(Slow, 0);
    const long Before = SleepsOfThisThread();
    zloop_start(pLoop);
    const long Sleeps = SleepsOfThisThread() - Before;
    EXPECT_EQ(30, C.A);
    // A ended the loop on tick 30 before B's and the slow job's turn.
    EXPECT_EQ(29, C.B);
    EXPECT_EQ(2, C.Slow);
    // One wake a tick; timers of their own would wake the loop twice a tick.
    EXPECT_LE(Sleeps, 36) << "the loop slept " << Sleeps << " times for 30 ticks";
    // In the order they were added, on every tick.
    for (size_t i = 0; i + 1 < C.Order.size(); i += 2) {
        EXPECT_EQ(1, C.Order[i]);
        EXPECT_EQ(2, C.Order[i + 1]);
    }
    EXPECT_EQ(0, LoopTimerEnd(pLoop, A));
    EXPECT_EQ(0, LoopTimerEnd(pLoop, B));
    EXPECT_EQ(0, LoopTimerEnd(pLoop, Slow));
    zloop_destroy(&pLoop);
}

TEST(LoopTimers, AStalledLoopRunsItsJobsOnceAndGoesOn) {
    zloop_t* pLoop = zloop_new();
    Calls C;
    C.StallOnA = 3;
    const int A = LoopTimerAdd(pLoop, 10, 0, JobA, &C);
    ASSERT_GE(A, 0);
    // Wall time: 300 ms, of which 150 are the stall.
    ASSERT_GE(zloop_timer(pLoop, 300, 1, EndLoop, nullptr), 0);
    zloop_start(pLoop);
    // Made up, the 15 ticks of the stall would bring A to about 30 calls.
    EXPECT_GE(C.A, 5);
    EXPECT_LE(C.A, 22) << "the ticks missed in the stall were run";
    EXPECT_EQ(0, LoopTimerEnd(pLoop, A));
    zloop_destroy(&pLoop);
}

// A job that ends B, adds a job of its own once and ends the loop later.
struct Juggler {
    zloop_t* pLoop;
    int B;
    int Added = -1;
    int Ticks = 0;
    Calls* pCalls;
};
int JobJuggle(zloop_t* pLoop, int, void* pArg) {
    Juggler* pJ = static_cast<Juggler*>(pArg);
    pJ->Ticks++;
    if (pJ->Ticks == 2) {
        EXPECT_EQ(0, LoopTimerEnd(pLoop, pJ->B));
        EXPECT_EQ(-1, LoopTimerEnd(pLoop, pJ->B));
        pJ->Added = LoopTimerAdd(pLoop, 10, 2, JobA, pJ->pCalls);
    }
    return pJ->Ticks == 6 ? -1 : 0;
}

TEST(LoopTimers, JobsEndAndComeFromInsideJobs) {
    zloop_t* pLoop = zloop_new();
    Calls C;
    Juggler J{pLoop, -1, -1, 0, &C};
    ASSERT_GE(LoopTimerAdd(pLoop, 10, 0, JobJuggle, &J), 0);
    J.B = LoopTimerAdd(pLoop, 10, 0, JobB, &C);
    ASSERT_GE(J.B, 0);
    zloop_start(pLoop);
    EXPECT_EQ(6, J.Ticks);
    EXPECT_EQ(1, C.B) << "B ran after it was ended";
    // Added on tick 2, first run on tick 3, ended by itself after its 2 times.
    EXPECT_EQ(2, C.A);
    EXPECT_GE(J.Added, 0);
    EXPECT_EQ(-1, LoopTimerEnd(pLoop, J.Added));
    EXPECT_EQ(-1, LoopTimerEnd(pLoop, 12345));
    zloop_destroy(&pLoop);
}

}  // namespace
