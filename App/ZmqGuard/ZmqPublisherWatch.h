#ifndef ZMQ_PUBLISHER_WATCH_H
#define ZMQ_PUBLISHER_WATCH_H

// A publisher keeps every distinct subscription a peer sends, one trie node a
// byte, for as long as the peer stays: the size limit bounds one of them, not
// how many. ZeroMQ gives no way to refuse one or to count them (a manual XPUB
// keeps them too), so the watch counts what each TCP connection has sent in
// all, which the kernel keeps for it, and drops a connection past its budget.
// It runs in a thread of its own beside the context's I/O thread and wakes
// only when a peer sends: nothing is added to sending.

// Watches every TCP connection the socket (of the given libzmq context)
// accepts or makes from now on. true on failure.
bool ZmqPublisherWatch(void* pContext, void* pSocket);

#endif
