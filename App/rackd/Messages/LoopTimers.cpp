#include "LoopTimers.h"

#include <Platform/UnitAssert.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct tJob {
    int Id;
    size_t PeriodTicks;
    size_t TicksLeft;
    size_t TimesLeft;  // 0: for ever
    zloop_timer_fn* pHandler;
    void* pArg;
    bool Ended;
};

zloop_t* pTickLoop = nullptr;
int TickTimer = -1;
int NextJobId = 0;
int64_t NextTickMs = 0;  // the moment CZMQ fires the tick for next
bool InTick = false;
std::vector<tJob> Jobs;

void DropEndedJobs() {
    Jobs.erase(std::remove_if(Jobs.begin(), Jobs.end(), [](const tJob& Job) { return Job.Ended; }),
               Jobs.end());
    if (Jobs.empty() && TickTimer >= 0) {
        zloop_timer_end(pTickLoop, TickTimer);
        TickTimer = -1;
        pTickLoop = nullptr;
    }
}

int Tick(zloop_t* pLoop, int, void*) {
    // CZMQ fires a tick for every 10 ms since the timer was made, so after a
    // stall it fires the ticks it owes back to back; only the last does work.
    NextTickMs += LOOP_TICK_MS;
    if (zclock_mono() >= NextTickMs) return 0;
    InTick = true;
    int Result = 0;
    // Jobs added by a job wait for the next tick.
    const size_t Count = Jobs.size();
    for (size_t i = 0; i < Count && Result == 0; i++) {
        if (Jobs[i].Ended || --Jobs[i].TicksLeft > 0) continue;
        Jobs[i].TicksLeft = Jobs[i].PeriodTicks;
        if (Jobs[i].TimesLeft > 0 && --Jobs[i].TimesLeft == 0) Jobs[i].Ended = true;
        const tJob Job = Jobs[i];  // the handler may add jobs and move the list
        Result = Job.pHandler(pLoop, Job.Id, Job.pArg);
    }
    InTick = false;
    DropEndedJobs();
    return Result;
}

}  // namespace

int LoopTimerAdd(zloop_t* pLoop, size_t PeriodMs, size_t Times, zloop_timer_fn* pHandler, void* pArg) {
    UNIT_ASSERT(nullptr != pLoop);
    UNIT_ASSERT(nullptr != pHandler);
    UNIT_ASSERT(PeriodMs >= LOOP_TICK_MS && PeriodMs % LOOP_TICK_MS == 0);
    UNIT_ASSERT(pTickLoop == nullptr || pTickLoop == pLoop);
    if (TickTimer < 0) {
        TickTimer = zloop_timer(pLoop, LOOP_TICK_MS, 0, Tick, nullptr);
        if (TickTimer < 0) return -1;
        NextTickMs = zclock_mono() + LOOP_TICK_MS;
        pTickLoop = pLoop;
    }
    const size_t Ticks = PeriodMs / LOOP_TICK_MS;
    Jobs.push_back(tJob{NextJobId, Ticks, Ticks, Times, pHandler, pArg, false});
    return NextJobId++;
}

int LoopTimerEnd(zloop_t* pLoop, int JobId) {
    if (pLoop == nullptr || pLoop != pTickLoop) return -1;
    for (tJob& Job : Jobs) {
        if (Job.Id != JobId || Job.Ended) continue;
        Job.Ended = true;
        if (!InTick) DropEndedJobs();
        return 0;
    }
    return -1;
}
