/*
 * Runs the decoder manager on one CZMQ loop: a 10 ms timer drives cState, a one-second timer sends
 * the heartbeat and looks for what is still missing, and socket callbacks take commands.
 * InitCzmqLoop comes first, RunCzmqLoop then blocks until the loop ends, and CleanupCzmqLoop takes
 * the sockets and timers down. The loop calls its handlers one at a time, so they share the
 * file-wide state without locks. Command, front-panel and web messages are read as a topic
 * followed by a value.
 */
#include "MainCzmq.h"

#include <Contracts/Wire.h>
#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "HeartBeater.h"
#include "JsonParseUtils.h"
#include "NetworkUtils.h"
#include "ParseInput.h"
#include "Protocol.h"
#include "PublishDecodingStatus.h"
#include "State.h"
#include "ZmqUtils.h"

#define DOLBY_ERR "DOLBY_ERR : "

static cHeartBeater* pHbBeater = nullptr;
static zloop_t* pMetaLoop = nullptr;
static int OneSecTimer = -1;
static int DolbyUpdateTimer = -1;
// Its address is handed to the system-status listener; GetUnitIsUp stays false until SS_OK is
// stored here.
static teSystemStatus UnitIsUp = SS_UNKNOWN;
static zsock_t* pCommandSub = nullptr;
static zsock_t* pFpSub = nullptr;
static zsock_t* pSysStatSub = nullptr;
static zsock_t* pWebSub = nullptr;
// Fetched at the first update tick that finds the port open, not at set-up.
static cState* pLoopState = nullptr;
static char Eth0Address[IP_STRING_SIZE];
static bool TcpSocketsMade = false;
// Not reset once set, so the waiting message is printed at most once per process.
static bool WaitingForPortReported = false;

bool GetUnitIsUp() { return UnitIsUp == SS_OK; }

static void CreateTcpSockets();

// The serial port and eth0's address may come after the start: the loop
// runs without them and takes each when it is there.
static void TakeWhatHasCome() {
    if (!ProtocolHasPort()) {
        // ProtocolOpenPort and GetLinkLocalAddressQuietly both return false or zero on success,
        // hence the negations here and below.
        if (!ProtocolOpenPort()) {
            std::printf(DOLBY_ERR "The decoder's serial port is there now.\n");
        } else if (!WaitingForPortReported) {
            std::printf(DOLBY_ERR "The decoder's serial port cannot be opened; waiting for it.\n");
            WaitingForPortReported = true;
        }
    }
    // The flag is tested first, so the address is no longer looked up once the sockets exist.
    if (!TcpSocketsMade && !GetLinkLocalAddressQuietly("eth0", Eth0Address) && Eth0Address[0] != '\0') {
        std::printf(DOLBY_ERR "eth0 has its address %s now; the TCP sockets are made.\n", Eth0Address);
        CreateTcpSockets();
    }
}

// Returning 0 keeps the loop running; a handler that returns -1 ends it.
static int DoEverySecond(zloop_t*, int, void*) {
    pHbBeater->SendBeat();
    // Before the bind of this tick, so a fresh bind's re-send waits a second.
    PublishResendAfterBind();
    TakeWhatHasCome();
    if (GetUnitIsUp()) PublishVersionMessage();
    return 0;
}

static int DolbyUpdateCallback(zloop_t*, int, void*) {
    // The module is driven only over its serial port.
    if (!ProtocolHasPort()) return 0;
    if (pLoopState == nullptr) pLoopState = cState::GetInstance();
    pLoopState->Update();
    return 0;
}

// Topic and value texts of one message; false when both were there.
static bool TakeTopicAndValue(zsock_t* pSocket, std::string* pTopic, std::string* pValue) {
    // The loop calls a reader when a message is waiting, so the receive need not block and a null
    // result is treated as an error.
    zmsg_t* pMessage = zmsg_recv_nowait(pSocket);
    UNIT_ASSERT(pMessage != nullptr);
    char* pTopicText = zmsg_popstr(pMessage);
    char* pValueText = zmsg_popstr(pMessage);
    // zmsg_popstr returns null when no frame is left, so a message with one frame counts as
    // missing its value. Frames after the second are ignored.
    bool Missing = pTopicText == nullptr || pValueText == nullptr;
    if (!Missing) {
        pTopic->assign(pTopicText);
        pValue->assign(pValueText);
    }
    // The popped strings are heap copies that belong to this function. free accepts null, so the
    // incomplete case needs no branch.
    free(pTopicText);
    free(pValueText);
    zmsg_destroy(&pMessage);
    return Missing;
}

int DolbyCommandCallback(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic;
    std::string Value;
    // True means incomplete, so a message lacking either part is dropped silently.
    if (!TakeTopicAndValue(pSocket, &Topic, &Value)) HandleDolbyCommand(Topic, Value);
    return 0;
}

int PreParseFpMessage(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic;
    std::string Value;
    // Whatever the subscription lets through is a front-panel control.
    if (!TakeTopicAndValue(pSocket, &Topic, &Value)) ParseFpControl(Value.c_str());
    return 0;
}

int WebCallback(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic;
    std::string Value;
    if (TakeTopicAndValue(pSocket, &Topic, &Value)) return 0;
    // The -1 ends zloop_start and so lets RunCzmqLoop return. A stop message for which
    // JsonParseStop gives false leaves the loop running.
    if (Topic == Wire::Messaging::ServiceStopTopic && JsonParseStop(Value.c_str())) return -1;
    if (Topic == Wire::WebServer::PresetConfigurationTopic) {
        ParsePreset(Value.c_str());
        RepublishStatus();
    }
    return 0;
}

static zsock_t* CreateTcpReader(const char* pAddress, const char* pPort, pCzmqCallback pHandler,
                                uint8_t NumTopics, const tsTopic* pTopics) {
    char Endpoint[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pAddress, pPort);
    zsock_t* pSocket =
        ZmqCreateListener(pMetaLoop, Endpoint, LCT_CONNECT, pHandler, NumTopics, pTopics, nullptr);
    UNIT_ASSERT(pSocket != nullptr);
    return pSocket;
}

// Needs Eth0Address filled in and pMetaLoop created. The flag set at the end prevents a second
// run, which would overwrite the socket pointers and lose the first pair.
static void CreateTcpSockets() {
    PublishStatusCreate(Eth0Address);
    static const tsTopic WebTopics[] = {{Wire::Messaging::ServiceStopTopic},
                                        {Wire::WebServer::PresetConfigurationTopic}};
    // The number before the topic array must match its length; the other listeners follow the same
    // rule.
    pWebSub = CreateTcpReader(Eth0Address, Wire::Ports::Web.pText, WebCallback, 2, WebTopics);
    static const tsTopic FpTopics[] = {{Wire::Decoder::FpControlTopic}};
    pFpSub = CreateTcpReader(Eth0Address, Wire::Ports::MenuRequest.pText, PreParseFpMessage, 1, FpTopics);
    TcpSocketsMade = true;
}

void InitCzmqLoop() {
    pHbBeater = new cHeartBeater("DolbyManager");
    UNIT_ASSERT(pHbBeater != nullptr);
    pMetaLoop = zloop_new();
    UNIT_ASSERT(pMetaLoop != nullptr);
    // The interval is in milliseconds, and a repeat count of 0 makes the timer run until it is
    // ended.
    OneSecTimer = zloop_timer(pMetaLoop, 1000, 0, DoEverySecond, nullptr);
    UNIT_ASSERT(OneSecTimer >= 0);
    DolbyUpdateTimer = zloop_timer(pMetaLoop, 10, 0, DolbyUpdateCallback, nullptr);
    UNIT_ASSERT(DolbyUpdateTimer >= 0);
    // The limit equals the two timers made above, so another timer needs a higher one.
    zloop_set_max_timers(pMetaLoop, 2);

    // The ipc readers need neither the port nor the address: they work from the start.
    static const tsTopic StatTopics[] = {{Wire::Messaging::SysStatusTopic}};
    pSysStatSub = ZmqCreateListener(pMetaLoop, Wire::Messaging::MonitorStatusEndpoint, LCT_CONNECT,
                                    SystemStatCallback, 1, StatTopics, &UnitIsUp);
    UNIT_ASSERT(pSysStatSub != nullptr);
    static const tsTopic CommandTopics[] = {{Wire::Decoder::ClocksValidTopic},
                                            {Wire::Decoder::PresentTopic},
                                            {Wire::Decoder::CommandTopic},
                                            {Wire::Decoder::EnabledTopic}};
    // This end binds and the senders connect to it; the other readers here connect.
    pCommandSub = ZmqCreateListener(pMetaLoop, Wire::Decoder::CommandEndpoint, LCT_BIND, DolbyCommandCallback,
                                    4, CommandTopics, nullptr);
    UNIT_ASSERT(pCommandSub != nullptr);

    // Clears an address left by an earlier run, because an empty text stands for having none.
    std::memset(Eth0Address, 0, sizeof(Eth0Address));
    // A first try now saves waiting a second for the timer. It must follow zloop_new, because the
    // TCP readers are attached to the loop.
    TakeWhatHasCome();
    if (!TcpSocketsMade)
        std::printf(DOLBY_ERR "eth0 has no address yet; the decoder manager waits for one.\n");
}

void RunCzmqLoop() {
    UNIT_ASSERT(pMetaLoop != nullptr);
    // Blocks here until a handler returns -1 or the process is interrupted.
    zloop_start(pMetaLoop);
}

static void EndReader(zsock_t** ppSocket) { ZmqDestroyListener(pMetaLoop, ppSocket); }

void CleanupCzmqLoop() {
    // Timers and readers are taken off the loop while it still exists, so zloop_destroy has to
    // come after them.
    UNIT_ASSERT(zloop_timer_end(pMetaLoop, OneSecTimer) == 0);
    UNIT_ASSERT(zloop_timer_end(pMetaLoop, DolbyUpdateTimer) == 0);
    OneSecTimer = DolbyUpdateTimer = -1;
    EndReader(&pFpSub);
    EndReader(&pCommandSub);
    EndReader(&pSysStatSub);
    EndReader(&pWebSub);
    PublishStatusDestroy();
    // Lets a later InitCzmqLoop make the TCP sockets again.
    TcpSocketsMade = false;
    // Also sets pMetaLoop to nullptr, which the assertion in RunCzmqLoop would catch if the loop
    // were started again without set-up.
    zloop_destroy(&pMetaLoop);
    delete pHbBeater;
    pHbBeater = nullptr;
}
