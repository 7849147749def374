#include "ZmqPublisher.h"

#include <zmq.h>

namespace {
bool LimitSubscriptions(void* pSocket) {
    const int64_t MaxBytes = ZMQ_PUBLISHER_MAX_MSG_BYTES;
    return zmq_setsockopt(pSocket, ZMQ_MAXMSGSIZE, &MaxBytes, sizeof MaxBytes) == 0;
}
}  // namespace

zsock_t* ZmqCreatePublisher(int Type) {
    zsock_t* pSocket = zsock_new(Type);
    if (pSocket != nullptr && !LimitSubscriptions(zsock_resolve(pSocket))) zsock_destroy(&pSocket);
    return pSocket;
}

void* ZmqCreatePublisher(void* pContext, int Type) {
    void* pSocket = pContext != nullptr ? zmq_socket(pContext, Type) : nullptr;
    if (pSocket != nullptr && !LimitSubscriptions(pSocket)) {
        zmq_close(pSocket);
        pSocket = nullptr;
    }
    return pSocket;
}
