#pragma once
// Versions publisher on "ipc:///run/shm/zmq/rackd".

#include <czmq.h>

void JsonPublishHwmStatCreate();
void JsonPublishHwmStatDestroy();
zsock_t* JsonPublishHwmStatSocket();
