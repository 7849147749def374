/*
 * Measures millisecond intervals on a monotonic clock from a start time, a limit and a running
 * flag. Restart and Start set the timer running, while HasTimedOut and Stop go through ClearTimer,
 * so asking for a timeout can itself stop the timer.
 */
#include "Timer.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>

cTimer::cTimer() : StartTimeMs(GetCurrentTimeMs()), NumMs(0), TimerIsRunning(false) {}

cTimer::cTimer(uint32_t InitNumMsToTimeout)
    : StartTimeMs(GetCurrentTimeMs()), NumMs(InitNumMsToTimeout), TimerIsRunning(true) {}

uint32_t cTimer::GetCurrentTimeMs() {
    struct timespec Now {};
    int Result = Platform::ClockGetMonotonic(&Now);
    UNIT_ASSERT(Result == 0);
    // Truncation to 32 bits is intended; elapsed times are unsigned differences.
    uint64_t Ms = static_cast<uint64_t>(Now.tv_sec) * 1000u + static_cast<uint64_t>(Now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(Ms);
}

void cTimer::Restart() {
    StartTimeMs = GetCurrentTimeMs();
    TimerIsRunning = true;
}

void cTimer::Restart(uint32_t newTimeout) {
    NumMs = newTimeout;
    Restart();
}

void cTimer::Start() {
    if (!TimerIsRunning) Restart();
}

// Unsigned subtraction survives the 32-bit wrap: a start of 0xFFFFFFF0 and a current time of 0x10
// give 0x20, which is 32 ms.
uint32_t cTimer::GetElapsedMs() { return GetCurrentTimeMs() - StartTimeMs; }

void cTimer::ClearTimer() {
    StartTimeMs = GetCurrentTimeMs();
    TimerIsRunning = false;
}

// Leaves the timer stopped, so a Start or Restart must follow before the new limit counts.
void cTimer::SetTimeout(uint32_t newTimeout) {
    ClearTimer();
    NumMs = newTimeout;
}

bool cTimer::HasTimedOut() {
    if (!TimerIsRunning) return true;
    if (GetElapsedMs() > NumMs) {
        // Elapsed time of a stopped timer counts from the moment it stopped.
        ClearTimer();
        return true;
    }
    return false;
}

bool cTimer::Stop() {
    if (!TimerIsRunning) return false;
    bool TimedOut = GetElapsedMs() > NumMs;
    ClearTimer();
    return TimedOut;
}
