/*
 * Connects SUB sockets to a czmq loop and passes each message, split into frames, to the handler
 * stored for its socket. Opening stores the handler in a process-wide map before the reader is
 * registered, the loop callback looks it up there, and closing removes the entry before the socket
 * is destroyed.
 */
#include "FrameReader.h"

#include <Platform/UnitAssert.h>

#include <map>

namespace {

struct Handler_s {
    FrameHandler_fn* pFn;
    void* pArg;
};

// Per socket; the loop hands the reader nothing but the socket.
std::map<zsock_t*, Handler_s> Handlers;

int ReadOne(zloop_t*, zsock_t* pSocket, void*) {
    Frames_t Frames;
    // A wake-up without a message also returns 0, since -1 from a reader would end the whole loop.
    if (!ReceiveFrames(pSocket, &Frames)) return 0;
    const auto It = Handlers.find(pSocket);
    if (It != Handlers.end()) It->second.pFn(Frames, It->second.pArg);
    return 0;
}

}  // namespace

zsock_t* OpenFrameReader(zloop_t* pLoop, const std::vector<std::string>& Endpoints, const char* pTopic,
                         FrameHandler_fn* pHandler, void* pArg) {
    UNIT_ASSERT(nullptr != pLoop);
    UNIT_ASSERT(nullptr != pHandler);
    zsock_t* pSocket = zsock_new(ZMQ_SUB);
    UNIT_ASSERT(nullptr != pSocket);
    if (pTopic != nullptr) zsock_set_subscribe(pSocket, pTopic);
    for (const std::string& E : Endpoints) UNIT_ASSERT(0 == zsock_connect(pSocket, "%s", E.c_str()));
    Handlers[pSocket] = {pHandler, pArg};
    UNIT_ASSERT(0 == zloop_reader(pLoop, pSocket, ReadOne, nullptr));
    zloop_reader_set_tolerant(pLoop, pSocket);
    return pSocket;
}

void CloseFrameReader(zloop_t* pLoop, zsock_t** ppSocket) {
    if (*ppSocket == nullptr) return;
    if (pLoop != nullptr) zloop_reader_end(pLoop, *ppSocket);
    Handlers.erase(*ppSocket);
    zsock_destroy(ppSocket);
}
