// Message size limits of the socket helpers, exact topic frames, and the
// bounded quote of outside text.
#include <Platform/OutsideText.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "ZmqUtils.h"

namespace {

int Ignore(zloop_t*, zsock_t*, void*) { return 0; }

// Waits up to 5 s for a message on the socket; the frames' sizes, or empty.
std::vector<size_t> ReceiveSizes(zsock_t* pSocket, int TimeoutMs = 5000) {
    std::vector<size_t> Sizes;
    zpoller_t* pPoller = zpoller_new(pSocket, nullptr);
    if (zpoller_wait(pPoller, TimeoutMs) == pSocket) {
        zmsg_t* pMsg = zmsg_recv(pSocket);
        for (zframe_t* p = zmsg_first(pMsg); p != nullptr; p = zmsg_next(pMsg))
            Sizes.push_back(zframe_size(p));
        zmsg_destroy(&pMsg);
    }
    zpoller_destroy(&pPoller);
    return Sizes;
}

void SendFrame(zsock_t* pSocket, size_t Size) {
    std::string Frame(Size, 'x');
    zframe_t* pFrame = zframe_new(Frame.data(), Frame.size());
    ASSERT_EQ(zframe_send(&pFrame, pSocket, 0), 0);
}

// Sends a frame of Size until the listener has one (the connection may still
// be forming), for at most 5 s; false when it never came or when a frame above
// Limit reached the listener. Earlier sends may arrive as duplicates.
bool Delivered(zsock_t* pPub, zsock_t* pListener, size_t Size, size_t Limit) {
    for (int i = 0; i < 50; ++i) {
        SendFrame(pPub, Size);
        bool Got = false;
        for (std::vector<size_t> Sizes = ReceiveSizes(pListener, 100); !Sizes.empty();
             Sizes = ReceiveSizes(pListener, 0)) {
            for (size_t S : Sizes) {
                if (S > Limit) return false;
                Got |= S == Size;
            }
        }
        if (Got) return true;
    }
    return false;
}

TEST(MessageSizeLimit, ListenerRefusesAFrameAboveItsLimitAndStillHearsTheRest) {
    zloop_t* pLoop = zloop_new();
    zsock_t* pListener =
        ZmqCreateListener(pLoop, "tcp://127.0.0.1:*", LCT_BIND, Ignore, 0, nullptr, nullptr, 1000);
    zsock_t* pPub = zsock_new(ZMQ_PUB);
    ASSERT_EQ(zsock_connect(pPub, "%s", zsock_endpoint(pListener)), 0);

    EXPECT_TRUE(Delivered(pPub, pListener, 1000, 1000));  // exactly the limit passes
    SendFrame(pPub, 1001);
    // ZeroMQ drops the connection on the oversized frame; the publisher
    // connects again and its next small frames arrive, never the big one.
    EXPECT_TRUE(Delivered(pPub, pListener, 10, 1000));
    SendFrame(pPub, 5000);
    EXPECT_TRUE(Delivered(pPub, pListener, 20, 1000));

    zsock_destroy(&pPub);
    zsock_destroy(&pListener);
    zloop_destroy(&pLoop);
}

// A connecting listener on a loop, fed by a publisher it connects to: the
// publisher sends small frames until one arrives, then an oversized one, and
// again small frames, Rounds times over.
struct RejoinRun {
    zsock_t* pPub = nullptr;
    int Rounds = 0;
    int Round = 0;
    bool Heard = false;  // a small frame of this round arrived
    bool OversizedSent = false;
    int Ticks = 0;
    std::vector<size_t> Sizes;
};

int CollectSizes(zloop_t*, zsock_t* pSocket, void* pArg) {
    auto* pRun = static_cast<RejoinRun*>(pArg);
    zmsg_t* pMsg = zmsg_recv_nowait(pSocket);
    if (pMsg == nullptr) return 0;
    const size_t Size = zframe_size(zmsg_first(pMsg));
    zmsg_destroy(&pMsg);
    pRun->Sizes.push_back(Size);
    if (Size == static_cast<size_t>(10 + pRun->Round)) pRun->Heard = true;
    return 0;
}

int RejoinTick(zloop_t*, int, void* pArg) {
    auto* pRun = static_cast<RejoinRun*>(pArg);
    if (++pRun->Ticks > 500) return -1;  // guard: the outcome is checked after the loop
    if (pRun->Heard) {
        if (pRun->Round == pRun->Rounds) return -1;
        SendFrame(pRun->pPub, 5000);
        ++pRun->Round;
        pRun->Heard = false;
    }
    // Each round's small frames have their own size, so an earlier round's
    // late copy does not count.
    SendFrame(pRun->pPub, 10 + pRun->Round);
    return 0;
}

struct RejoinCase {
    const char* pName;
    bool Tcp;
};

class ConnectingListener : public testing::TestWithParam<RejoinCase> {};

TEST_P(ConnectingListener, HearsItsPublisherAgainAfterAnOversizedFrame) {
    cTempDir Dir;
    zloop_t* pLoop = zloop_new();
    RejoinRun Run;
    Run.Rounds = 2;
    Run.pPub = zsock_new(ZMQ_PUB);
    ASSERT_GE(zsock_bind(Run.pPub, "%s", GetParam().Tcp ? "tcp://127.0.0.1:*" : Dir.Ipc("pub").c_str()), 0);
    zsock_t* pListener =
        ZmqCreateListener(pLoop, zsock_endpoint(Run.pPub), LCT_CONNECT, CollectSizes, 0, nullptr, &Run, 1000);
    zloop_timer(pLoop, 10, 0, RejoinTick, &Run);
    zloop_start(pLoop);
    // Every round's small frame came, after every oversized one, which never did.
    EXPECT_EQ(Run.Rounds, Run.Round);
    EXPECT_TRUE(Run.Heard);
    for (size_t S : Run.Sizes) EXPECT_LE(S, 1000u);
    ZmqDestroyListener(pLoop, &pListener);
    EXPECT_EQ(nullptr, pListener);
    zloop_destroy(&pLoop);
    zsock_destroy(&Run.pPub);
}

INSTANTIATE_TEST_SUITE_P(Endpoints, ConnectingListener,
                         testing::Values(RejoinCase{"Tcp", true}, RejoinCase{"Ipc", false}),
                         [](const testing::TestParamInfo<RejoinCase>& Info) { return Info.param.pName; });

TEST(MessageSizeLimit, PublisherDropsASubscriberWhoseSubscriptionIsTooBig) {
    zsock_t* pPub = ZmqCreatePublisher();
    ASSERT_GE(zsock_bind(pPub, "tcp://127.0.0.1:*"), 0);
    const std::string HugeTopic(ZMQ_PUBLISHER_MAX_MSG_BYTES, 'T');  // subscription is one byte more
    zsock_t* pGreedy = zsock_new_sub(zsock_endpoint(pPub), HugeTopic.c_str());
    zsock_t* pNormal = zsock_new_sub(zsock_endpoint(pPub), "T");
    ASSERT_NE(pGreedy, nullptr);
    ASSERT_NE(pNormal, nullptr);
    // The topic matches both subscriptions; only the normal one is in force.
    const std::string Message = HugeTopic + "payload";
    bool NormalGotIt = false;
    for (int i = 0; i < 50 && !NormalGotIt; ++i) {
        zstr_send(pPub, Message.c_str());
        NormalGotIt = !ReceiveSizes(pNormal, 100).empty();
    }
    EXPECT_TRUE(NormalGotIt);
    zstr_send(pPub, Message.c_str());
    EXPECT_FALSE(ReceiveSizes(pNormal, 2000).empty());
    EXPECT_TRUE(ReceiveSizes(pGreedy, 0).empty());
    zsock_destroy(&pNormal);
    zsock_destroy(&pGreedy);
    zsock_destroy(&pPub);
}

struct TopicCase {
    const char* pName;
    std::string Frame;
    bool IsSpeakers;
    bool Pops;  // ZmqPopTopic gives a text
};

class TopicFrame : public testing::TestWithParam<TopicCase> {};

TEST_P(TopicFrame, WholeFrameMustMatch) {
    const TopicCase& C = GetParam();
    zmsg_t* pMsg = zmsg_new();
    zmsg_addmem(pMsg, C.Frame.data(), C.Frame.size());
    zmsg_addstr(pMsg, "{}");
    EXPECT_EQ(C.IsSpeakers, ZmqFrameIsTopic(zmsg_first(pMsg), "Speakers"));
    char* pTopic = ZmqPopTopic(pMsg);
    EXPECT_EQ(C.Pops, pTopic != nullptr);
    if (pTopic != nullptr) {
        EXPECT_EQ(C.Frame, pTopic);
    }
    zstr_free(&pTopic);
    // The payload stays for the reader.
    EXPECT_EQ(1u, zmsg_size(pMsg));
    zmsg_destroy(&pMsg);
}

INSTANTIATE_TEST_SUITE_P(Table, TopicFrame,
                         testing::Values(TopicCase{"Exact", "Speakers", true, true},
                                         TopicCase{"Longer", "SpeakersXYZ", false, true},
                                         TopicCase{"Shorter", "Speaker", false, true},
                                         TopicCase{"EmbeddedNul", std::string("Speakers\0junk", 13), false,
                                                   false},
                                         TopicCase{"TrailingNul", std::string("Speakers\0", 9), false, false},
                                         TopicCase{"Empty", "", false, true}),
                         [](const testing::TestParamInfo<TopicCase>& Info) { return Info.param.pName; });

TEST(TopicFrame, MissingFramesGiveNothing) {
    EXPECT_FALSE(ZmqFrameIsTopic(nullptr, "Speakers"));
    zmsg_t* pMsg = zmsg_new();
    EXPECT_EQ(nullptr, ZmqPopTopic(pMsg));
    EXPECT_EQ(nullptr, ZmqPopTopic(nullptr));
    zmsg_destroy(&pMsg);
}

struct QuoteCase {
    const char* pName;
    std::string Text;
    size_t Max;
    std::string Expected;
};

class Quote : public testing::TestWithParam<QuoteCase> {};

TEST_P(Quote, BoundedPrefixWithLength) {
    const QuoteCase& C = GetParam();
    EXPECT_EQ(C.Expected, OutsideText::Quote(C.Text, C.Max));
    // The NUL-terminated form agrees, except that it does not count past the cut.
    if (C.Text.find('\0') == std::string::npos && C.Text.size() <= C.Max) {
        EXPECT_EQ(C.Expected, OutsideText::Quote(C.Text.c_str(), C.Max));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Quote,
                         testing::Values(QuoteCase{"Short", "Left", 8, "Left"},
                                         QuoteCase{"Exactly", "12345678", 8, "12345678"},
                                         QuoteCase{"Cut", "123456789", 8, "12345678... (9 bytes)"},
                                         QuoteCase{"ControlBytes", "a\nb\tc\x7f", 8, "a.b.c."},
                                         QuoteCase{"Nul", std::string("ab\0cd", 5), 8, "ab.cd"}),
                         [](const testing::TestParamInfo<QuoteCase>& Info) { return Info.param.pName; });

// Outside the table: its values are built, and copied, when the test program
// starts, once for each test it runs.
TEST(Quote, TenMegabytesAreCutToAPrefixWithTheLength) {
    EXPECT_EQ("zzzz... (10485760 bytes)", OutsideText::Quote(std::string(10 * 1024 * 1024, 'z'), 4));
}

TEST(Quote, LongCTextIsCutWithoutReadingItAll) {
    const std::string Long(1000, 'q');
    EXPECT_EQ(std::string(10, 'q') + "...", OutsideText::Quote(Long.c_str(), 10));
    EXPECT_EQ("(none)", OutsideText::Quote(static_cast<const char*>(nullptr)));
}

TEST(Quote, OncePerChangeRepeatsOnlyAfterADifferentSubject) {
    OutsideText::cOncePerChange Once;
    const struct {
        const char* pSubject;
        bool Reported;
    } Steps[] = {{"a", true}, {"a", false}, {"a", false}, {"b", true}, {"a", true}, {"a", false}};
    for (const auto& S : Steps) EXPECT_EQ(S.Reported, Once.ShouldReport(S.pSubject)) << S.pSubject;
    Once.Reset();
    EXPECT_TRUE(Once.ShouldReport("a"));
}

}  // namespace
