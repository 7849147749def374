#pragma once
// "MuteStatus" from the menu application on port 5559: the user mutes.

#include <czmq.h>

void JsonParseMuteCreate(zloop_t* pLoop, const char* pAddress);
void JsonParseMuteDestroy();
int ParseDisplayControlMuteMessage(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
// The mutes of a "MuteStatus" text: how many of the 16 channels it sets
// (bit n of *pMutes = channel n+1 muted), or -1 after reporting bad input.
int ReadMuteArray(const char* pText, uint16_t* pMutes);
