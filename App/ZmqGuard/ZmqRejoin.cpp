#include "ZmqRejoin.h"

#include <zmq.h>

#include <atomic>
#include <cstdio>
#include <string>

struct ZmqRejoin {
    void* pSocket;
    void* pEvents;
    std::string Endpoint;
};

namespace {
std::atomic<unsigned> NextWatch{0};
}

ZmqRejoin* ZmqRejoinWatch(void* pContext, void* pSocket, const char* pEndpoint) {
    if (pContext == nullptr || pSocket == nullptr || pEndpoint == nullptr || *pEndpoint == '\0')
        return nullptr;
    char Address[64];
    std::snprintf(Address, sizeof Address, "inproc://zmq-rejoin-%u", NextWatch.fetch_add(1));
    if (zmq_socket_monitor(pSocket, Address, ZMQ_EVENT_DISCONNECTED) != 0) return nullptr;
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
    zmq_msg_t Event;
    zmq_msg_init(&Event);
    // Each report is two frames (event and value, then the peer's address);
    // only drops are asked for, so any report is one.
    while (zmq_msg_recv(&Event, pWatch->pEvents, ZMQ_DONTWAIT) >= 0) {
        if (!zmq_msg_more(&Event)) bDropped = true;
    }
    zmq_msg_close(&Event);
    if (!bDropped) return false;
    // Whatever is left of the old attachment (a retry ZeroMQ has planned
    // itself) goes first, so the peer is never attached twice.
    zmq_disconnect(pWatch->pSocket, pWatch->Endpoint.c_str());
    return zmq_connect(pWatch->pSocket, pWatch->Endpoint.c_str()) == 0;
}

void* ZmqRejoinEvents(ZmqRejoin* pWatch) { return pWatch != nullptr ? pWatch->pEvents : nullptr; }

void ZmqRejoinStop(ZmqRejoin** ppWatch) {
    if (ppWatch == nullptr || *ppWatch == nullptr) return;
    zmq_socket_monitor((*ppWatch)->pSocket, nullptr, 0);
    zmq_close((*ppWatch)->pEvents);
    delete *ppWatch;
    *ppWatch = nullptr;
}
