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
#include "PublishDecodingStatus.h"
#include "State.h"
#include "ZmqUtils.h"

#define DOLBY_ERR "DOLBY_ERR : "

static cHeartBeater* pHbBeater = nullptr;
static zloop_t* pMetaLoop = nullptr;
static int OneSecTimer = -1;
static int DolbyUpdateTimer = -1;
static teSystemStatus UnitIsUp = SS_UNKNOWN;
static zsock_t* pCommandSub = nullptr;
static zsock_t* pFpSub = nullptr;
static zsock_t* pSysStatSub = nullptr;
static zsock_t* pWebSub = nullptr;
static cState* pLoopState = nullptr;

bool GetUnitIsUp() { return UnitIsUp == SS_OK; }

static int DoEverySecond(zloop_t*, int, void*) {
    pHbBeater->SendBeat();
    if (GetUnitIsUp()) PublishVersionMessage();
    return 0;
}

static int DolbyUpdateCallback(zloop_t*, int, void*) {
    if (pLoopState == nullptr) pLoopState = cState::GetInstance();
    pLoopState->Update();
    return 0;
}

// Topic and value texts of one message; false when both were there.
static bool TakeTopicAndValue(zsock_t* pSocket, std::string* pTopic, std::string* pValue) {
    zmsg_t* pMessage = zmsg_recv_nowait(pSocket);
    UNIT_ASSERT(pMessage != nullptr);
    char* pTopicText = zmsg_popstr(pMessage);
    char* pValueText = zmsg_popstr(pMessage);
    bool Missing = pTopicText == nullptr || pValueText == nullptr;
    if (!Missing) {
        pTopic->assign(pTopicText);
        pValue->assign(pValueText);
    }
    free(pTopicText);
    free(pValueText);
    zmsg_destroy(&pMessage);
    return Missing;
}

int DolbyCommandCallback(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic;
    std::string Value;
    if (!TakeTopicAndValue(pSocket, &Topic, &Value)) HandleDolbyCommand(Topic, Value);
    return 0;
}

int PreParseFpMessage(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic;
    std::string Value;
    // The subscription lets longer topics through; only this one is read.
    if (!TakeTopicAndValue(pSocket, &Topic, &Value) && Topic == Wire::Decoder::FpControlTopic)
        ParseFpControl(Value.c_str());
    return 0;
}

int WebCallback(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic;
    std::string Value;
    if (TakeTopicAndValue(pSocket, &Topic, &Value)) return 0;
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

// Without an address on eth0 no endpoint can be built: report it and look again each second.
static void GetEth0Address(char* pAddress) {
    unsigned Attempts = 0;
    for (;;) {
        std::memset(pAddress, 0, IP_STRING_SIZE);
        if (!GetLinkLocalAddressFromIoctl("eth0", pAddress) && pAddress[0] != '\0') return;
        if (Attempts++ % 10 == 0)
            std::printf(DOLBY_ERR "eth0 has no address yet; the decoder manager waits for one.\n");
        Platform::Usleep(1000 * 1000);
    }
}

void InitCzmqLoop() {
    char Eth0Address[IP_STRING_SIZE];
    GetEth0Address(Eth0Address);
    pHbBeater = new cHeartBeater("DolbyManager");
    UNIT_ASSERT(pHbBeater != nullptr);
    pMetaLoop = zloop_new();
    UNIT_ASSERT(pMetaLoop != nullptr);
    OneSecTimer = zloop_timer(pMetaLoop, 1000, 0, DoEverySecond, nullptr);
    UNIT_ASSERT(OneSecTimer >= 0);
    DolbyUpdateTimer = zloop_timer(pMetaLoop, 10, 0, DolbyUpdateCallback, nullptr);
    UNIT_ASSERT(DolbyUpdateTimer >= 0);
    zloop_set_max_timers(pMetaLoop, 2);

    PublishStatusCreate(Eth0Address);
    static const tsTopic WebTopics[] = {{Wire::Messaging::ServiceStopTopic},
                                        {Wire::WebServer::PresetConfigurationTopic}};
    pWebSub = CreateTcpReader(Eth0Address, Wire::Ports::Web.pText, WebCallback, 2, WebTopics);
    static const tsTopic StatTopics[] = {{Wire::Messaging::SysStatusTopic}};
    pSysStatSub = ZmqCreateListener(pMetaLoop, Wire::Messaging::MonitorStatusEndpoint, LCT_CONNECT,
                                    SystemStatCallback, 1, StatTopics, &UnitIsUp);
    UNIT_ASSERT(pSysStatSub != nullptr);
    static const tsTopic CommandTopics[] = {{Wire::Decoder::ClocksValidTopic},
                                            {Wire::Decoder::PresentTopic},
                                            {Wire::Decoder::CommandTopic},
                                            {Wire::Decoder::EnabledTopic}};
    pCommandSub = ZmqCreateListener(pMetaLoop, Wire::Decoder::CommandEndpoint, LCT_BIND, DolbyCommandCallback,
                                    4, CommandTopics, nullptr);
    UNIT_ASSERT(pCommandSub != nullptr);
    cState::GetInstance();
    static const tsTopic FpTopics[] = {{Wire::Decoder::FpControlTopic}};
    pFpSub = CreateTcpReader(Eth0Address, Wire::Ports::MenuRequest.pText, PreParseFpMessage, 1, FpTopics);
}

void RunCzmqLoop() {
    UNIT_ASSERT(pMetaLoop != nullptr);
    zloop_start(pMetaLoop);
}

static void EndReader(zsock_t** ppSocket) { ZmqDestroyListener(pMetaLoop, ppSocket); }

void CleanupCzmqLoop() {
    UNIT_ASSERT(zloop_timer_end(pMetaLoop, OneSecTimer) == 0);
    UNIT_ASSERT(zloop_timer_end(pMetaLoop, DolbyUpdateTimer) == 0);
    OneSecTimer = DolbyUpdateTimer = -1;
    EndReader(&pFpSub);
    EndReader(&pCommandSub);
    EndReader(&pSysStatSub);
    EndReader(&pWebSub);
    PublishStatusDestroy();
    zloop_destroy(&pMetaLoop);
    delete pHbBeater;
    pHbBeater = nullptr;
}
