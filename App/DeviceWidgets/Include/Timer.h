#pragma once
// A polled millisecond time-out on the monotonic clock. Owners start it and
// ask HasTimedOut on each pass of their loop; nothing fires on its own.

#include <cstdint>

class cTimer {
public:
    cTimer();
    explicit cTimer(uint32_t InitNumMsToTimeout);

    // Monotonic time in ms, kept in 32 bits (wraps after about 49.7 days).
    static uint32_t GetCurrentTimeMs();

    void Restart();
    void Restart(uint32_t newTimeout);
    // Starts a stopped timer; a running one keeps its start time.
    void Start();
    // Since the start time, also while stopped (then since the stop).
    uint32_t GetElapsedMs();
    void ClearTimer();
    // Clears the timer and sets the time-out; the timer stays stopped.
    void SetTimeout(uint32_t newTimeout);
    // True when stopped or when more than the time-out has elapsed; a
    // time-out stops the timer.
    bool HasTimedOut();
    // False when it was not running, else whether it had timed out.
    bool Stop();

    uint32_t StartTimeMs;
    uint32_t NumMs;
    bool TimerIsRunning;
};
