#pragma once
// The daemon's event loop: its timers, sockets and listeners, and the unit
// status they follow.

#include <czmq.h>

#include "ExternalGpioEvents.h"
#include "ParseHwCommand.h"
#include "ParseSysStat.h"
#include "ParseWeb.h"
#include "PublishEncoder.h"
#include "PublishHwmStat.h"
#include "UnitState.h"
#include "ZmqUtils.h"

void InitCzmqLoop();
void RunCzmqLoop();
void CleanupCzmqLoop();
int DoEverySecond(zloop_t* pLoop, int TimerId, void* pArg);
int SysUpdateCallback(zloop_t* pLoop, int TimerId, void* pArg);
int LoudnessCallback(zloop_t* pLoop, int TimerId, void* pArg);
int PhaseCallback(zloop_t* pLoop, int TimerId, void* pArg);
// The once-a-second sample of the unit status is "Ok".
bool UnitIsOperational();
