/*
 * Builds the console's outgoing JSON messages and sends them on four publishers: hardware-manager
 * commands, relay outputs, fans and the web port. Settings go through cLatestPub under a key, so
 * the latest value of each can be repeated to late subscribers, while fan commands and the stop go
 * out once through SendTopicAndText. Relay, fan and web sockets are file-wide and have to be
 * connected or bound before use; the hardware-manager publisher comes from the caller. An empty
 * text stands for a failed JSON build throughout.
 */
#include "Publishers.h"

#include <Contracts/Wire.h>
#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <jansson.h>

#include <cstdio>
#include <cstdlib>

#include "LatestPub.h"
#include "NetworkUtils.h"
#include "ZmqGuard.h"
#include "ZmqPublisher.h"

const char* const HWM_CMD_ENDPOINT = Wire::HardwareManager::CommandEndpoint;
const char* const XGPO_CMD_ENDPOINT = Wire::HardwareManager::GpoCommandEndpoint;
static const char* const FT_ERROR = "FT_ERROR  : ";

// Takes over pRoot and releases it whatever happens. A null root or a failed dump gives an empty
// string, which the senders test for; json_dumps allocates its result, hence the free.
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

// Closed first and open second gives {"xGpo1":"Closed","xGpo2":"Open"}.
std::string GpoCommandText(bool Gpo1Closed, bool Gpo2Closed) {
    json_t* pRoot = json_object();
    json_object_set_new(pRoot, "xGpo1", json_string(Gpo1Closed ? "Closed" : "Open"));
    json_object_set_new(pRoot, "xGpo2", json_string(Gpo2Closed ? "Closed" : "Open"));
    return DumpAndFree(pRoot, JSON_COMPACT);
}

// Holds one member, never both: (false, 40) gives {"DutyCycle":40}, and with Automatic set
// DutyPercent is ignored. The percentage is not limited here, so callers pass a sensible one.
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
    // Flags of 0 give jansson's default spacing, unlike the compact command texts.
    return DumpAndFree(pArray, 0);
}

// ---- hardware-manager commands --------------------------------------------
// Both are settings: a subscriber that joins late gets the latest of each.
void SendAesTerm(cLatestPub* pHwmCmdPub, const bool TermOn[4]) {
    const std::string Text = AesTermText(TermOn);
    UNIT_ASSERT(!Text.empty());
    UNIT_ASSERT(nullptr != pHwmCmdPub);
    // The first argument is the key the latest value is kept under and the second is the topic.
    // ASRC uses another key, so neither setting replaces the other.
    UNIT_ASSERT(0 == pHwmCmdPub->Send("AesTerm", Wire::HardwareManager::AesTerminationTopic, Text));
}

void SendAsrc(cLatestPub* pHwmCmdPub, bool Bypass) {
    UNIT_ASSERT(nullptr != pHwmCmdPub);
    UNIT_ASSERT(0 == pHwmCmdPub->Send("ASRC", Wire::HardwareManager::AsrcTopic, Bypass ? "True" : "False"));
}

// ---- relay outputs ----------------------------------------------------------
// Never destroyed: no socket is left for after CZMQ's own clean-up at exit.
static cLatestPub& GpoPub = *new cLatestPub();

void JpgInitSocket(const char* pEndpoint) {
    // A second init needs JpgCleanup first.
    UNIT_ASSERT(!GpoPub.IsOpen());
    UNIT_ASSERT(!GpoPub.Connect(pEndpoint));
}

void JpgAttach(zloop_t* pLoop) { GpoPub.Attach(pLoop); }

void JpgSendCommand(bool Gpo1Closed, bool Gpo2Closed) {
    UNIT_ASSERT(GpoPub.IsOpen());
    const std::string Text = GpoCommandText(Gpo1Closed, Gpo2Closed);
    UNIT_ASSERT(!Text.empty());
    UNIT_ASSERT(0 == GpoPub.Send("GpoCommand", Wire::HardwareManager::GpoCommandTopic, Text));
}

void JpgCleanup() {
    GpoPub.Close();
    GpoPub.Attach(nullptr);
}

// ---- fans -------------------------------------------------------------------
static zsock_t* pFanPub = nullptr;

void FanPubInitEndpoint(const char* pEndpoint) {
    UNIT_ASSERT(nullptr == pFanPub);
    pFanPub = ZmqCreatePublisher();
    UNIT_ASSERT(nullptr != pFanPub);
    ZmqGuardInstall(pFanPub);
    // For TCP, zsock_bind returns the port number, so success is any result from 0 up and not just
    // 0.
    UNIT_ASSERT(0 <= zsock_bind(pFanPub, "%s", pEndpoint));
}

void FanPubInitSocket(const char* pEth0Address) {
    char Endpoint[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pEth0Address, Wire::Ports::FanControl.pText);
    FanPubInitEndpoint(Endpoint);
}

// Failures are printed and the program goes on, unlike the relay and hardware-manager commands,
// which assert.
static void FanSend(bool Automatic, int DutyPercent) {
    const std::string Text = FanCommandText(Automatic, DutyPercent);
    if (Text.empty()) {
        std::printf("%sCreating fan command.\n", FT_ERROR);
        return;
    }
    if (SendTopicAndText(pFanPub, Wire::HardwareManager::FanCommandTopic, Text) != 0)
        std::printf("%sSending fan command.\n", FT_ERROR);
}

void FanSendAutomatic() { FanSend(true, 0); }

void FanSendDutyCycle(int DutyPercent) { FanSend(false, DutyPercent); }

// zsock_destroy also nulls the pointer, which lets FanPubInitEndpoint pass its assertion again.
void FanPubCleanup() { zsock_destroy(&pFanPub); }

// ---- the web/API server's port ----------------------------------------------
// One "Speakers" message a member; the latest of each member is repeated to a
// subscriber that joins.
static cLatestPub& WebPub = *new cLatestPub();

static void SendSpeakerMember(const char* pMember, json_t* pValue) {
    json_t* pRoot = json_object();
    // json_object_set adds its own reference to pValue, so freeing the root leaves the caller's
    // reference intact.
    json_object_set(pRoot, pMember, pValue);
    const std::string Text = DumpAndFree(pRoot, 0);
    if (Text.empty()) {
        std::printf("%sError creating JSON speaker string.\n", FT_ERROR);
        return;
    }
    // Read before sending so that a failure is reported just when the port was bound; an unbound
    // port stays silent.
    const bool Bound = WebPub.IsOpen();
    // The member name is the key, so different speaker settings are remembered separately although
    // they share a topic.
    int Result = WebPub.Send(pMember, Wire::WebServer::SpeakersTopic, Text);
    if (Bound && Result != 0)
        std::printf("%sError sending json speaker information. Result: %d.\n", FT_ERROR, Result);
}

// Returns true on failure. A port that is already open counts as success, and pEndpoint is then
// not looked at.
bool JsonPublishWebBind(const char* pEndpoint, int Tries) {
    if (WebPub.IsOpen()) return false;
    if (WebPub.Bind(pEndpoint, Tries)) {
        std::printf("%sUnable to bind web publishing socket: %s.\n", FT_ERROR, pEndpoint);
        return true;
    }
    return false;
}

bool JsonPublishWebInit(const char* pEth0Address, int Tries) {
    char Endpoint[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pEth0Address, Wire::Ports::Web.pText);
    return JsonPublishWebBind(Endpoint, Tries);
}

bool JsonPublishWebIsBound() { return WebPub.IsOpen(); }

void JsonPublishWebAttach(zloop_t* pLoop) { WebPub.Attach(pLoop); }

void JsonPublishSpeaker(const char* pMember, json_t* pValue) {
    UNIT_ASSERT(nullptr != pValue);
    SendSpeakerMember(pMember, pValue);
    // Drops the caller's reference on every path, including when SendSpeakerMember gave up early,
    // so the caller must not use pValue afterwards.
    json_decref(pValue);
}

void JsonPublishStop() {
    const std::string Text = StopText();
    if (Text.empty()) {
        std::printf("%sError creating JSON stop string.\n", FT_ERROR);
        return;
    }
    // Not a setting: never repeated.
    int Result = SendTopicAndText(WebPub.Socket(), Wire::Messaging::ServiceStopTopic, Text);
    if (Result != 0) std::printf("%sError sending json stop information. Result: %d.\n", FT_ERROR, Result);
}

void JsonPublishWebCleanup() {
    WebPub.Close();
    WebPub.Attach(nullptr);
}
