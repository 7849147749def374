// Commands and settings from the web/API server on port 9987.
#include "ParseWeb.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

#include "Contracts/Wire.h"
#include "JsonParseUtils.h"
#include "NetworkUtils.h"
#include "ParseLoudnessReq.h"
#include "PresetParser.h"
#include "ZmqUtils.h"

static zsock_t* pWebSub = nullptr;
static zloop_t* pWebLoop = nullptr;

void JsonParseWebCreate(zloop_t* pLoop, const char* pEth0Address) {
    static const tsTopic WebTopics[] = {{Wire::Messaging::ServiceStopTopic},
                                        {Wire::WebServer::PresetConfigurationTopic},
                                        {Wire::WebServer::SetLoudnessClusterTopic},
                                        {Wire::WebServer::LoudnessCmdTopic},
                                        {Wire::WebServer::SetLoudnessConfigurationTopic}};
    char Endpoint[32];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pEth0Address, Wire::Ports::Web.pText);
    pWebLoop = pLoop;
    // The element count comes from the array, so a topic added to the table is subscribed without
    // a second edit here; it still needs its own branch in PreparseWebMessage.
    pWebSub = ZmqCreateListener(pLoop, Endpoint, LCT_CONNECT, PreparseWebMessage,
                                sizeof(WebTopics) / sizeof(WebTopics[0]), WebTopics, nullptr,
                                ZMQ_PRESET_MAX_MSG_BYTES);
    UNIT_ASSERT(nullptr != pWebSub);
}

void JsonParseWebDestroy() {
    ZmqDestroyListener(pWebLoop, &pWebSub);
    pWebLoop = nullptr;
}

// Pops the topic, then the payload, and picks the handler by exact topic. The payload is freed
// once the handlers have returned, so a handler must not keep the pointer.
int PreparseWebMessage(zloop_t*, zsock_t* pSocket, void*) {
    zmsg_t* pMessage = zmsg_recv_nowait(pSocket);
    // The loop calls in when the socket is readable, so a message is expected to be waiting.
    UNIT_ASSERT(nullptr != pMessage);
    // A topic frame that is not exactly one of ours (a NUL inside) is dropped.
    char* pTopic = ZmqPopTopic(pMessage);
    if (pTopic == nullptr) {
        zmsg_destroy(&pMessage);
        return 0;
    }
    char* pPayload = zmsg_popstr(pMessage);
    int Result = 0;
    // A stop needs a payload that JsonParseStop accepts. The result -1 makes the zloop end, while
    // 0 keeps it running; the message is released in both cases.
    if (strcmp(pTopic, Wire::Messaging::ServiceStopTopic) == 0 && pPayload != nullptr &&
        JsonParseStop(pPayload)) {
        printf(" HWM terminating due to web request.\n");
        Result = -1;
    }
    // The payload is null when the message held only a topic frame; ParsePreset treats that as a
    // preset it could not parse.
    if (strcmp(pTopic, Wire::WebServer::PresetConfigurationTopic) == 0) ParsePreset(pPayload);
    if (strcmp(pTopic, Wire::WebServer::SetLoudnessClusterTopic) == 0) ParseClusterSetReq(pPayload);
    if (strcmp(pTopic, Wire::WebServer::LoudnessCmdTopic) == 0) ParseLoudnessCommand(pPayload);
    if (strcmp(pTopic, Wire::WebServer::SetLoudnessConfigurationTopic) == 0) ParseLoudnessConf(pPayload);
    free(pPayload);
    free(pTopic);
    zmsg_destroy(&pMessage);
    return Result;
}
