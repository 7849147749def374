#include "Publishers.h"

#include <Contracts/Wire.h>
#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <jansson.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NetworkUtils.h"
#include "ZmqGuard.h"

const char* const HWM_CMD_ENDPOINT = Wire::Bench::HardwareCommandEndpoint;
const char* const XGPO_CMD_ENDPOINT = Wire::Bench::GpoCommandEndpoint;
static const char* const FT_ERROR = "FT_ERROR  : ";

static std::string DumpAndFree(json_t* pRoot, size_t Flags) {
    std::string Out;
    char* pText = pRoot != nullptr ? json_dumps(pRoot, Flags) : nullptr;
    if (pText != nullptr) Out = pText;
    free(pText);
    json_decref(pRoot);
    return Out;
}

std::string AesTermText(const bool TermOn[4]) {
    json_t* pRoot = json_object();
    for (int i = 0; i < 4; i++) {
        char Key[16];
        std::snprintf(Key, sizeof(Key), "AesTerm%d", i);
        json_object_set_new(pRoot, Key, json_string(TermOn[i] ? "On" : "Off"));
    }
    return DumpAndFree(pRoot, JSON_COMPACT);
}

std::string GpoCommandText(bool Gpo1Closed, bool Gpo2Closed) {
    json_t* pRoot = json_object();
    json_object_set_new(pRoot, "xGpo1", json_string(Gpo1Closed ? "Closed" : "Open"));
    json_object_set_new(pRoot, "xGpo2", json_string(Gpo2Closed ? "Closed" : "Open"));
    return DumpAndFree(pRoot, JSON_COMPACT);
}

std::string FanCommandText(bool Automatic, int DutyPercent) {
    json_t* pRoot = json_object();
    if (Automatic)
        json_object_set_new(pRoot, "AutoTemp", json_true());
    else
        json_object_set_new(pRoot, "DutyCycle", json_integer(DutyPercent));
    return DumpAndFree(pRoot, JSON_COMPACT);
}

std::string StopText() {
    json_t* pElement = json_object();
    json_object_set_new(pElement, "HwMgrFPGA", json_string(""));
    json_t* pArray = json_array();
    json_array_append_new(pArray, pElement);
    return DumpAndFree(pArray, 0);
}

int SendTopicAndText(zsock_t* pSocket, const char* pTopic, const std::string& Text) {
    if (pSocket == nullptr) return -1;
    zmsg_t* pMsg = zmsg_new();
    if (pMsg == nullptr) return -1;
    zmsg_addmem(pMsg, pTopic, std::strlen(pTopic));
    zmsg_addmem(pMsg, Text.data(), Text.size());
    int Result = zmsg_send(&pMsg, pSocket);
    if (Result != 0) zmsg_destroy(&pMsg);
    return Result;
}

// ---- hardware-manager commands --------------------------------------------
void SendAesTerm(zsock_t* pHwmCmdPub, const bool TermOn[4]) {
    const std::string Text = AesTermText(TermOn);
    UNIT_ASSERT(!Text.empty());
    UNIT_ASSERT(0 == SendTopicAndText(pHwmCmdPub, Wire::Bench::AesTerminationTopic, Text));
}

void SendAsrc(zsock_t* pHwmCmdPub, bool Bypass) {
    UNIT_ASSERT(0 == SendTopicAndText(pHwmCmdPub, Wire::Bench::AsrcTopic, Bypass ? "True" : "False"));
}

// ---- relay outputs ----------------------------------------------------------
static zsock_t* pGpoPub = nullptr;

void JpgInitSocket(const char* pEndpoint) {
    UNIT_ASSERT(nullptr == pGpoPub);
    pGpoPub = zsock_new(ZMQ_PUB);
    UNIT_ASSERT(nullptr != pGpoPub);
    UNIT_ASSERT(0 == zsock_connect(pGpoPub, "%s", pEndpoint));
}

void JpgSendCommand(bool Gpo1Closed, bool Gpo2Closed) {
    UNIT_ASSERT(nullptr != pGpoPub);
    const std::string Text = GpoCommandText(Gpo1Closed, Gpo2Closed);
    UNIT_ASSERT(!Text.empty());
    UNIT_ASSERT(0 == SendTopicAndText(pGpoPub, Wire::Bench::GpoCommandTopic, Text));
}

void JpgCleanup() { zsock_destroy(&pGpoPub); }

// ---- fans -------------------------------------------------------------------
static zsock_t* pFanPub = nullptr;

void FanPubInitEndpoint(const char* pEndpoint) {
    UNIT_ASSERT(nullptr == pFanPub);
    pFanPub = zsock_new(ZMQ_PUB);
    UNIT_ASSERT(nullptr != pFanPub);
    ZmqGuardInstall(pFanPub);
    UNIT_ASSERT(0 <= zsock_bind(pFanPub, "%s", pEndpoint));
}

void FanPubInitSocket(const char* pEth0Address) {
    char Endpoint[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pEth0Address, Wire::Ports::FanControl.pText);
    FanPubInitEndpoint(Endpoint);
}

static void FanSend(bool Automatic, int DutyPercent) {
    const std::string Text = FanCommandText(Automatic, DutyPercent);
    if (Text.empty()) {
        std::printf("%sCreating fan command.\n", FT_ERROR);
        return;
    }
    if (SendTopicAndText(pFanPub, Wire::Bench::FanCommandTopic, Text) != 0)
        std::printf("%sSending fan command.\n", FT_ERROR);
}

void FanSendAutomatic() { FanSend(true, 0); }

void FanSendDutyCycle(int DutyPercent) { FanSend(false, DutyPercent); }

void FanPubCleanup() { zsock_destroy(&pFanPub); }

// ---- the web/API server's port ----------------------------------------------
static zsock_t* pWebPub = nullptr;
static zloop_t* pWebLoop = nullptr;
static json_t* pjLatestSpeakers = nullptr;  // member -> last value sent

static void SendSpeakerMember(const char* pMember, json_t* pValue) {
    json_t* pRoot = json_object();
    json_object_set(pRoot, pMember, pValue);
    const std::string Text = DumpAndFree(pRoot, 0);
    if (Text.empty()) {
        std::printf("%sError creating JSON speaker string.\n", FT_ERROR);
        return;
    }
    int Result = SendTopicAndText(pWebPub, Wire::WebServer::SpeakersTopic, Text);
    if (Result != 0) std::printf("%sError sending json speaker information. Result: %d.\n", FT_ERROR, Result);
}

// A subscriber joined (or renewed its subscription): repeat the settings.
static int WebSubscription(zloop_t*, zsock_t* pSocket, void*) {
    zframe_t* pFrame = zframe_recv(pSocket);
    if (pFrame == nullptr) return 0;
    const size_t Size = zframe_size(pFrame);
    const unsigned char* pData = zframe_data(pFrame);
    // Byte 1 subscribes to the prefix that follows; the prefix must match the topic.
    const char* const pTopic = Wire::WebServer::SpeakersTopic;
    const bool Joins = Size >= 1 && pData[0] == 1 && Size - 1 <= std::strlen(pTopic) &&
                       std::memcmp(pData + 1, pTopic, Size - 1) == 0;
    zframe_destroy(&pFrame);
    if (Joins && pjLatestSpeakers != nullptr) {
        const char* pKey;
        json_t* pValue;
        json_object_foreach(pjLatestSpeakers, pKey, pValue) SendSpeakerMember(pKey, pValue);
    }
    return 0;
}

bool JsonPublishWebBind(const char* pEndpoint, int Tries) {
    if (pWebPub != nullptr) return false;
    zsock_t* pSocket = zsock_new(ZMQ_XPUB);
    UNIT_ASSERT(nullptr != pSocket);
    ZmqGuardInstall(pSocket);
    zsock_set_xpub_verbose(pSocket, 1);
    // A process just told to stop may hold the port a moment longer.
    int Result = zsock_bind(pSocket, "%s", pEndpoint);
    for (int Try = 1; Result < 0 && Try < Tries; Try++) {
        Platform::Usleep(100000);
        Result = zsock_bind(pSocket, "%s", pEndpoint);
    }
    if (Result < 0) {
        std::printf("%sUnable to bind web publishing socket: %s.\n", FT_ERROR, pEndpoint);
        zsock_destroy(&pSocket);
        return true;
    }
    pWebPub = pSocket;
    if (pjLatestSpeakers == nullptr) pjLatestSpeakers = json_object();
    UNIT_ASSERT(nullptr != pjLatestSpeakers);
    if (pWebLoop != nullptr) {
        UNIT_ASSERT(0 == zloop_reader(pWebLoop, pWebPub, WebSubscription, nullptr));
        zloop_reader_set_tolerant(pWebLoop, pWebPub);
    }
    return false;
}

bool JsonPublishWebInit(const char* pEth0Address, int Tries) {
    char Endpoint[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pEth0Address, Wire::Ports::Web.pText);
    return JsonPublishWebBind(Endpoint, Tries);
}

bool JsonPublishWebIsBound() { return pWebPub != nullptr; }

void JsonPublishWebAttach(zloop_t* pLoop) { pWebLoop = pLoop; }

void JsonPublishSpeaker(const char* pMember, json_t* pValue) {
    UNIT_ASSERT(nullptr != pValue);
    if (pjLatestSpeakers == nullptr) pjLatestSpeakers = json_object();
    json_object_set(pjLatestSpeakers, pMember, pValue);
    if (pWebPub != nullptr) SendSpeakerMember(pMember, pValue);
    json_decref(pValue);
}

void JsonPublishStop() {
    const std::string Text = StopText();
    if (Text.empty()) {
        std::printf("%sError creating JSON stop string.\n", FT_ERROR);
        return;
    }
    int Result = SendTopicAndText(pWebPub, Wire::Messaging::ServiceStopTopic, Text);
    if (Result != 0) std::printf("%sError sending json stop information. Result: %d.\n", FT_ERROR, Result);
}

void JsonPublishWebCleanup() {
    if (pWebLoop != nullptr && pWebPub != nullptr) zloop_reader_end(pWebLoop, pWebPub);
    zsock_destroy(&pWebPub);
    json_decref(pjLatestSpeakers);
    pjLatestSpeakers = nullptr;
    pWebLoop = nullptr;
}
