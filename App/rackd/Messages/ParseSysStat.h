#pragma once
// Unit-status listener on "ipc:///run/shm/zmq/HbStatus"; it writes the
// status that UnitState.h reads.

#include <czmq.h>

#include "ZmqUtils.h"

void JsonParseSysStatCreate(zloop_t* pLoop);
void JsonParseSysStatDestroy();
// The variable the status listener writes.
teSystemStatus* JsonParseSysStatVariable();
