/*
 * Sets the size limit on a new socket and only then starts the watch, so both are in place before
 * the caller binds or connects. A failed limit costs the caller the socket; a failed watch costs
 * only a log line.
 */
#include "ZmqPublisher.h"

#include <zmq.h>

#include <cstdio>

#include "ZmqPublisherWatch.h"

namespace {
bool LimitSubscriptions(void* pSocket) {
    const int64_t MaxBytes = ZMQ_PUBLISHER_MAX_MSG_BYTES;
    return zmq_setsockopt(pSocket, ZMQ_MAXMSGSIZE, &MaxBytes, sizeof MaxBytes) == 0;
}

// Without the watch the publisher still works, as one without the budget.
void Watch(void* pContext, void* pSocket) {
    // True means failure, so this return is the normal path.
    if (!ZmqPublisherWatch(pContext, pSocket)) return;
    std::printf("ZMQ_ERROR : cannot watch a publisher's subscribers: %s\n", zmq_strerror(zmq_errno()));
    std::fflush(stdout);
}
}  // namespace

zsock_t* ZmqCreatePublisher(int Type) {
    zsock_t* pSocket = zsock_new(Type);
    // zsock_destroy nulls pSocket, so the next line skips the watch and null is returned.
    if (pSocket != nullptr && !LimitSubscriptions(zsock_resolve(pSocket))) zsock_destroy(&pSocket);
    if (pSocket != nullptr) Watch(zsys_init(), zsock_resolve(pSocket));
    return pSocket;
}

void* ZmqCreatePublisher(void* pContext, int Type) {
    void* pSocket = pContext != nullptr ? zmq_socket(pContext, Type) : nullptr;
    if (pSocket != nullptr && !LimitSubscriptions(pSocket)) {
        zmq_close(pSocket);
        pSocket = nullptr;
    }
    if (pSocket != nullptr) Watch(pContext, pSocket);
    return pSocket;
}
