#include "ZmqRejoin.h"

#include <zmq.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

struct ZmqRejoin {
    void* pSocket;
    void* pEvents;
    std::string Endpoint;
};

namespace {
std::atomic<unsigned> NextWatch{0};

// A drop, and the words with which ZeroMQ says it is mending one itself.
constexpr int kRetryEvents = ZMQ_EVENT_CONNECT_RETRIED | ZMQ_EVENT_CONNECT_DELAYED | ZMQ_EVENT_CONNECTED;
constexpr int kEvents = ZMQ_EVENT_DISCONNECTED | kRetryEvents;
// ZeroMQ plans its retry right after the drop of a connection it will mend;
// a drop it leaves for good is followed by nothing.
constexpr long kRetryWaitMs = 50;

// Takes the reports waiting (each two frames: event and value, then the
// peer's address) and says whether the last word is a drop not being mended;
// Dropped stays as it was when no report waits.
void TakeReports(void* pEvents, bool& Dropped) {
    zmq_msg_t Report;
    zmq_msg_init(&Report);
    while (zmq_msg_recv(&Report, pEvents, ZMQ_DONTWAIT) >= 0) {
        if (!zmq_msg_more(&Report) || zmq_msg_size(&Report) < sizeof(uint16_t)) continue;
        uint16_t Event = 0;
        std::memcpy(&Event, zmq_msg_data(&Report), sizeof Event);
        if (Event == ZMQ_EVENT_DISCONNECTED)
            Dropped = true;
        else if (Event & kRetryEvents)
            Dropped = false;
    }
    zmq_msg_close(&Report);
}
}  // namespace

ZmqRejoin* ZmqRejoinWatch(void* pContext, void* pSocket, const char* pEndpoint) {
    if (pContext == nullptr || pSocket == nullptr || pEndpoint == nullptr || *pEndpoint == '\0')
        return nullptr;
    char Address[64];
    std::snprintf(Address, sizeof Address, "inproc://zmq-rejoin-%u", NextWatch.fetch_add(1));
    if (zmq_socket_monitor(pSocket, Address, kEvents) != 0) return nullptr;
    void* pEvents = zmq_socket(pContext, ZMQ_PAIR);
    if (pEvents == nullptr || zmq_connect(pEvents, Address) != 0) {
        zmq_socket_monitor(pSocket, nullptr, 0);
        if (pEvents != nullptr) zmq_close(pEvents);
        return nullptr;
    }
    int Linger = 0;
    zmq_setsockopt(pEvents, ZMQ_LINGER, &Linger, sizeof Linger);
    return new ZmqRejoin{pSocket, pEvents, pEndpoint};
}

ZmqRejoin* ZmqRejoinWatch(zsock_t* pSocket, const char* pEndpoint) {
    if (pSocket == nullptr) return nullptr;
    return ZmqRejoinWatch(zsys_init(), zsock_resolve(pSocket), pEndpoint);
}

bool ZmqRejoinCheck(ZmqRejoin* pWatch) {
    if (pWatch == nullptr) return false;
    bool bDropped = false;
    TakeReports(pWatch->pEvents, bDropped);
    // A connection ZeroMQ mends itself is left to it: attaching again would
    // throw away what the old attachment delivered and is not yet read.
    zmq_pollitem_t Item{pWatch->pEvents, 0, ZMQ_POLLIN, 0};
    while (bDropped && zmq_poll(&Item, 1, kRetryWaitMs) > 0) TakeReports(pWatch->pEvents, bDropped);
    if (!bDropped) return false;
    // Whatever is left of the old attachment goes first, so the peer is never
    // attached twice.
    zmq_disconnect(pWatch->pSocket, pWatch->Endpoint.c_str());
    return zmq_connect(pWatch->pSocket, pWatch->Endpoint.c_str()) == 0;
}

void* ZmqRejoinEvents(ZmqRejoin* pWatch) { return pWatch != nullptr ? pWatch->pEvents : nullptr; }

int ZmqRejoinEventsFd(ZmqRejoin* pWatch) {
    if (pWatch == nullptr) return -1;
    int Fd = -1;
    size_t Size = sizeof Fd;
    if (zmq_getsockopt(pWatch->pEvents, ZMQ_FD, &Fd, &Size) != 0) return -1;
    return Fd;
}

void ZmqRejoinStop(ZmqRejoin** ppWatch) {
    if (ppWatch == nullptr || *ppWatch == nullptr) return;
    zmq_socket_monitor((*ppWatch)->pSocket, nullptr, 0);
    zmq_close((*ppWatch)->pEvents);
    delete *ppWatch;
    *ppWatch = nullptr;
}
