// The ZeroMQ-Qt bridge over real sockets on 127.0.0.1.
#include <arpa/inet.h>
#include <czmq.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QList>
#include <cstdio>

#include "FpTestBench.h"
#include "FpZmq.h"
#include "NetworkManageIp.h"
#include "ZmqQtListenerBase.h"
#include "ZmqQtPublisher.h"

namespace {

// Ends the capture begun by CaptureStdout, so each call needs a CaptureStdout of its own before
// it.
std::string Captured() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Records what the listener hands out, frame by frame.
struct Recorder {
    QList<QList<QByteArray>> Messages;
    // Counts calls of Take; a test that checks single ticks sets it back to 0 before each poll.
    int PerTick = 0;
    // Copies the bytes of each frame, so the record stays valid after the message is gone. The
    // message itself is only read and not destroyed here.
    void Take(zmsg_t* pMessage) {
        ++PerTick;
        QList<QByteArray> Frames;
        for (zframe_t* p = zmsg_first(pMessage); p != nullptr; p = zmsg_next(pMessage))
            Frames.append(
                QByteArray(reinterpret_cast<const char*>(zframe_data(p)), static_cast<int>(zframe_size(p))));
        Messages.append(Frames);
    }
};

class BridgeTest : public ::testing::Test {
protected:
    // Selects the menu build afresh for each test, because
    // SecondBindOnSamePortIsReportedAndKeptUnbound leaves the meter build selected.
    void SetUp() override { FpTest::UseBuild(eFpBuildMenu); }
    // Removes the interface query that PublisherBindsOnEveryAddress installs. TearDown also runs
    // after a failed ASSERT, so the replacement does not leak into the next test.
    void TearDown() override { cNetworkManageIp::SetInterfaceQueryForTests(nullptr); }
};

TEST_F(BridgeTest, ListenerTakesOneWholeMessagePerTickInOrder) {
    FpTest::PeerPublisher Peer;
    ASSERT_GT(Peer.Port(), 0);
    cZmqQtListenerBase Listener;
    Recorder Rec;
    QObject::connect(&Listener, &cZmqQtListenerBase::sigMessageReceived, [&](zmsg_t* p) { Rec.Take(p); });
    Listener.SockInit(FpZmq::Endpoint("127.0.0.1", Peer.PortText().constData()).constData());
    // ZeroMQ matches subscriptions by prefix: "Topic" lets TopicA, TopicB and TopicC through and
    // keeps Other out.
    Listener.SockSubscribe("Topic");
    // A long period: the test makes the ticks itself.
    Listener.StartPolling(60000);
    ASSERT_TRUE(Listener.IsPolling());
    // Without this wait the first messages could be sent before the subscription arrives, and the
    // publisher would drop them.
    ASSERT_TRUE(Peer.WaitForSubscription("Topic"));

    Peer.Send("TopicA", "{\"n\": 1}");
    Peer.Send("Other", "never");
    Peer.Send("TopicB", "{\"n\": 2}");
    Peer.SendFrames({"TopicC", "x", "y"});
    int Ticks = 0;
    bool bAll = FpTest::PumpUntil([&] {
        Rec.PerTick = 0;
        Listener.PollMyListener();
        ++Ticks;
        // EXPECT rather than ASSERT, since a failing ASSERT returns without a value and this
        // lambda must return bool.
        EXPECT_LE(Rec.PerTick, 1);
        return Rec.Messages.size() == 3;
    });
    ASSERT_TRUE(bAll);
    // Three messages at no more than one per tick need at least three ticks; empty ticks while
    // data is still on its way make it more.
    EXPECT_GE(Ticks, 3);
    EXPECT_EQ(Rec.Messages[0], (QList<QByteArray>{"TopicA", "{\"n\": 1}"}));
    EXPECT_EQ(Rec.Messages[1], (QList<QByteArray>{"TopicB", "{\"n\": 2}"}));
    // A message of three frames arrives as one record, not cut down to topic and text.
    EXPECT_EQ(Rec.Messages[2], (QList<QByteArray>{"TopicC", "x", "y"}));
}

TEST_F(BridgeTest, PollingTimerDeliversMessages) {
    FpTest::PeerPublisher Peer;
    cZmqQtListenerBase Listener;
    Recorder Rec;
    QObject::connect(&Listener, &cZmqQtListenerBase::sigMessageReceived, [&](zmsg_t* p) { Rec.Take(p); });
    Listener.SockInit(FpZmq::Endpoint("127.0.0.1", Peer.PortText().constData()).constData());
    Listener.SockSubscribe("Beat");
    Listener.StartPolling(10);
    // Started twice: still one message per tick, not two.
    Listener.StartPolling(10);
    ASSERT_TRUE(Peer.WaitForSubscription("Beat"));
    for (int i = 0; i < 5; ++i) Peer.Send("Beat", QByteArray::number(i));
    // No manual polls here: PumpUntil runs the event loop, and the listener's own timer fetches
    // the messages.
    ASSERT_TRUE(FpTest::PumpUntil([&] { return Rec.Messages.size() == 5; }));
    // The texts 0 to 4 in their places show that nothing was lost, doubled or swapped.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Rec.Messages[i].at(1), QByteArray::number(i));
}

TEST_F(BridgeTest, ListenerSetUpOutOfOrderIsReportedAndStaysSilent) {
    cZmqQtListenerBase Listener;
    testing::internal::CaptureStdout();
    // No socket and no topic yet, so polling must be refused with a report.
    Listener.StartPolling(10);
    EXPECT_NE(
        Captured().find("ZQT ERROR : Socket must be initialized and assigned topics before polling starts."),
        std::string::npos);
    EXPECT_FALSE(Listener.IsPolling());

    testing::internal::CaptureStdout();
    // An endpoint without a port cannot be connected. The SockSubscribe that follows must then
    // complain as if SockInit had not been called, which shows that the failed attempt left no
    // half-ready socket behind.
    Listener.SockInit("tcp://no-port-here");
    Listener.SockSubscribe("Topic");
    Listener.SockInit(nullptr);
    // One capture holds the reports of all three calls, so each is searched for separately.
    std::string Out = Captured();
    EXPECT_NE(Out.find("ZQT ERROR : Unable to connect to socket: tcp://no-port-here"), std::string::npos);
    EXPECT_NE(Out.find("ZQT ERROR : You must initialize the socket before assigning topics."),
              std::string::npos);
    EXPECT_NE(Out.find("ZQT ERROR : Null input to SockInit()."), std::string::npos);
    EXPECT_FALSE(Listener.IsSocketReady());
    Listener.PollMyListener();  // nothing to poll, nothing breaks
}

TEST_F(BridgeTest, EndpointKeepsAtMost31Characters) {
    struct Case {
        const char* pAddress;
        const char* pPort;
        const char* pExpected;
    } Cases[] = {
        {"169.254.2.3", "5591", "tcp://169.254.2.3:5591"},
        {"0.0.0.0", "5560", "tcp://0.0.0.0:5560"},
        {"169.254.100.200", "123456789012", "tcp://169.254.100.200:123456789"},
        {nullptr, "1", "tcp://:1"},
    };
    for (const Case& C : Cases) EXPECT_EQ(FpZmq::Endpoint(C.pAddress, C.pPort), QByteArray(C.pExpected));
}

TEST_F(BridgeTest, PublisherSendsTopicThenTextWithoutTerminator) {
    cZmqQtPublisher Pub;
    int Port = FpTest::FreeTcpPort();
    Pub.InitSocket("127.0.0.1", QByteArray::number(Port).constData());
    ASSERT_TRUE(Pub.IsBound());
    FpTest::PeerSubscriber Sub("tcp://127.0.0.1:" + QByteArray::number(Port), {"PresetRecall"});
    // Only after a probe has come through is the subscription known to be in place, so the single
    // message below cannot be dropped.
    ASSERT_TRUE(Sub.SyncWith(&Pub));
    Pub.sltZmqPublish("PresetRecall", "{\"Name\": \"A\"}");
    QList<QByteArray> Frames;
    ASSERT_TRUE(Sub.Receive(&Frames));
    // QByteArray compares lengths too, so a zero byte sent along after the text would make this
    // fail.
    EXPECT_EQ(Frames, (QList<QByteArray>{"PresetRecall", "{\"Name\": \"A\"}"}));
}

TEST_F(BridgeTest, PublisherWithoutSocketOrWithNullTextDoesNotSend) {
    cZmqQtPublisher Unbound;
    testing::internal::CaptureStdout();
    Unbound.sltZmqPublish("Topic", "{}");
    // Publishing before InitSocket is silent: no message and no error text.
    EXPECT_EQ(Captured(), "");

    cZmqQtPublisher Pub;
    int Port = FpTest::FreeTcpPort();
    Pub.InitSocket("127.0.0.1", QByteArray::number(Port).constData());
    FpTest::PeerSubscriber Sub("tcp://127.0.0.1:" + QByteArray::number(Port), {"Topic"});
    // Done before the capture starts, so the capture holds only what the two null calls print.
    ASSERT_TRUE(Sub.SyncWith(&Pub));
    testing::internal::CaptureStdout();
    Pub.sltZmqPublish("Topic", nullptr);
    Pub.sltZmqPublish(nullptr, "{}");
    EXPECT_NE(Captured().find("BRX_ERROR : sending"), std::string::npos);
    // Messages of one publisher arrive in order. Had the call with null text sent something on
    // "Topic", it would be received ahead of "after".
    Pub.sltZmqPublish("Topic", "after");
    QList<QByteArray> Frames;
    ASSERT_TRUE(Sub.Receive(&Frames));
    EXPECT_EQ(Frames, (QList<QByteArray>{"Topic", "after"}));
}

TEST_F(BridgeTest, SecondBindOnSamePortIsReportedAndKeptUnbound) {
    struct Case {
        FpBuild_e Build;
        // Whether this build's error text includes the endpoint; the menu build does, the meter
        // build does not.
        bool bNamesEndpoint;
    } Cases[] = {{eFpBuildMenu, true}, {eFpBuildMeter, false}};
    for (const Case& C : Cases) {
        FpTest::UseBuild(C.Build);
        int Port = FpTest::FreeTcpPort();
        QByteArray PortText = QByteArray::number(Port);
        cZmqQtPublisher First, Second;
        First.InitSocket("127.0.0.1", PortText.constData());
        ASSERT_TRUE(First.IsBound());
        testing::internal::CaptureStdout();
        // First still holds the port, so this bind has to fail.
        Second.InitSocket("127.0.0.1", PortText.constData());
        std::string Out = Captured();
        std::string Expected = C.bNamesEndpoint
                                   ? "BRX_ERROR : Failed to bind socket in ZmqQtPublisher. tcp://127.0.0.1:" +
                                         PortText.toStdString() + " \n"
                                   : "BRX_ERROR : Failed to bind socket in ZmqQtPublisher.\n";
        // The whole output is compared, including the blank before the line end in the menu build,
        // so extra output would fail as well.
        EXPECT_EQ(Out, Expected);
        EXPECT_FALSE(Second.IsBound());
        Second.sltZmqPublish("Topic", "{}");  // goes nowhere, harmlessly
    }
}

// True when a plain socket can take Address:Port; false also while anybody
// holds the port on the wildcard address.
bool PortFreeOn(const char* pAddress, int Port) {
    int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in Addr = {};
    Addr.sin_family = AF_INET;
    inet_pton(AF_INET, pAddress, &Addr.sin_addr);
    Addr.sin_port = htons(static_cast<uint16_t>(Port));
    bool bFree = ::bind(Fd, reinterpret_cast<struct sockaddr*>(&Addr), sizeof(Addr)) == 0;
    ::close(Fd);
    return bFree;
}

// On every address of the board, whatever eth0 has: a peer reaches it by
// loopback or by any other address the board has.
TEST_F(BridgeTest, PublisherBindsOnEveryAddress) {
    // Once eth0 has an address of its own, once it has none. The publisher must behave the same in
    // both cases.
    for (const char* pEth0 : {"127.0.0.2", ""}) {
        cNetworkManageIp::SetInterfaceQueryForTests([pEth0](const QString& Name, bool bMac) {
            return (Name == "eth0" && !bMac) ? QString(pEth0) : QString();
        });
        int Port = FpTest::FreeTcpPort();
        cZmqQtPublisher Pub;
        Pub.InitSocket(QByteArray::number(Port).constData());
        ASSERT_TRUE(Pub.IsBound()) << pEth0;
        EXPECT_FALSE(PortFreeOn("127.0.0.1", Port)) << pEth0;
        EXPECT_FALSE(PortFreeOn("127.0.0.3", Port)) << pEth0;
        for (const char* pPeer : {"127.0.0.1", "127.0.0.3"}) {
            // A new subscriber for each address, which must sync again because its connection and
            // subscription are new.
            FpTest::PeerSubscriber Sub(QByteArray("tcp://") + pPeer + ":" + QByteArray::number(Port),
                                       {"Topic"});
            ASSERT_TRUE(Sub.SyncWith(&Pub)) << pPeer;
            Pub.sltZmqPublish("Topic", "on every address");
            QList<QByteArray> Frames;
            ASSERT_TRUE(Sub.Receive(&Frames)) << pPeer;
            // value(1) yields an empty array when the second frame is absent, so a short message
            // fails the check instead of reading past the list.
            EXPECT_EQ(Frames.value(1), QByteArray("on every address"));
        }
    }
}

// A backlog is worked off in a few ticks: each tick takes what is waiting (up to
// its bound), hands out every action message in order, and of a state topic
// only the newest.
TEST_F(BridgeTest, DrainingListenerWorksOffABacklogAndKeepsTheNewestState) {
    FpTest::PeerPublisher Peer;
    cZmqQtListenerBase Listener;
    Recorder Rec;
    QObject::connect(&Listener, &cZmqQtListenerBase::sigMessageReceived, [&](zmsg_t* p) { Rec.Take(p); });
    // The bound lies above the 904 messages sent below (900 Page, 3 Act and the closing "end"), so
    // one tick may take the whole backlog if it has arrived.
    Listener.SetMaxMessagesPerTick(1000);
    Listener.SetNewestWins("Page");
    Listener.SockInit(FpZmq::Endpoint("127.0.0.1", Peer.PortText().constData()).constData());
    Listener.SockSubscribe("Page");
    Listener.SockSubscribe("Act");
    Listener.StartPolling(60000);
    // "Act" was subscribed last and subscriptions travel in order on one connection, so "Page" is
    // known to the peer by now too.
    ASSERT_TRUE(Peer.WaitForSubscription("Act"));

    const int NumPages = 900;
    for (int i = 0; i < NumPages; ++i) {
        Peer.Send("Page", QByteArray::number(i));
        // True for 0, 300 and 600, which scatters three action messages among the pages.
        if (i % 300 == 0) Peer.Send("Act", QByteArray::number(i));
    }
    Peer.Send("Act", "end");
    int Ticks = 0;
    QList<QByteArray> Pages, Acts;
    ASSERT_TRUE(FpTest::PumpUntil([&] {
        // Emptied before each poll, so the loop below sees the messages of this tick alone.
        Rec.Messages.clear();
        Listener.PollMyListener();
        ++Ticks;
        int PagesThisTick = 0;
        for (const QList<QByteArray>& M : Rec.Messages) {
            if (M.at(0) == "Page") {
                Pages.append(M.at(1));
                ++PagesThisTick;
            } else {
                Acts.append(M.at(1));
            }
        }
        // However many pages were waiting, a tick may hand out one at most.
        EXPECT_LE(PagesThisTick, 1);
        return !Acts.isEmpty() && Acts.last() == "end";
    }));
    // One message a tick would need more than 900 ticks.
    EXPECT_LT(Ticks, 100);
    EXPECT_EQ(Acts, (QList<QByteArray>{"0", "300", "600", "end"}));
    ASSERT_FALSE(Pages.isEmpty());
    // Older pages may be skipped, but the last one sent, 899, must get through.
    EXPECT_EQ(Pages.last(), QByteArray::number(NumPages - 1));
    // Strictly rising numbers rule out a page that is repeated or handed out after a newer one.
    for (int i = 1; i < Pages.size(); ++i) EXPECT_LT(Pages[i - 1].toInt(), Pages[i].toInt());
}

// A frame above the listener's limit closes the sender's connection: the
// frame never reaches the program, while a listener with room for it gets it,
// and later messages reach the limited one again.
TEST_F(BridgeTest, ListenerRefusesAFrameAboveItsLimit) {
    FpTest::PeerPublisher Peer;
    cZmqQtListenerBase Limited, Roomy;
    Recorder LimitedRec, RoomyRec;
    QObject::connect(&Limited, &cZmqQtListenerBase::sigMessageReceived,
                     [&](zmsg_t* p) { LimitedRec.Take(p); });
    QObject::connect(&Roomy, &cZmqQtListenerBase::sigMessageReceived, [&](zmsg_t* p) { RoomyRec.Take(p); });
    // Set before SockInit, because ZeroMQ applies a size limit only to connections made after it.
    Limited.SetMaxMessageBytes(1000);
    const QByteArray Endpoint = FpZmq::Endpoint("127.0.0.1", Peer.PortText().constData());
    Limited.SockInit(Endpoint.constData());
    Limited.SockSubscribe("Big");
    Roomy.SockInit(Endpoint.constData());
    // "Bi" also matches "Big" by prefix. The topics differ on purpose: an XPUB socket reports a
    // subscription that several peers share only once, so with equal topics the peer could not
    // tell that both listeners are ready.
    Roomy.SockSubscribe("Bi");
    ASSERT_TRUE(Peer.WaitForSubscription("Big"));
    ASSERT_TRUE(Peer.WaitForSubscription("Bi"));
    Peer.Send("Big", QByteArray(2000, 'x'));
    ASSERT_TRUE(FpTest::PumpUntil([&] {
        Roomy.PollMyListener();
        // Limited is polled alongside, so it has the same chance to hand the frame out while Roomy
        // waits for it.
        Limited.PollMyListener();
        return !RoomyRec.Messages.isEmpty();
    }));
    EXPECT_EQ(RoomyRec.Messages.at(0).at(1).size(), 2000);
    Limited.PollMyListener();
    EXPECT_TRUE(LimitedRec.Messages.isEmpty());
    // The listener connects again by itself: what comes after reaches it.
    ASSERT_TRUE(FpTest::PumpUntil([&] {
        // Sent again on each pass, because whatever goes out before the new connection has
        // subscribed is dropped.
        Peer.Send("Big", QByteArray("after"));
        Limited.PollMyListener();
        return !LimitedRec.Messages.isEmpty();
    }));
    // The first record being "after" also shows that the big frame did not turn up late.
    EXPECT_EQ(LimitedRec.Messages.at(0).at(1), QByteArray("after"));
}

}  // namespace
