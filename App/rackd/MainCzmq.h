#pragma once
// The daemon's event loop: its timers, sockets and listeners, and the unit
// status they follow.

#include <czmq.h>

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
// The live unit status from the status listener.
teSystemStatus GetUnitStatus();

// Unit-status listener on "ipc:///run/shm/zmq/HbStatus".
void JsonParseSysStatCreate(zloop_t* pLoop);
void JsonParseSysStatDestroy();
// The variable the status listener writes.
teSystemStatus* JsonParseSysStatVariable();

// Web/API server listener on port 9987.
void JsonParseWebCreate(zloop_t* pLoop, const char* pEth0Address);
void JsonParseWebDestroy();
int PreparseWebMessage(zloop_t* pLoop, zsock_t* pSocket, void* pArg);

// Versions publisher on "ipc:///run/shm/zmq/rackd".
void JsonPublishHwmStatCreate();
void JsonPublishHwmStatDestroy();
zsock_t* JsonPublishHwmStatSocket();

// Hardware commands on "ipc:///run/shm/zmq/HwCmd".
void JsonParseHwCommandCreate(zloop_t* pLoop);
void JsonParseHwCommandDestroy();
int HwmCommandCallback(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
