#include "MainCzmq.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

#include "Devices.h"
#include "ExternalGpio.h"
#include "FpgaMisc.h"
#include "HeartBeater.h"
#include "LedControl.h"
#include "NetworkUtils.h"

static zloop_t* pHwMonLoop = nullptr;
static cHeartBeater* pHeartBeater = nullptr;
static cDevices* pDevices = nullptr;
static cFpgaMisc* pFpgaMisc = nullptr;
static int OneSecTimer = -1;
static int SysUpdateTimer = -1;
static teSystemStatus LoopUnitStatus = SS_UNKNOWN;

static constexpr size_t MAX_LOOP_TIMERS = 10;

bool UnitIsOperational() { return LoopUnitStatus == SS_OK; }

int DoEverySecond(zloop_t*, int, void*) {
    LoopUnitStatus = GetUnitStatus();
    pHeartBeater->SendBeat();
    LcUpdateLedUnitState(LoopUnitStatus);
    pFpgaMisc->UpdateDieTemp();
    return 0;
}

int SysUpdateCallback(zloop_t*, int, void*) {
    pDevices->Update();
    return 0;
}

void InitCzmqLoop() {
    char Eth0Address[16];
    memset(Eth0Address, 0, sizeof(Eth0Address));
    // On failure the text stays empty; the endpoints are built from it anyway.
    GetLinkLocalAddressFromIoctl("eth0", Eth0Address);

    pHeartBeater = new cHeartBeater("HardwareManager");
    pHwMonLoop = zloop_new();
    UNIT_ASSERT(nullptr != pHwMonLoop);

    pDevices = cDevices::GetInstance();
    pFpgaMisc = cFpgaMisc::GetInstance();
    LoopUnitStatus = SS_UNKNOWN;

    JsonParseSysStatCreate(pHwMonLoop);
    JsonPublishHwmStatCreate();
    JsonParseHwCommandCreate(pHwMonLoop);
    JsonParseWebCreate(pHwMonLoop, Eth0Address);
    ExternalGpioEventsAssign(pHwMonLoop);

    OneSecTimer = zloop_timer(pHwMonLoop, 1000, 0, DoEverySecond, nullptr);
    UNIT_ASSERT(0 <= OneSecTimer);
    SysUpdateTimer = zloop_timer(pHwMonLoop, 10, 0, SysUpdateCallback, nullptr);
    UNIT_ASSERT(0 <= SysUpdateTimer);
    zloop_set_max_timers(pHwMonLoop, MAX_LOOP_TIMERS);
}

void RunCzmqLoop() {
    UNIT_ASSERT(nullptr != pHwMonLoop);
    zloop_start(pHwMonLoop);
}

void CleanupCzmqLoop() {
    pDevices->MuteAllOutputs();

    int Failed = 0;
    if (OneSecTimer >= 0) Failed |= zloop_timer_end(pHwMonLoop, OneSecTimer);
    if (SysUpdateTimer >= 0) Failed |= zloop_timer_end(pHwMonLoop, SysUpdateTimer);
    if (Failed != 0) printf("HWM ERR   : Unable to free one or more of the timers.\n");
    OneSecTimer = SysUpdateTimer = -1;

    // Every reader leaves the loop before the loop itself goes.
    JsonParseSysStatDestroy();
    JsonPublishHwmStatDestroy();
    JsonParseHwCommandDestroy();
    JsonParseWebDestroy();
    ExternalGpioEventsCleanup();

    zloop_destroy(&pHwMonLoop);

    delete pHeartBeater;
    pHeartBeater = nullptr;
}
