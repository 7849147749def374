#pragma once
// The decoder manager's loop: heartbeat, the 10 ms decoder step, the status
// publisher and the four readers.

#include <czmq.h>

void InitCzmqLoop();
void RunCzmqLoop();
void CleanupCzmqLoop();
bool GetUnitIsUp();

int DolbyCommandCallback(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
int PreParseFpMessage(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
int WebCallback(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
