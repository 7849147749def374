// Unit status from the process monitor.
#include "ParseSysStat.h"

#include <Platform/UnitAssert.h>

#include "Contracts/Wire.h"
#include "UnitState.h"

static zsock_t* pSysStatSub = nullptr;
static zloop_t* pSysStatLoop = nullptr;

// The listener below gets this same pointer as its argument, so callers see what it writes.
teSystemStatus* JsonParseSysStatVariable() { return UnitStatusVariable(); }

void JsonParseSysStatCreate(zloop_t* pLoop) {
    static const tsTopic StatusTopics[] = {{Wire::Messaging::SysStatusTopic}};
    pSysStatLoop = pLoop;
    pSysStatSub = ZmqCreateListener(pLoop, Wire::Messaging::MonitorStatusEndpoint, LCT_CONNECT,
                                    SystemStatCallback, 1, StatusTopics, UnitStatusVariable());
    UNIT_ASSERT(nullptr != pSysStatSub);
}

void JsonParseSysStatDestroy() {
    // Needs the loop the listener was created on, so the loop pointer is cleared only afterwards.
    ZmqDestroyListener(pSysStatLoop, &pSysStatSub);
    pSysStatLoop = nullptr;
}
