/*
 * Connects a subscriber socket for one topic to an address and port, then takes messages off it
 * without blocking. A handler given to CreateTcpListener can call ReceiveTopicAndText, whose true
 * result means that nothing was waiting.
 */
#include "ReaderUtils.h"

#include <Platform/UnitAssert.h>

#include "NetworkUtils.h"

zsock_t* CreateTcpListener(zloop_t* pLoop, const char* pAddress, const char* pPort, const char* pTopic,
                           pCzmqCallback pHandler) {
    UNIT_ASSERT(nullptr != pLoop);
    char Endpoint[64];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pAddress ? pAddress : "", pPort);
    const tsTopic Topics[] = {{pTopic}};
    return ZmqCreateListener(pLoop, Endpoint, LCT_CONNECT, pHandler, 1, Topics, nullptr);
}

void DestroyListener(zloop_t* pLoop, zsock_t** ppSocket) { ZmqDestroyListener(pLoop, ppSocket); }

bool ReceiveTopicAndText(zsock_t* pSocket, std::string* pTopic, std::string* pText, bool* pHasText) {
    zmsg_t* pMessage = zmsg_recv_nowait(pSocket);
    if (pMessage == nullptr) return true;
    zframe_t* pTopicFrame = zmsg_first(pMessage);
    zframe_t* pTextFrame = zmsg_next(pMessage);
    // Frame data carries no terminating zero, so the length comes from the frame; a missing frame
    // gives an empty string.
    pTopic->assign(pTopicFrame ? reinterpret_cast<const char*>(zframe_data(pTopicFrame)) : "",
                   pTopicFrame ? zframe_size(pTopicFrame) : 0);
    *pHasText = pTextFrame != nullptr;
    pText->assign(pTextFrame ? reinterpret_cast<const char*>(zframe_data(pTextFrame)) : "",
                  pTextFrame ? zframe_size(pTextFrame) : 0);
    // Both strings hold their own copies by now, so the frames can go.
    zmsg_destroy(&pMessage);
    return false;
}
