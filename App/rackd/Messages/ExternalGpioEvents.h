#pragma once
// Messages of the external GPIO: "GpiStatus" out, "GpoCommand" in, and their
// timers.

#include <czmq.h>

void ExternalGpioEventsAssign(zloop_t* pLoop);
void ExternalGpioEventsCleanup();
int ParseGpoCmds(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
int SendStatus(zloop_t* pLoop, int TimerId, void* pArg);
int ScanGpis(zloop_t* pLoop, int TimerId, void* pArg);
void SendGpiStatus();
