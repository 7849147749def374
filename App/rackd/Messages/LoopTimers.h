#ifndef LOOP_TIMERS_H
#define LOOP_TIMERS_H

// The daemon's periodic jobs all run from one 10 ms timer of its loop. CZMQ
// phases a timer by the moment it was made, so timers made apart wake the
// loop apart even when their periods match; on one tick, jobs that fall due
// together share a wake. A tick that comes late runs its jobs once: CZMQ
// would fire the ticks it missed back to back, and those are let go.

#include <czmq.h>

#include <cstddef>

constexpr size_t LOOP_TICK_MS = 10;

// A job run every PeriodMs (a multiple of LOOP_TICK_MS), first one period
// after it was added; Times 0 repeats it for ever. The handler gets the
// job's id; returning -1 ends the loop, as a CZMQ timer's would. Every job
// of the process belongs to the one loop the first was added to. Returns the
// id (0 or more), or -1 when the loop's timer cannot be made.
int LoopTimerAdd(zloop_t* pLoop, size_t PeriodMs, size_t Times, zloop_timer_fn* pHandler, void* pArg);

// Ends a job, also from inside a job. Returns 0, or -1 for no such job. When
// the last job ends, the loop's timer goes with it.
int LoopTimerEnd(zloop_t* pLoop, int JobId);

#endif
