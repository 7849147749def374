#pragma once
// The decoder manager's messages on port 5600 ("DolbyOutputValid",
// "DolbyZoomCluster") and the menu's "DolbyZoomPair" on port 5560.

#include <czmq.h>

void DolbyListenerCreate(zloop_t* pLoop, const char* pAddress);
void DolbyListenerDestroy();
int DolbyCallback(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
// One message of the decoder manager, by topic.
void ParseDolbyMessage(const char* pTopic, const char* pText);

#include "ParseDolbyZoom.h"
