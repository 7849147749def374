/*
 * Runs the identity daemon on one czmq loop: a one-second timer publishes the identity text on two
 * sockets, and two listeners take rename commands and system control messages. The callbacks share
 * the file-level pointers, so InitCzmqLoop has to fill them before RunCzmqLoop starts and
 * CleanupCzmqLoop releases them afterwards. The JSON text is cached between ticks and rebuilt when
 * the image reports a change.
 */
#include "PromManager.h"

#include <Contracts/Wire.h>
#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HeartBeater.h"
#include "I2cBus.h"
#include "JsonParseUtils.h"
#include "NetworkUtils.h"
#include "Prom.h"
#include "PromInfo.h"
#include "ZmqGuard.h"
#include "ZmqPublisher.h"
#include "ZmqUtils.h"

namespace {
const char* const PROM_STAT_ENDPOINT = Wire::Identity::StatusEndpoint;
const char* const PROM_CMD_ENDPOINT = Wire::Identity::CommandEndpoint;
const char* const PROM_INFO_TOPIC = Wire::Identity::InfoTopic;
const char* const PROM_TCP_PORT = Wire::Ports::Identity.pText;
const char* const WEB_PORT = Wire::Ports::Web.pText;

zloop_t* pLoop = nullptr;
int OneSecTimer = -1;
zsock_t* pPubIpc = nullptr;
zsock_t* pPubTcp = nullptr;
zsock_t* pCmdListener = nullptr;
zsock_t* pSysListener = nullptr;
cHeartBeater* pHeartBeater = nullptr;
char* pInfoText = nullptr;
bool InfoBuilt = false;
}  // namespace

// Replaces the cached text. InfoBuilt records the attempt, not its success: when JSON refuses a
// field, pInfoText stays null, and the build with its error line is not repeated until the image
// changes.
void JsonPromPublishCreateObject() {
    std::free(pInfoText);
    pInfoText = PromInfoBuildText(pProm);
    InfoBuilt = true;
}

void JsonPromPublishCreateSocket(const char* pLlip) {
    pPubIpc = ZmqCreatePublisher();
    UNIT_ASSERT(pPubIpc != nullptr);
    if (zsock_bind(pPubIpc, "%s", PROM_STAT_ENDPOINT) < 0)
        std::printf("EEPROM ERR: Could not bind one or more sockets in JsonPromPublishCreate A.\n");
    pPubTcp = ZmqCreatePublisher();
    UNIT_ASSERT(pPubTcp != nullptr);
    // The domain option counts for binds made after it, so this call stands before zsock_bind.
    ZmqGuardInstall(pPubTcp);
    char Endpoint[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pLlip != nullptr ? pLlip : "", PROM_TCP_PORT);
    if (zsock_bind(pPubTcp, "%s", Endpoint) < 0)
        std::printf("EEPROM ERR: Could not bind one or more sockets in JsonPromPublishCreate B.\n");
}

void JsonPromPublish() {
    // HasChanged clears its flag as it answers, so the rebuild has to follow right here or the
    // change would be lost.
    if (pProm->HasChanged() || !InfoBuilt) JsonPromPublishCreateObject();
    if (pInfoText == nullptr) return;
    // Topic and text travel as two frames of one message, which lets subscribers filter on the
    // topic.
    UNIT_ASSERT(zstr_sendm(pPubIpc, PROM_INFO_TOPIC) == 0);
    UNIT_ASSERT(zstr_send(pPubIpc, pInfoText) == 0);
    UNIT_ASSERT(zstr_sendm(pPubTcp, PROM_INFO_TOPIC) == 0);
    UNIT_ASSERT(zstr_send(pPubTcp, pInfoText) == 0);
}

void JsonParseCommandCreateSocket(zloop_t* pNewLoop) {
    pCmdListener = ZmqCreateListener(pNewLoop, PROM_CMD_ENDPOINT, LCT_CONNECT, JsonParseCommandMessage, 0,
                                     nullptr, nullptr);
}

int JsonParseCommandMessage(zloop_t*, zsock_t* socket, void*) {
    zmsg_t* pMsg = zmsg_recv_nowait(socket);
    // The loop calls a reader only when a message is waiting.
    UNIT_ASSERT(pMsg != nullptr);
    char* pTopic = zmsg_popstr(pMsg);
    char* pText = zmsg_popstr(pMsg);
    // A message with fewer than two frames leaves a null pointer here and is dropped.
    if (pTopic != nullptr && pText != nullptr) PromHandleCommand(pProm, pTopic, pText);
    zstr_free(&pTopic);
    zstr_free(&pText);
    zmsg_destroy(&pMsg);
    // Zero keeps the loop running; a reader that returns -1 ends it.
    return 0;
}

void JsonParseSystemMessageCreate(const char* pLlip, zloop_t* pNewLoop) {
    UNIT_ASSERT(pLlip != nullptr);
    static const tsTopic Topics[] = {{Wire::Messaging::ServiceStopTopic}};
    char Endpoint[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pLlip, WEB_PORT);
    pSysListener =
        ZmqCreateListener(pNewLoop, Endpoint, LCT_CONNECT, JsonParseSystemMessage, 1, Topics, nullptr);
}

int JsonParseSystemMessage(zloop_t* loop, zsock_t* socket, void* arg) {
    UNIT_ASSERT((zsock_events(socket) & ZMQ_POLLIN) != 0);
    return ParseSystemControl(loop, socket, arg);
}

int DoEverySecond(zloop_t*, int, void*) {
    pHeartBeater->SendBeat();
    // A part that could not be read is looked for again instead of staying
    // invalid until the next start.
    if (!pProm->ImageRead) pProm->RetryRead();
    // Published after the retry, so a part that has just come back appears in this second's
    // message.
    JsonPromPublish();
    return 0;
}

// The order matters: the busses must be open before CreateProm reads the part, and the first text
// is built from that read. The heart beater must exist before the timer can fire, because
// DoEverySecond uses it unchecked.
void InitCzmqLoop() {
    char Llip[IP_STRING_SIZE];
    std::memset(Llip, 0, sizeof(Llip));
    GetLinkLocalAddressFromIoctl("eth0", Llip);
    pLoop = zloop_new();
    UNIT_ASSERT(pLoop != nullptr);
    InitI2cBusses();
    CreateProm();
    JsonPromPublishCreateObject();
    JsonPromPublishCreateSocket(Llip);
    JsonParseCommandCreateSocket(pLoop);
    JsonParseSystemMessageCreate(Llip, pLoop);
    pHeartBeater = new cHeartBeater("promd");
    // The interval is in milliseconds, and a count of 0 repeats the timer without end.
    OneSecTimer = zloop_timer(pLoop, 1000, 0, DoEverySecond, nullptr);
    UNIT_ASSERT(OneSecTimer >= 0);
    zloop_set_max_timers(pLoop, 1);
}

// Blocks until a callback returns -1 or the process is interrupted.
void RunCzmqLoop() {
    UNIT_ASSERT(pLoop != nullptr);
    zloop_start(pLoop);
}

void CleanupCzmqLoop() {
    UNIT_ASSERT(zloop_timer_end(pLoop, OneSecTimer) == 0);
    OneSecTimer = -1;
    // The readers leave the loop before it goes.
    ZmqDestroyListener(pLoop, &pCmdListener);
    ZmqDestroyListener(pLoop, &pSysListener);
    zloop_destroy(&pLoop);
    zsock_destroy(&pPubTcp);
    zsock_destroy(&pPubIpc);
    std::free(pInfoText);
    pInfoText = nullptr;
    InfoBuilt = false;
    delete pHeartBeater;
    pHeartBeater = nullptr;
    // The EEPROM object goes before the busses, the reverse of their creation.
    DestroyProm();
    CloseI2cBusses();
}
