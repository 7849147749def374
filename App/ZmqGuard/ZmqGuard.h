#ifndef ZMQ_GUARD_H
#define ZMQ_GUARD_H

// Who may connect to the unit's TCP endpoints: the boards' internal
// link-local network (169.254.0.0/16) and loopback, nobody else. The check is
// ZeroMQ's own authentication hook (ZAP): one handler per context answers for
// every socket that carries the guard's domain. Refusals are logged once per
// peer address.

#include <czmq.h>

// true when a peer at this address may connect. pAddress is the peer's
// numeric address as ZeroMQ reports it; an ipc peer (empty, or the ":uid:gid:pid"
// form) is local by construction and allowed.
bool ZmqGuardPeerAllowed(const char* pAddress);

// Puts the socket (of the given libzmq context) under the guard, starting the
// context's handler on first use. Call before binding. true on failure.
bool ZmqGuardInstall(void* pContext, void* pSocket);

// The same for a CZMQ socket (CZMQ's process-wide context).
bool ZmqGuardInstall(zsock_t* pSocket);

#endif
