#ifndef ZMQ_PUBLISHER_H
#define ZMQ_PUBLISHER_H

// Every publisher of the unit is made here. Its peers may send it nothing
// bigger than a subscription: ZeroMQ drops a peer that sends more before it
// stores anything, where a publisher without the limit keeps one huge
// subscription in its topic tree for good (hundreds of MB for 10 MB). Nor may
// one TCP connection send more than a budget of subscriptions in all: the
// publisher keeps each distinct one, so 10 MB of small ones cost it hundreds
// of MB as well (ZmqPublisherWatch.h).

#include <czmq.h>

#include <cstdint>

constexpr int64_t ZMQ_PUBLISHER_MAX_MSG_BYTES = 256;

// What one connection may send a publisher over its life: its handshake and
// every subscription and cancel. A subscriber of the unit sends a few hundred
// bytes; one that goes past the budget is dropped and, being a ZeroMQ peer,
// connects again with only the subscriptions it holds.
constexpr uint64_t ZMQ_PUBLISHER_PEER_BYTES = 32 * 1024;

// A new PUB (or XPUB) socket of CZMQ's context under the limit; the caller
// binds or connects it and destroys it. Null when it cannot be made.
zsock_t* ZmqCreatePublisher(int Type = ZMQ_PUB);

// The same on a plain libzmq context; the caller closes it with zmq_close.
void* ZmqCreatePublisher(void* pContext, int Type = ZMQ_PUB);

#endif
