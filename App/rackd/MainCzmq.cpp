/*
 * Builds and runs the daemon's event loop, a zloop that calls the socket readers and timer
 * callbacks one at a time on the thread that runs it. InitCzmqLoop must come first, RunCzmqLoop
 * then blocks, and CleanupCzmqLoop takes everything down. Sockets that need eth0's address are
 * made during start-up or, if there is none yet, from a timer that polls for it. The callbacks
 * share the file's static pointers, which are set before the loop starts.
 */
#include "MainCzmq.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

#include "Devices.h"
#include "Encoder.h"
#include "ExternalGpio.h"
#include "Fans.h"
#include "FpgaDecoder.h"
#include "FpgaMisc.h"
#include "HeartBeater.h"
#include "JsonPubVersions.h"
#include "LedControl.h"
#include "LoopTimers.h"
#include "Loudness.h"
#include "NetworkUtils.h"
#include "ParseAudioOptions.h"
#include "ParseDolby.h"
#include "ParseFan.h"
#include "ParseLoudnessReq.h"
#include "ParseMute.h"
#include "ParseRef.h"
#include "ParseSpeaker.h"
#include "ParseVolume.h"
#include "Phase.h"
#include "PresetParser.h"
#include "PublishDolbyDetect.h"
#include "PublishLoudness.h"
#include "PublishMeters.h"
#include "PublishVitals.h"

static zloop_t* pHwMonLoop = nullptr;
static cHeartBeater* pHeartBeater = nullptr;
static cDevices* pDevices = nullptr;
static cFpgaMisc* pFpgaMisc = nullptr;
static int OneSecTimer = -1;
static int SysUpdateTimer = -1;
static int LuTimer = -1;
static int PhTimer = -1;
static cEncoder* pEncoder = nullptr;
static cLoudness* pLu = nullptr;
static cPhase* pPhase = nullptr;
static teSystemStatus LoopUnitStatus = SS_UNKNOWN;
static char Eth0Address[16];
static int AddressTimer = -1;

static constexpr size_t MAX_LOOP_TIMERS = 10;

// Reports the status taken at the last one-second tick, so it is false until the first tick and
// can lag by about a second.
bool UnitIsOperational() { return LoopUnitStatus == SS_OK; }

int DoEverySecond(zloop_t*, int, void*) {
    // Taken once and first, so the LED and the versions message of the same tick show the same
    // status.
    LoopUnitStatus = GetUnitStatus();
    cFpgaDecoder::GetInstance()->PublishStatus();
    pHeartBeater->SendBeat();
    LcUpdateLedUnitState(LoopUnitStatus);
    cJsonPubVersions::GetInstance()->Publish(LoopUnitStatus);
    FanUpdate();
    pFpgaMisc->UpdateDieTemp();
    PublishVitals();
    return 0;
}

// Runs every 10 ms on the loop's thread; a slow update here delays the socket readers and the
// other timers. Returning 0 keeps the loop going, where -1 would end it.
int SysUpdateCallback(zloop_t*, int, void*) {
    pDevices->Update();
    pEncoder->Update();
    return 0;
}

int LoudnessCallback(zloop_t*, int, void*) {
    if (pLu != nullptr) pLu->UpdateLoudness();
    return 0;
}

int PhaseCallback(zloop_t*, int, void*) {
    if (pPhase != nullptr) pPhase->UpdatePhase();
    return 0;
}

// The sockets on eth0's address: publishers bound to it, listeners connected
// to the parties there.
static void CreateTcpSockets() {
    // Needs the loop, the devices and the address to be set already. It runs once: either from
    // InitCzmqLoop or from the waiting timer, which ends itself first.
    JsonPublishMetersInit(Eth0Address, pHwMonLoop, pDevices);
    JsonParseMuteCreate(pHwMonLoop, Eth0Address);
    JsonParseAudioOptionsCreate(pHwMonLoop, Eth0Address);
    JsonParseWebCreate(pHwMonLoop, Eth0Address);
    EncoderPublishCreateSocket(Eth0Address);
    JsonParseFpSpeakerCreate(pHwMonLoop, Eth0Address);
    ParseRefCreate(pHwMonLoop, Eth0Address);
    DolbyListenerCreate(pHwMonLoop, Eth0Address);
    DolbyDetectPublisherCreate(Eth0Address);
    VitalPublishCreate(Eth0Address);
    JsonParseFpCreate(pHwMonLoop, Eth0Address);
    ParseFanCreate(pHwMonLoop, Eth0Address);
}

// A daemon started before eth0 has its address makes its TCP sockets once
// the address is there.
static int WaitForEth0Address(zloop_t* pLoop, int TimerId, void*) {
    // True means there is still no address, so the timer stays and tries again a second later.
    if (GetLinkLocalAddressQuietly("eth0", Eth0Address)) return 0;
    LoopTimerEnd(pLoop, TimerId);
    // Marks the timer as gone, so that CleanupCzmqLoop does not end it a second time.
    AddressTimer = -1;
    printf("HWM ERR   : eth0 has its address %s now; its TCP sockets are made.\n", Eth0Address);
    CreateTcpSockets();
    return 0;
}

void InitCzmqLoop() {
    memset(Eth0Address, 0, sizeof(Eth0Address));
    // True when eth0 has no address; that result decides below whether the TCP sockets are made
    // now or later.
    const bool NoAddress = GetLinkLocalAddressFromIoctl("eth0", Eth0Address);

    pHeartBeater = new cHeartBeater("HardwareManager");
    pHwMonLoop = zloop_new();
    UNIT_ASSERT(nullptr != pHwMonLoop);

    pDevices = cDevices::GetInstance();
    pEncoder = cEncoder::GetInstance();
    pFpgaMisc = cFpgaMisc::GetInstance();
    pLu = cLoudness::GetInstance();
    UNIT_ASSERT(nullptr != pLu);
    pPhase = cPhase::GetInstance();
    UNIT_ASSERT(nullptr != pPhase);
    LoopUnitStatus = SS_UNKNOWN;

    DolbyCommandPublisherCreate();
    JsonPublishLoudnessInit(Eth0Address, pHwMonLoop, pDevices);
    JsonParseSysStatCreate(pHwMonLoop);
    JsonPublishHwmStatCreate();
    // The versions publisher borrows this socket and does not own it; CleanupCzmqLoop takes it
    // back before the socket is destroyed.
    if (JsonPublishHwmStatSocket() != nullptr)
        cJsonPubVersions::GetInstance()->SetSocketIpc(JsonPublishHwmStatSocket());
    JsonParseHwCommandCreate(pHwMonLoop);
    VolumeCreateSocket(pHwMonLoop);
    ExternalGpioEventsAssign(pHwMonLoop);
    if (NoAddress) {
        printf("HWM ERR   : eth0 has no address yet; its TCP sockets wait for it.\n");
        AddressTimer = LoopTimerAdd(pHwMonLoop, 1000, 0, WaitForEth0Address, nullptr);
        UNIT_ASSERT(0 <= AddressTimer);
    } else {
        CreateTcpSockets();
    }
    ParsePresetInit();
    ParseLoudnessReqInit();

    // The periodic timers are added after the objects their callbacks use have been fetched, and
    // nothing fires before RunCzmqLoop starts the loop.
    OneSecTimer = LoopTimerAdd(pHwMonLoop, 1000, 0, DoEverySecond, nullptr);
    UNIT_ASSERT(0 <= OneSecTimer);
    SysUpdateTimer = LoopTimerAdd(pHwMonLoop, 10, 0, SysUpdateCallback, nullptr);
    UNIT_ASSERT(0 <= SysUpdateTimer);
    LuTimer = LoopTimerAdd(pHwMonLoop, 100, 0, LoudnessCallback, nullptr);
    UNIT_ASSERT(0 <= LuTimer);
    PhTimer = LoopTimerAdd(pHwMonLoop, 100, 0, PhaseCallback, nullptr);
    UNIT_ASSERT(0 <= PhTimer);
    // Four periodic timers are added above, and a fifth while eth0 has no address, against the ten
    // allowed.
    zloop_set_max_timers(pHwMonLoop, MAX_LOOP_TIMERS);
    FanInit();
}

void RunCzmqLoop() {
    UNIT_ASSERT(nullptr != pHwMonLoop);
    // Blocks until the process is interrupted or a handler returns -1; the timer callbacks here
    // return 0.
    zloop_start(pHwMonLoop);
}

void CleanupCzmqLoop() {
    // Outputs are muted first, while the devices and the loop are still intact.
    pDevices->MuteAllOutputs();

    int Failed = 0;
    // A timer id below 0 means there is none to end. Failures are gathered with OR, so one failed
    // call does not keep the rest from being ended.
    if (OneSecTimer >= 0) Failed |= LoopTimerEnd(pHwMonLoop, OneSecTimer);
    if (SysUpdateTimer >= 0) Failed |= LoopTimerEnd(pHwMonLoop, SysUpdateTimer);
    if (LuTimer >= 0) Failed |= LoopTimerEnd(pHwMonLoop, LuTimer);
    if (PhTimer >= 0) Failed |= LoopTimerEnd(pHwMonLoop, PhTimer);
    if (AddressTimer >= 0) Failed |= LoopTimerEnd(pHwMonLoop, AddressTimer);
    AddressTimer = -1;
    if (Failed != 0) printf("HWM ERR   : Unable to free one or more of the timers.\n");
    OneSecTimer = SysUpdateTimer = LuTimer = PhTimer = -1;

    // Every reader leaves the loop before the loop itself goes.
    JsonParseFpDestroy();
    // The destroy calls for the TCP sockets also run when the address never came, so they must
    // accept sockets that were never made.
    JsonParseFpSpeakerCleanup();
    JsonParseSysStatDestroy();
    // Drops the borrowed pointer before the next call destroys the socket behind it.
    cJsonPubVersions::GetInstance()->pVpSockIpc = nullptr;
    JsonPublishHwmStatDestroy();
    JsonParseHwCommandDestroy();
    JsonParseMuteDestroy();
    JsonParseAudioOptionsDestroy();
    VolumeDestroySocket();
    JsonPublishLoudnessCleanup();
    JsonPublishMetersCleanup();
    EncoderPublishCleanup();
    JsonParseWebDestroy();
    ExternalGpioEventsCleanup();
    ParseRefCleanup();
    ParseFanDestroy();
    DolbyListenerDestroy();

    // zloop_destroy also sets the pointer to null, so a later RunCzmqLoop would stop at its
    // assertion.
    zloop_destroy(&pHwMonLoop);

    DolbyCommandPublisherDestroy();
    DolbyDetectPublisherDestroyZsock();
    FanDelete();
    VitalPublishDestroy();

    delete pHeartBeater;
    pHeartBeater = nullptr;
}
