#pragma once
// Reader of the menu's "DolbyZoomPair" (port 5560).

#include <czmq.h>

void JsonParseFpCreate(zloop_t* pInitLoop, const char* pAddress);
void JsonParseFpDestroy();
int PreParseFpMessage(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
// One "DolbyZoomPair" text; true when it was refused.
bool ParseDolbyZoomPair(const char* pText);
