#ifndef ZMQ_PUBLISHER_H
#define ZMQ_PUBLISHER_H

// Every publisher of the unit is made here. Its peers may send it nothing
// bigger than a subscription: ZeroMQ drops a peer that sends more before it
// stores anything, where a publisher without the limit keeps one huge
// subscription in its topic tree for good (hundreds of MB for 10 MB).

#include <czmq.h>

#include <cstdint>

constexpr int64_t ZMQ_PUBLISHER_MAX_MSG_BYTES = 256;

// A new PUB (or XPUB) socket of CZMQ's context under the limit; the caller
// binds or connects it and destroys it. Null when it cannot be made.
zsock_t* ZmqCreatePublisher(int Type = ZMQ_PUB);

// The same on a plain libzmq context; the caller closes it with zmq_close.
void* ZmqCreatePublisher(void* pContext, int Type = ZMQ_PUB);

#endif
