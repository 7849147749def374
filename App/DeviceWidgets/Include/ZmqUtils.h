#pragma once
// Topic messaging helpers: the listener factory, the unit-status reader and
// the stop reader. Every message is a topic frame followed by one payload
// frame (a JSON text or a bare word).

#include <czmq.h>

#include <cstdint>

#include "ZmqPublisher.h"  // ZmqCreatePublisher: every publisher is made there

struct tsTopic {
    const char* pTopic;  // topic prefix to subscribe
};

enum teListenConnectType : int {
    LCT_BIND = 0,     // the listener binds and owns the endpoint
    LCT_CONNECT = 1,  // another process binds, the listener connects
    // any other value binds
};

// A reader of a zloop: 0 keeps the loop running, -1 ends it.
typedef int (*pCzmqCallback)(zloop_t* loop, zsock_t* socket, void* arg);

enum teSystemStatus {
    SS_ERR = 0,
    SS_OK = 1,
    SS_UNKNOWN = 2,
};

// Largest message frame a socket takes in (ZMQ_MAXMSGSIZE). A peer that sends
// a bigger one is disconnected by ZeroMQ before the frame is stored, so no
// message can make a program grow without bound.
constexpr int64_t ZMQ_LISTENER_MAX_MSG_BYTES = 64 * 1024;  // commands, settings, status words
constexpr int64_t ZMQ_PRESET_MAX_MSG_BYTES = 256 * 1024;   // whole presets from the web/API server

// Sets the limit; it holds for connections made after the call, so it comes
// before bind or connect.
void ZmqLimitMessageSize(zsock_t* pSocket, int64_t MaxBytes);

// A SUB socket attached to the endpoint, subscribed to the topics (every
// topic when NumTopics is 0), taking frames of at most MaxMsgBytes, and
// registered as a tolerant reader of the loop. A connecting listener that
// ZeroMQ drops (a frame above the limit ends the connection for good) is
// attached again by the loop. The caller owns the socket and ends it with
// ZmqDestroyListener. Set-up failures end the process.
zsock_t* ZmqCreateListener(zloop_t* pLoop, const char* pSocketAddress, teListenConnectType ConnectType,
                           pCzmqCallback pMsgHandler, uint8_t NumTopics, const tsTopic* pTopics, void* pArg,
                           int64_t MaxMsgBytes = ZMQ_LISTENER_MAX_MSG_BYTES);

// Takes the listener off the loop (pLoop null when the loop is destroyed
// already) and destroys it; a plain zsock_destroy would leave its watch open
// and the program would hang at exit.
void ZmqDestroyListener(zloop_t* pLoop, zsock_t** ppSocket);

// True when the frame is exactly the topic: a subscription lets longer topics
// through ("SpeakersXYZ"), and a NUL inside the frame must not cut it short.
bool ZmqFrameIsTopic(zframe_t* pFrame, const char* pTopic);

// Pops the topic frame as a text (free it with zstr_free); null when the
// message has no frame or the frame holds a NUL, which no topic does.
char* ZmqPopTopic(zmsg_t* pMsg);

// Reader of "SysStatus": stores SS_OK, SS_ERR or SS_UNKNOWN through pStatus
// (a teSystemStatus*, may be null) for every wake-up. Always 0.
int SystemStatCallback(zloop_t* loop, zsock_t* socket, void* pStatus);

// Reader of "ServiceStop": -1 when the payload asks this program to stop.
int ParseSystemControl(zloop_t* loop, zsock_t* socket, void* arg);
