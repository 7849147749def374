#ifndef ZMQ_REJOIN_H
#define ZMQ_REJOIN_H

// ZeroMQ retries a connection the network lost, but one it dropped on a
// protocol error (a frame above ZMQ_MAXMSGSIZE, a garbled greeting) stays
// down for good: one oversized message would leave a reader deaf. The watch
// hears every drop through the socket's monitor and attaches the endpoint
// again, so bad input costs only the messages in flight.

#include <czmq.h>

struct ZmqRejoin;

// Watches a socket (of the given libzmq context) that is connected to
// pEndpoint; null on failure (the socket then works as before, unwatched).
ZmqRejoin* ZmqRejoinWatch(void* pContext, void* pSocket, const char* pEndpoint);

// The same for a CZMQ socket (CZMQ's process-wide context).
ZmqRejoin* ZmqRejoinWatch(zsock_t* pSocket, const char* pEndpoint);

// Takes the drops reported so far and attaches the endpoint again after one
// that ZeroMQ does not mend itself (it says so at once when it does; the
// check waits a few milliseconds for that word after a drop); true when it did.
bool ZmqRejoinCheck(ZmqRejoin* pWatch);

// Readable (ZMQ_POLLIN) when a drop waits for ZmqRejoinCheck: a loop's reader.
void* ZmqRejoinEvents(ZmqRejoin* pWatch);

// The same as a plain descriptor (-1 when there is none), which a poll set
// holds without asking ZeroMQ on every pass. It turns readable when reports
// arrive after the reports were last taken to the end, as ZmqRejoinCheck
// takes them: check once after putting it in a poll set.
int ZmqRejoinEventsFd(ZmqRejoin* pWatch);

// Ends the watch; call it while the socket is still open.
void ZmqRejoinStop(ZmqRejoin** ppWatch);

#endif
