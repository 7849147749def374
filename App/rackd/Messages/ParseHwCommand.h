/*
 * Create and destroy bound the listener's life; the loop runs the callback.
 */
#pragma once
// Hardware commands on "ipc:///run/shm/zmq/HwCmd".

#include <czmq.h>

void JsonParseHwCommandCreate(zloop_t* pLoop);
void JsonParseHwCommandDestroy();
int HwmCommandCallback(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
