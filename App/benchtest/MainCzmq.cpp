/*
 * Builds the consoles, opens the sockets on one zloop and runs that loop until the console asks to
 * stop. The constructor settles the address that the TCP endpoints are built from, AssignEvents
 * then creates the loop and hands it to the listeners and publishers, and LoopUntilExit blocks in
 * it. Console input is polled by a timer, so keyboard work and message handlers share one thread
 * and need no locks between them.
 */
#include "MainCzmq.h"

#include <Contracts/Wire.h>
#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

#include "FanConsole.h"
#include "FtConsole.h"
#include "LatestPub.h"
#include "LiveMonitors.h"
#include "MonitorChannels.h"
#include "NetworkUtils.h"
#include "Publishers.h"
#include "XgTest.h"
#include "ZmqMonitorConsole.h"

cMainCzmq::cMainCzmq() {
    // eth0's address names the TCP endpoints; without one, this host.
    if (GetLinkLocalAddressFromIoctl("eth0", Eth0Address))
        std::snprintf(Eth0Address, sizeof(Eth0Address), "127.0.0.1");
    pMainConsole = new cFtConsole(nullptr, Eth0Address);
    pZmqConsole = new cConsoleZmqMonitor(Eth0Address);
    pMainConsole->SetZmqConsole(pZmqConsole);
    cFanConsole::GetInstance();
}

int cMainCzmq::ConsoleTick(zloop_t*, int, void* pArg) {
    auto* pMain = static_cast<cMainCzmq*>(pArg);
    // Returning -1 from a timer handler ends zloop_start, which is how a true result from Update
    // leaves LoopUntilExit.
    return pMain->pMainConsole->Update() ? -1 : 0;
}

void cMainCzmq::AssignEvents() {
    pLoop = zloop_new();
    UNIT_ASSERT(nullptr != pLoop);
    // Every 10 ms; a repeat count of 0 means without end.
    ConsoleTimer = zloop_timer(pLoop, 10, 0, ConsoleTick, this);
    UNIT_ASSERT(0 <= ConsoleTimer);
    GpiListenerInit(pLoop, Wire::HardwareManager::GpiStatusEndpoint);
    JpgInitSocket();
    JpgAttach(pLoop);
    XgTestInit();
    pHwmCmdPub = new cLatestPub();
    UNIT_ASSERT(!pHwmCmdPub->Connect(HWM_CMD_ENDPOINT));
    pHwmCmdPub->Attach(pLoop);
    pMainConsole->pHwmCmdPub = pHwmCmdPub;
    char Meter[TCP_SOCKET_STRING_SIZE], Loudness[TCP_SOCKET_STRING_SIZE], LuDsp[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(Meter, Eth0Address, Wire::Ports::Meter.pText);
    // Loudness samples are read from this host even when eth0 has an address.
    CreateTcpSocketStringFromIpAndPort(LuDsp, "127.0.0.1", Wire::Ports::LoudnessSample.pText);
    CreateTcpSocketStringFromIpAndPort(Loudness, Eth0Address, Wire::Ports::LoudnessReading.pText);
    LiveMonitorsInit(pLoop, Meter, Loudness, LuDsp);
    MonChannelsInit(pLoop, Eth0Address);
    FanPubInitSocket(Eth0Address);
    char Vitals[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(Vitals, Eth0Address, Wire::Ports::Vitals.pText);
    VitalsListenerInit(pLoop, Vitals);
    JsonPublishWebAttach(pLoop);
}

void cMainCzmq::LoopUntilExit() {
    pMainConsole->PrintMenu();
    pMainConsole->Prompt();
    zloop_start(pLoop);
}

cMainCzmq::~cMainCzmq() {
    // The timer and sockets go before the loop they are registered with, and the consoles go last
    // because ConsoleTick uses pMainConsole.
    if (pLoop != nullptr && ConsoleTimer >= 0) zloop_timer_end(pLoop, ConsoleTimer);
    GpiListenerCleanup();
    JpgCleanup();
    MonChannelsCleanup();
    delete pHwmCmdPub;
    pHwmCmdPub = nullptr;
    LiveMonitorsCleanup();
    FanPubCleanup();
    VitalsListenerCleanup();
    zloop_destroy(&pLoop);
    delete pMainConsole;
    delete pZmqConsole;
}
