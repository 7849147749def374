#include "ZmqUtils.h"

#include <Contracts/Wire.h>
#include <Platform/UnitAssert.h>

#include <cstring>
#include <map>
#include <mutex>

#include "JsonParseUtils.h"
#include "ZmqGuard.h"
#include "ZmqRejoin.h"

namespace {

// The rejoin watch of every connecting listener, by socket: the socket's
// owner ends both through ZmqDestroyListener.
std::mutex WatchLock;
std::map<zsock_t*, ZmqRejoin*> Watches;

int OnListenerDropped(zloop_t*, zmq_pollitem_t*, void* pWatch) {
    ZmqRejoinCheck(static_cast<ZmqRejoin*>(pWatch));
    return 0;
}

// By its descriptor: drops are rare, and a ZeroMQ socket in the poll set
// would be asked for its state on every pass of the loop.
zmq_pollitem_t DropItem(ZmqRejoin* pWatch) {
    return zmq_pollitem_t{nullptr, ZmqRejoinEventsFd(pWatch), ZMQ_POLLIN, 0};
}

// A listener whose peer sent a frame above its limit is dropped by ZeroMQ
// and never connected again; the loop attaches it again. Without a watch the
// listener still works, it only stays deaf after such a drop.
void WatchListener(zloop_t* pLoop, zsock_t* pSocket, const char* pEndpoint) {
    ZmqRejoin* pWatch = ZmqRejoinWatch(pSocket, pEndpoint);
    if (pWatch == nullptr) return;
    zmq_pollitem_t Item = DropItem(pWatch);
    if (Item.fd < 0 || zloop_poller(pLoop, &Item, OnListenerDropped, pWatch) != 0) {
        ZmqRejoinStop(&pWatch);
        return;
    }
    zloop_poller_set_tolerant(pLoop, &Item);
    // The descriptor wakes the loop for reports after the first look only.
    ZmqRejoinCheck(pWatch);
    std::lock_guard<std::mutex> Lock(WatchLock);
    Watches[pSocket] = pWatch;
}

}  // namespace

void ZmqLimitMessageSize(zsock_t* pSocket, int64_t MaxBytes) {
    UNIT_ASSERT(pSocket != nullptr);
    UNIT_ASSERT(MaxBytes > 0);
    UNIT_ASSERT(zmq_setsockopt(zsock_resolve(pSocket), ZMQ_MAXMSGSIZE, &MaxBytes, sizeof MaxBytes) == 0);
}

bool ZmqFrameIsTopic(zframe_t* pFrame, const char* pTopic) {
    if (pFrame == nullptr || pTopic == nullptr) return false;
    const size_t Length = std::strlen(pTopic);
    return zframe_size(pFrame) == Length && std::memcmp(zframe_data(pFrame), pTopic, Length) == 0;
}

char* ZmqPopTopic(zmsg_t* pMsg) {
    if (pMsg == nullptr) return nullptr;
    zframe_t* pFrame = zmsg_pop(pMsg);
    if (pFrame == nullptr) return nullptr;
    char* pTopic = nullptr;
    if (std::memchr(zframe_data(pFrame), 0, zframe_size(pFrame)) == nullptr) pTopic = zframe_strdup(pFrame);
    zframe_destroy(&pFrame);
    return pTopic;
}

zsock_t* ZmqCreateListener(zloop_t* pLoop, const char* pSocketAddress, teListenConnectType ConnectType,
                           pCzmqCallback pMsgHandler, uint8_t NumTopics, const tsTopic* pTopics, void* pArg,
                           int64_t MaxMsgBytes) {
    UNIT_ASSERT(pLoop != nullptr);
    UNIT_ASSERT(pSocketAddress != nullptr);
    zsock_t* pSocket = zsock_new(ZMQ_SUB);
    UNIT_ASSERT(pSocket != nullptr);
    ZmqLimitMessageSize(pSocket, MaxMsgBytes);
    if (ConnectType != LCT_CONNECT) ZmqGuardInstall(pSocket);
    // The endpoint goes in as an argument, never as the format.
    int Result = ConnectType == LCT_CONNECT ? zsock_connect(pSocket, "%s", pSocketAddress)
                                            : zsock_bind(pSocket, "%s", pSocketAddress);
    UNIT_ASSERT(Result >= 0);
    if (NumTopics > 0) {
        UNIT_ASSERT(pTopics != nullptr);
        for (uint8_t i = 0; i < NumTopics; ++i) {
            UNIT_ASSERT(pTopics[i].pTopic != nullptr);
            zsock_set_subscribe(pSocket, pTopics[i].pTopic);
        }
    } else {
        zsock_set_subscribe(pSocket, "");
    }
    Result = zloop_reader(pLoop, pSocket, pMsgHandler, pArg);
    UNIT_ASSERT(Result == 0);
    zloop_reader_set_tolerant(pLoop, pSocket);
    if (ConnectType == LCT_CONNECT) WatchListener(pLoop, pSocket, pSocketAddress);
    return pSocket;
}

void ZmqDestroyListener(zloop_t* pLoop, zsock_t** ppSocket) {
    if (ppSocket == nullptr || *ppSocket == nullptr) return;
    ZmqRejoin* pWatch = nullptr;
    {
        std::lock_guard<std::mutex> Lock(WatchLock);
        auto It = Watches.find(*ppSocket);
        if (It != Watches.end()) {
            pWatch = It->second;
            Watches.erase(It);
        }
    }
    if (pLoop != nullptr) {
        if (pWatch != nullptr) {
            zmq_pollitem_t Item = DropItem(pWatch);
            zloop_poller_end(pLoop, &Item);
        }
        zloop_reader_end(pLoop, *ppSocket);
    }
    // The watch's monitor belongs to the socket, so it ends first.
    ZmqRejoinStop(&pWatch);
    zsock_destroy(ppSocket);
}

// The whole frame is the word: "Ok" followed by a NUL and more is not "Ok".
static bool FrameIsWord(zframe_t* pFrame, const char* pWord) {
    const size_t Length = std::strlen(pWord);
    return pFrame != nullptr && zframe_size(pFrame) == Length &&
           std::memcmp(zframe_data(pFrame), pWord, Length) == 0;
}

int SystemStatCallback(zloop_t* loop, zsock_t* socket, void* pStatus) {
    (void)loop;
    teSystemStatus Status = SS_UNKNOWN;
    zmsg_t* pMsg = zmsg_recv_nowait(socket);
    if (pMsg != nullptr) {
        char* pTopic = ZmqPopTopic(pMsg);
        if (pTopic != nullptr && std::strcmp(pTopic, Wire::Messaging::SysStatusTopic) == 0) {
            zframe_t* pWord = zmsg_pop(pMsg);
            if (FrameIsWord(pWord, "Ok")) {
                Status = SS_OK;
            } else if (FrameIsWord(pWord, "Error")) {
                Status = SS_ERR;
            }
            zframe_destroy(&pWord);
        }
        zstr_free(&pTopic);
        zmsg_destroy(&pMsg);
    }
    if (pStatus != nullptr) *static_cast<teSystemStatus*>(pStatus) = Status;
    return 0;
}

int ParseSystemControl(zloop_t* loop, zsock_t* socket, void* arg) {
    (void)loop;
    (void)arg;
    zmsg_t* pMsg = zmsg_recv_nowait(socket);
    if (pMsg == nullptr) return 0;
    int Result = 0;
    char* pTopic = ZmqPopTopic(pMsg);
    if (pTopic != nullptr && std::strcmp(pTopic, Wire::Messaging::ServiceStopTopic) == 0) {
        char* pData = zmsg_popstr(pMsg);
        if (pData != nullptr && JsonParseStop(pData)) Result = -1;
        zstr_free(&pData);
    }
    zstr_free(&pTopic);
    zmsg_destroy(&pMsg);
    return Result;
}
