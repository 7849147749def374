#pragma once
// Web/API server listener on port 9987.

#include <czmq.h>

void JsonParseWebCreate(zloop_t* pLoop, const char* pEth0Address);
void JsonParseWebDestroy();
int PreparseWebMessage(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
