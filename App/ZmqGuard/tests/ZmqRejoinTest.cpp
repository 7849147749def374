/*
 * Runs the ZmqRejoin watch against real ZeroMQ sockets on the loopback address. A tsLink holds one
 * publisher, one subscriber and the watch on that subscriber, and each test builds its own so that
 * no connection carries over. StartWatched brings a link to a known quiet state; a test then
 * breaks the connection, or passes nothing to watch, and looks at what the check returns and what
 * the reader still receives. Reached drives the recovery, because it calls the check between
 * probes.
 */
#include <gtest/gtest.h>
#include <zmq.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ZmqRejoin.h"

namespace {

// A 64-bit type because ZMQ_MAXMSGSIZE takes its value as an int64_t.
constexpr int64_t kMaxBytes = 1024;

struct tsLink {
    void* pCtx = zmq_ctx_new();
    void* pPub = nullptr;
    void* pSub = nullptr;
    ZmqRejoin* pWatch = nullptr;
    std::string Endpoint;

    // An ASSERT here ends only this method, so StartWatched wraps the call to stop as well. Where
    // may refer to Endpoint itself, as in the restart case: Endpoint is overwritten only after the
    // last use of Where.
    void Bind(const std::string& Where) {
        pPub = zmq_socket(pCtx, ZMQ_PUB);
        int Linger = 0;
        zmq_setsockopt(pPub, ZMQ_LINGER, &Linger, sizeof Linger);
        // The port of a publisher just closed is freed in the background.
        int Rc = zmq_bind(pPub, Where.c_str());
        // Waits at most 100 times 20 ms, about two seconds, and only while the address is in use;
        // another error fails at once.
        for (int i = 0; i < 100 && Rc != 0 && zmq_errno() == EADDRINUSE; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Rc = zmq_bind(pPub, Where.c_str());
        }
        ASSERT_EQ(0, Rc) << zmq_strerror(zmq_errno());
        char Last[256] = {};
        size_t Size = sizeof Last;
        // Turns the wildcard port into the number the system chose, so Connect and a later Bind
        // can use the same address.
        zmq_getsockopt(pPub, ZMQ_LAST_ENDPOINT, Last, &Size);
        Endpoint = Last;
    }
    void Connect() {
        pSub = zmq_socket(pCtx, ZMQ_SUB);
        int Linger = 0, Timeout = 50;
        // Set before zmq_connect, since ZeroMQ applies most options only to connections made
        // afterwards.
        zmq_setsockopt(pSub, ZMQ_LINGER, &Linger, sizeof Linger);
        zmq_setsockopt(pSub, ZMQ_RCVTIMEO, &Timeout, sizeof Timeout);
        zmq_setsockopt(pSub, ZMQ_MAXMSGSIZE, &kMaxBytes, sizeof kMaxBytes);
        zmq_setsockopt(pSub, ZMQ_SUBSCRIBE, "T", 1);
        ASSERT_EQ(0, zmq_connect(pSub, Endpoint.c_str()));
    }
    void Send(const std::string& Body) {
        zmq_send(pPub, "T", 1, ZMQ_SNDMORE);
        zmq_send(pPub, Body.data(), Body.size(), 0);
    }
    // The body of the next message, or "" when none came within the timeout.
    std::string Receive() {
        // Each frame overwrites Body, so the topic "T" is replaced by the frame after it. An empty
        // body would look like a timeout, so the tests send none.
        std::string Body;
        zmq_msg_t Frame;
        zmq_msg_init(&Frame);
        while (zmq_msg_recv(&Frame, pSub, 0) >= 0) {
            Body.assign(static_cast<const char*>(zmq_msg_data(&Frame)), zmq_msg_size(&Frame));
            if (!zmq_msg_more(&Frame)) break;
        }
        zmq_msg_close(&Frame);
        return Body;
    }
    // Publishes probes, checking the watch between them, until one arrives.
    bool Reached() {
        // A publisher drops what it sends while no subscriber is attached, so one probe is not
        // enough. With the 50 ms receive timeout, 200 rounds give up after roughly ten seconds.
        for (int i = 0; i < 200; ++i) {
            ZmqRejoinCheck(pWatch);
            Send("probe");
            if (Receive() == "probe") return true;
        }
        return false;
    }
    // A watched reader that has heard its publisher, with nothing left to read.
    void StartWatched() {
        ASSERT_NO_FATAL_FAILURE(Bind("tcp://127.0.0.1:*"));
        ASSERT_NO_FATAL_FAILURE(Connect());
        pWatch = ZmqRejoinWatch(pCtx, pSub, Endpoint.c_str());
        ASSERT_NE(nullptr, pWatch);
        ASSERT_TRUE(Reached());
        // Several probes may have been sent before the first was read; leftovers would be mistaken
        // for later messages.
        while (!Receive().empty()) {
        }
    }
    ~tsLink() {
        // The watch goes first, while the context and the reader it was given still exist.
        // zmq_ctx_term blocks until the context's sockets are closed, so it comes last.
        ZmqRejoinStop(&pWatch);
        if (pSub != nullptr) zmq_close(pSub);
        if (pPub != nullptr) zmq_close(pPub);
        zmq_ctx_term(pCtx);
    }
};

// What ends the first connection.
enum class teDrop { OversizedFrame, PublisherRestarted };

TEST(ZmqRejoin, AReaderDroppedByItsPeerIsAttachedAgainOnce) {
    for (teDrop Drop : {teDrop::OversizedFrame, teDrop::PublisherRestarted}) {
        SCOPED_TRACE(Drop == teDrop::OversizedFrame ? "oversized frame" : "publisher restarted");
        tsLink Link;
        ASSERT_NO_FATAL_FAILURE(Link.StartWatched());
        // With the connection still up, the check has nothing to do and returns false.
        EXPECT_FALSE(ZmqRejoinCheck(Link.pWatch));

        if (Drop == teDrop::OversizedFrame) {
            // 4096 bytes against the reader's limit of 1024, so the reader's side refuses the
            // frame and drops the connection.
            Link.Send(std::string(kMaxBytes * 4, 'x'));
        } else {
            zmq_close(Link.pPub);
            // Binding to the recorded endpoint brings the new publisher up where the reader
            // expects it; Bind also replaces the closed pPub.
            Link.Bind(Link.Endpoint);
        }
        ASSERT_TRUE(Link.Reached());
        while (!Link.Receive().empty()) {
        }

        // Attached once: every message comes exactly once, in order.
        for (int i = 0; i < 5; ++i) Link.Send(std::to_string(i));
        std::vector<std::string> Got;
        // Ends at the first timeout. A reader attached twice would give "0", "0", "1", "1" and so
        // on, which the comparison rejects.
        for (std::string Body = Link.Receive(); !Body.empty(); Body = Link.Receive()) Got.push_back(Body);
        EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3", "4"}), Got);
        ZmqRejoinStop(&Link.pWatch);
        EXPECT_EQ(nullptr, Link.pWatch);
    }
}

TEST(ZmqRejoin, WhatAPublisherSentBeforeItWentAwayIsStillRead) {
    tsLink Link;
    ASSERT_NO_FATAL_FAILURE(Link.StartWatched());

    // The last word arrives, then its publisher goes; the reader reads only
    // after the watch has heard of the drop.
    Link.Send("last");
    zmq_pollitem_t Waiting{Link.pSub, 0, ZMQ_POLLIN, 0};
    // Proves that "last" is already queued at the reader. With a linger of zero, closing the
    // publisher earlier could discard it unsent.
    ASSERT_EQ(1, zmq_poll(&Waiting, 1, 2000));
    zmq_close(Link.pPub);
    // Keeps the destructor from closing the socket a second time.
    Link.pPub = nullptr;
    zmq_pollitem_t Drop{ZmqRejoinEvents(Link.pWatch), 0, ZMQ_POLLIN, 0};
    ASSERT_EQ(1, zmq_poll(&Drop, 1, 2000));

    EXPECT_FALSE(ZmqRejoinCheck(Link.pWatch)) << "ZeroMQ retries this connection itself";
    EXPECT_EQ("last", Link.Receive());
}

TEST(ZmqRejoin, NothingToWatchGivesNoWatch) {
    tsLink Link;
    Link.Bind("tcp://127.0.0.1:*");
    Link.Connect();
    EXPECT_EQ(nullptr, ZmqRejoinWatch(nullptr, Link.pSub, Link.Endpoint.c_str()));
    EXPECT_EQ(nullptr, ZmqRejoinWatch(Link.pCtx, nullptr, Link.Endpoint.c_str()));
    EXPECT_EQ(nullptr, ZmqRejoinWatch(Link.pCtx, Link.pSub, ""));
    // The cast selects the overload that takes a zsock_t; a bare nullptr names no type.
    EXPECT_EQ(nullptr, ZmqRejoinWatch(static_cast<zsock_t*>(nullptr), "tcp://127.0.0.1:1"));
    EXPECT_FALSE(ZmqRejoinCheck(nullptr));
    EXPECT_EQ(nullptr, ZmqRejoinEvents(nullptr));
    ZmqRejoin* pNone = nullptr;
    ZmqRejoinStop(&pNone);
}

}  // namespace
