// Every way of making a publisher gives it the subscription-sized limit.
#include <gtest/gtest.h>
#include <zmq.h>

#include "ZmqPublisher.h"

namespace {

// The failure values differ from libzmq's own -1, which means no limit: -3 says the query failed,
// -2 that it succeeded without writing a value.
int64_t Limit(void* pSocket) {
    int64_t Bytes = -2;
    size_t Size = sizeof Bytes;
    if (zmq_getsockopt(pSocket, ZMQ_MAXMSGSIZE, &Bytes, &Size) != 0) return -3;
    return Bytes;
}

TEST(ZmqPublisher, EveryPublisherTakesSubscriptionsOnly) {
    for (int Type : {ZMQ_PUB, ZMQ_XPUB}) {
        zsock_t* pCzmq = ZmqCreatePublisher(Type);
        ASSERT_NE(pCzmq, nullptr);
        EXPECT_EQ(zsock_type(pCzmq), Type);
        EXPECT_EQ(Limit(zsock_resolve(pCzmq)), ZMQ_PUBLISHER_MAX_MSG_BYTES) << Type;
        zsock_destroy(&pCzmq);

        void* pContext = zmq_ctx_new();
        void* pPlain = ZmqCreatePublisher(pContext, Type);
        ASSERT_NE(pPlain, nullptr);
        int Actual = -1;
        size_t Size = sizeof Actual;
        ASSERT_EQ(zmq_getsockopt(pPlain, ZMQ_TYPE, &Actual, &Size), 0);
        EXPECT_EQ(Actual, Type);
        EXPECT_EQ(Limit(pPlain), ZMQ_PUBLISHER_MAX_MSG_BYTES) << Type;
        zmq_close(pPlain);
        // The watcher thread holds a monitor reader in this context, so this returns only after
        // that thread has closed it.
        zmq_ctx_term(pContext);
    }
    // A plain subscriber is not one: the limit is the publishers' alone.
    zsock_t* pSub = zsock_new(ZMQ_SUB);
    EXPECT_EQ(Limit(zsock_resolve(pSub)), -1);
    zsock_destroy(&pSub);
    // A null context gives null before any socket is made, so there is nothing to close.
    EXPECT_EQ(ZmqCreatePublisher(nullptr, ZMQ_PUB), nullptr);
}

}  // namespace
