/*
 * Tests the guard at three levels: the address rule called directly with text, a context's handler
 * asked over inproc with hand-made requests, and real publishers and subscribers passing a message
 * over tcp and ipc. The handler test runs in a context of its own and installs the guard first,
 * since Ask needs something to answer it; the end-to-end test uses CZMQ's context. Refusals are
 * judged both by the reply code and by what was printed to stdout.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zmq.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ZmqGuard.h"

namespace {

struct tsPeerCase {
    const char* pAddress;
    bool bAllowed;
};

TEST(ZmqGuardPeers, OnlyInternalNetworkAndLoopbackAreAllowed) {
    const tsPeerCase Cases[] = {
        {"169.254.44.72", true},
        {"169.254.2.3", true},
        {"169.254.0.0", true},
        {"169.254.255.255", true},
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"::1", true},
        {"::ffff:169.254.2.4", true},
        {"::ffff:127.0.0.1", true},
        {":0:0:1234", true},
        {"localhost:0:0:23271", true},
        {"localhost", false},
        {"localhost:0:0", false},
        {"otherhost:0:0:1", false},
        {"", true},
        {"169.253.255.255", false},
        {"169.255.0.1", false},
        {"170.254.0.1", false},
        {"10.254.2.3", false},
        {"192.168.1.10", false},
        {"0.0.0.0", false},
        {"255.255.255.255", false},
        {"128.0.0.1", false},
        {"::", false},
        {"::2", false},
        {"fe80::1", false},
        {"::ffff:10.0.0.1", false},
        {"2001:db8::1", false},
        {"169.254.1", false},
        {"169.254.1.1.1", false},
        {"169.254.1.256", false},
        {" 169.254.1.1", false},
        {"169.254.1.1 ", false},
        {"localhost", false},
        {":", false},
        {":1:2", false},
        {"::1:2", false},
        {":1:2:3:4", false},
        {":1::3", false},
        {":abc:1", false},
        {"169.254.1.1:5558", false},
    };
    for (const tsPeerCase& Case : Cases) {
        // The quotes in the message make a leading or trailing space visible when a case fails.
        EXPECT_EQ(Case.bAllowed, ZmqGuardPeerAllowed(Case.pAddress)) << "peer \"" << Case.pAddress << "\"";
    }
    EXPECT_FALSE(ZmqGuardPeerAllowed(nullptr));
}

std::vector<std::string> RecvAll(void* pSock) {
    std::vector<std::string> Frames;
    int More = 1;
    while (More) {
        zmq_msg_t Msg;
        zmq_msg_init(&Msg);
        // With the receive timeout set by Ask, a silent handler ends the loop here with no frames,
        // so the caller's size check fails instead of the test hanging.
        if (zmq_msg_recv(&Msg, pSock, 0) < 0) {
            zmq_msg_close(&Msg);
            break;
        }
        Frames.emplace_back(static_cast<const char*>(zmq_msg_data(&Msg)), zmq_msg_size(&Msg));
        More = zmq_msg_more(&Msg);
        zmq_msg_close(&Msg);
    }
    return Frames;
}

// Asks the context's handler about a peer the way libzmq does.
std::vector<std::string> Ask(void* pCtx, const char* pAddress, const char* pRequestId) {
    void* pReq = zmq_socket(pCtx, ZMQ_REQ);
    int Linger = 0, Timeout = 5000;
    // Without this, a request nobody took could hold up zmq_ctx_term after the socket is closed.
    zmq_setsockopt(pReq, ZMQ_LINGER, &Linger, sizeof(Linger));
    zmq_setsockopt(pReq, ZMQ_RCVTIMEO, &Timeout, sizeof(Timeout));
    EXPECT_EQ(0, zmq_connect(pReq, "inproc://zeromq.zap.01"));
    // The order is fixed by ZAP: version, request id, domain, address, identity, mechanism. REQ
    // adds the delimiter frame itself and strips it from the reply, so index 0 of the reply is the
    // version.
    const std::vector<std::string> Request = {"1.0", pRequestId, "unit", pAddress, "", "NULL"};
    for (size_t i = 0; i < Request.size(); ++i) {
        zmq_send(pReq, Request[i].data(), Request[i].size(), i + 1 < Request.size() ? ZMQ_SNDMORE : 0);
    }
    std::vector<std::string> Reply = RecvAll(pReq);
    zmq_close(pReq);
    return Reply;
}

size_t Count(const std::string& Text, const std::string& Word) {
    size_t N = 0;
    // Moving on by one character counts overlapping matches too: "aa" is found twice in "aaa".
    for (size_t At = Text.find(Word); At != std::string::npos; At = Text.find(Word, At + 1)) ++N;
    return N;
}

TEST(ZmqGuardHandler, AnswersByAddressAndLogsEachRefusedPeerOnce) {
    void* pCtx = zmq_ctx_new();
    void* pPub = zmq_socket(pCtx, ZMQ_PUB);
    ASSERT_FALSE(ZmqGuardInstall(pCtx, pPub));
    char Domain[32] = {};
    size_t Size = sizeof(Domain);
    // Without a ZAP domain libzmq does not ask the handler about a NULL-mechanism peer, so the
    // test reads back what the install set.
    ASSERT_EQ(0, zmq_getsockopt(pPub, ZMQ_ZAP_DOMAIN, Domain, &Size));
    EXPECT_STRNE("", Domain);
    // A second socket of the same context shares the one handler.
    void* pSecond = zmq_socket(pCtx, ZMQ_PUB);
    EXPECT_FALSE(ZmqGuardInstall(pCtx, pSecond));

    testing::internal::CaptureStdout();
    const std::vector<std::string> Ok = Ask(pCtx, "169.254.2.3", "a1");
    // The same address asks twice under different ids: both must be refused, but only the first
    // may be logged.
    const std::vector<std::string> No1 = Ask(pCtx, "10.77.0.9", "b2");
    const std::vector<std::string> No2 = Ask(pCtx, "10.77.0.9", "c3");
    const std::vector<std::string> No3 = Ask(pCtx, "192.168.0.5", "d4");
    const std::string Log = testing::internal::GetCapturedStdout();

    ASSERT_EQ(6u, Ok.size());
    EXPECT_EQ("1.0", Ok[0]);
    EXPECT_EQ("a1", Ok[1]);
    EXPECT_EQ("200", Ok[2]);
    // A refusal is a full six-frame reply as well; only the status tells it from an acceptance.
    for (const auto* pReply : {&No1, &No2, &No3}) {
        ASSERT_EQ(6u, pReply->size());
        EXPECT_EQ("400", (*pReply)[2]);
    }
    EXPECT_EQ("b2", No1[1]);
    EXPECT_EQ("c3", No2[1]);
    EXPECT_EQ(1u, Count(Log, "refused a connection from 10.77.0.9:")) << Log;
    EXPECT_EQ(1u, Count(Log, "refused a connection from 192.168.0.5:")) << Log;
    EXPECT_EQ(0u, Count(Log, "169.254.2.3")) << Log;

    zmq_close(pSecond);
    zmq_close(pPub);
    // Returns only once every socket of the context is closed, the handler's included, so a
    // handler that held on to its socket would hang the test here.
    zmq_ctx_term(pCtx);
}

// A guarded PUB bound on Endpoint ("*" port for tcp) reaches a SUB connected to it.
std::string ThroughGuard(const std::string& Endpoint) {
    zsock_t* pPub = zsock_new(ZMQ_PUB);
    // Installed before the bind, so that the first connection already meets the guard.
    EXPECT_FALSE(ZmqGuardInstall(pPub));
    int Port = zsock_bind(pPub, "%s", Endpoint.c_str());
    EXPECT_GE(Port, 0);
    std::string Target = Endpoint;
    if (Target.back() == '*') Target = Target.substr(0, Target.size() - 1) + std::to_string(Port);
    zsock_t* pSub = zsock_new_sub(Target.c_str(), "T");
    zsock_set_rcvtimeo(pSub, 100);
    // Publish until the subscription has gone through the handshake and the check.
    std::string Got;
    // A PUB drops what no subscriber has asked for yet, so one send could be lost. Each round
    // waits at most 100 ms for a message, which bounds the loop at about 10 seconds.
    for (int i = 0; i < 100 && Got.empty(); ++i) {
        zstr_sendx(pPub, "T", "hello", nullptr);
        char* pTopic = nullptr;
        char* pText = nullptr;
        if (zstr_recvx(pSub, &pTopic, &pText, nullptr) >= 0 && pText != nullptr) Got = pText;
        zstr_free(&pTopic);
        zstr_free(&pText);
    }
    zsock_destroy(&pSub);
    zsock_destroy(&pPub);
    return Got;
}

TEST(ZmqGuardHandler, LocalPeersGetMessagesThroughGuardedEndpoints) {
    EXPECT_EQ("hello", ThroughGuard("tcp://127.0.0.1:*"));
    const std::string Ipc = "ipc:///tmp/zmqguard-test-" + std::to_string(getpid());
    EXPECT_EQ("hello", ThroughGuard(Ipc));
    std::remove(Ipc.c_str() + 6);
}

}  // namespace
