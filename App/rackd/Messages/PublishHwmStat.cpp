// The daemon's own ipc publisher, which carries the versions message.
#include "PublishHwmStat.h"

#include <Platform/UnitAssert.h>

#include <cstdio>

#include "Contracts/Wire.h"
#include "RackdTypes.h"
#include "ZmqUtils.h"

static const char* const HWM_STAT_ENDPOINT = Wire::HardwareManager::VersionsEndpoint;
static zsock_t* pHwmPub = nullptr;
// Kept apart from the pointer, because the socket still exists after a failed bind.
static bool HwmPubBound = false;

void JsonPublishHwmStatCreate() {
    pHwmPub = ZmqCreatePublisher();
    UNIT_ASSERT(nullptr != pHwmPub);
    // zsock_bind returns a port number for tcp and 0 for other transports, so 0 is success here.
    HwmPubBound = zsock_bind(pHwmPub, "%s", HWM_STAT_ENDPOINT) >= 0;
    if (!HwmPubBound)
        printf("%s:%u JSNHWM ERR: Unable to open HwmStat socket (%s).\n", HWM_SOURCE, __LINE__,
               HWM_STAT_ENDPOINT);
}

void JsonPublishHwmStatDestroy() {
    zsock_destroy(&pHwmPub);
    HwmPubBound = false;
}

// The caller only borrows the socket and must accept null.
zsock_t* JsonPublishHwmStatSocket() { return HwmPubBound ? pHwmPub : nullptr; }
