// Unit status from the process monitor.
#include <Platform/UnitAssert.h>

#include "MainCzmq.h"

static teSystemStatus UnitStatus = SS_UNKNOWN;
static zsock_t* pSysStatSub = nullptr;
static zloop_t* pSysStatLoop = nullptr;

teSystemStatus* JsonParseSysStatVariable() { return &UnitStatus; }

teSystemStatus GetUnitStatus() { return UnitStatus; }

void JsonParseSysStatCreate(zloop_t* pLoop) {
    static const tsTopic StatusTopics[] = {{"SysStatus"}};
    pSysStatLoop = pLoop;
    pSysStatSub = ZmqCreateListener(pLoop, "ipc:///run/shm/zmq/HbStatus", LCT_CONNECT, SystemStatCallback, 1,
                                    StatusTopics, &UnitStatus);
    UNIT_ASSERT(nullptr != pSysStatSub);
}

void JsonParseSysStatDestroy() {
    if (pSysStatLoop != nullptr && pSysStatSub != nullptr) zloop_reader_end(pSysStatLoop, pSysStatSub);
    zsock_destroy(&pSysStatSub);
    pSysStatLoop = nullptr;
}
