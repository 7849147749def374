#pragma once
// Topic messaging helpers: the listener factory, the unit-status reader and
// the stop reader. Every message is a topic frame followed by one payload
// frame (a JSON text or a bare word).

#include <czmq.h>

#include <cstdint>

struct tsTopic {
    const char* pTopic;   // topic prefix to subscribe
};

enum teListenConnectType : int {
    LCT_BIND = 0,      // the listener binds and owns the endpoint
    LCT_CONNECT = 1,   // another process binds, the listener connects
    // any other value binds
};

// A reader of a zloop: 0 keeps the loop running, -1 ends it.
typedef int (*pCzmqCallback)(zloop_t* loop, zsock_t* socket, void* arg);

enum teSystemStatus {
    SS_ERR = 0,
    SS_OK = 1,
    SS_UNKNOWN = 2,
};

// A SUB socket attached to the endpoint, subscribed to the topics (every
// topic when NumTopics is 0) and registered as a tolerant reader of the loop.
// The caller owns the socket. Set-up failures end the process.
zsock_t* ZmqCreateListener(zloop_t* pLoop, const char* pSocketAddress, teListenConnectType ConnectType,
                           pCzmqCallback pMsgHandler, uint8_t NumTopics, const tsTopic* pTopics, void* pArg);

// Reader of "SysStatus": stores SS_OK, SS_ERR or SS_UNKNOWN through pStatus
// (a teSystemStatus*, may be null) for every wake-up. Always 0.
int SystemStatCallback(zloop_t* loop, zsock_t* socket, void* pStatus);

// Reader of "ServiceStop": -1 when the payload asks this program to stop.
int ParseSystemControl(zloop_t* loop, zsock_t* socket, void* arg);
