// A publisher's peers may cost it only a bounded amount of subscriptions:
// a connection that sends more is dropped, every other subscriber is served
// as before, and one dropped for changing its subscriptions too often comes
// back with those it holds.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "ZmqPublisher.h"

namespace {

long RssKb() {
    std::ifstream Status("/proc/self/status");
    std::string Key;
    while (Status >> Key) {
        long Value = 0;
        if (Key == "VmRSS:" && Status >> Value) return Value;
    }
    return -1;
}

int BoundPort(void* pSocket) {
    char Endpoint[256] = {};
    size_t Size = sizeof Endpoint;
    if (zmq_getsockopt(pSocket, ZMQ_LAST_ENDPOINT, Endpoint, &Size) != 0) return -1;
    return std::atoi(std::strrchr(Endpoint, ':') + 1);
}

bool SendAll(int Fd, const std::string& Bytes) {
    size_t Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t Sent = send(Fd, Bytes.data() + Done, Bytes.size() - Done, MSG_NOSIGNAL);
        if (Sent <= 0) return false;
        Done += static_cast<size_t>(Sent);
    }
    return true;
}

bool ReadExactly(int Fd, size_t Count) {
    char Buffer[256];
    while (Count > 0) {
        const ssize_t Got = recv(Fd, Buffer, std::min(Count, sizeof Buffer), 0);
        if (Got <= 0) return false;
        Count -= static_cast<size_t>(Got);
    }
    return true;
}

// One short frame of the peer's (a READY is one): flags, size, body.
bool ReadFrame(int Fd) {
    unsigned char Head[2];
    if (recv(Fd, Head, 2, MSG_WAITALL) != 2 || (Head[0] & 2) != 0) return false;
    return ReadExactly(Fd, Head[1]);
}

struct tsFlood {
    bool bHandshake = false;
    bool bDropped = false;
    size_t Sent = 0;
};

// A subscriber speaking the wire protocol itself (ZMTP 3.0, NULL, as SUB),
// so that nothing of a library keeps what it sends: Count distinct
// subscriptions of Bytes bytes, then it waits for the publisher to drop it.
tsFlood Flood(const char* pSource, int Port, int Count, size_t Bytes) {
    tsFlood Result;
    const int Fd = socket(AF_INET, SOCK_STREAM, 0);
    if (Fd < 0) return Result;
    timeval Timeout{5, 0};
    setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof Timeout);
    setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &Timeout, sizeof Timeout);
    sockaddr_in From{};
    From.sin_family = AF_INET;
    inet_pton(AF_INET, pSource, &From.sin_addr);
    if (bind(Fd, reinterpret_cast<sockaddr*>(&From), sizeof From) != 0) {
        close(Fd);
        return Result;
    }
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(static_cast<uint16_t>(Port));
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(Fd, reinterpret_cast<sockaddr*>(&To), sizeof To) != 0) {
        close(Fd);
        return Result;
    }
    std::string Greeting(64, '\0');
    Greeting[0] = '\xff';
    Greeting[9] = '\x7f';
    Greeting[10] = 3;
    Greeting.replace(12, 4, "NULL");
    const std::string Ready =
        std::string("\x05READY\x0bSocket-Type", 18) + std::string("\0\0\0\x03", 4) + "SUB";
    // Their greeting, then their READY.
    if (SendAll(Fd, Greeting) && ReadExactly(Fd, 64) &&
        SendAll(Fd, std::string("\x04", 1) + static_cast<char>(Ready.size()) + Ready) && ReadFrame(Fd)) {
        Result.bHandshake = true;
        std::string Batch;
        bool bOpen = true;
        for (int i = 0; i < Count && bOpen; ++i) {
            char Index[16];
            std::snprintf(Index, sizeof Index, "%08d", i);
            std::string Body = "\x01";
            while (Body.size() < Bytes + 1) Body += Index;
            Body.resize(Bytes + 1);
            Batch += '\0';
            Batch += static_cast<char>(Body.size());
            Batch += Body;
            if (Batch.size() >= 64 * 1024 || i + 1 == Count) {
                bOpen = SendAll(Fd, Batch);
                if (bOpen) Result.Sent += Batch.size();
                Batch.clear();
            }
        }
        char Byte;
        Result.bDropped = !bOpen || recv(Fd, &Byte, 1, 0) == 0 || errno == ECONNRESET;
    }
    close(Fd);
    return Result;
}

// Publishes each topic in turn until every subscriber has taken the
// messages it waits for (or 10 s pass); returns what each took.
std::vector<std::vector<std::string>> PublishUntil(void* pPub, const std::vector<void*>& Subs,
                                                   const std::vector<std::string>& Topics,
                                                   const std::vector<std::vector<std::string>>& Wanted) {
    std::vector<std::vector<std::string>> Got(Subs.size());
    auto Done = [&]() {
        for (size_t i = 0; i < Subs.size(); ++i)
            for (const std::string& W : Wanted[i])
                if (std::find(Got[i].begin(), Got[i].end(), W) == Got[i].end()) return false;
        return true;
    };
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Done() && std::chrono::steady_clock::now() < End) {
        for (const std::string& Topic : Topics) {
            zmq_send(pPub, Topic.data(), Topic.size(), ZMQ_SNDMORE);
            zmq_send(pPub, "{}", 2, 0);
        }
        zmq_pollitem_t Items[64];
        for (size_t i = 0; i < Subs.size(); ++i) Items[i] = {Subs[i], 0, ZMQ_POLLIN, 0};
        zmq_poll(Items, static_cast<int>(Subs.size()), 20);
        for (size_t i = 0; i < Subs.size(); ++i) {
            char Topic[64];
            int Size;
            while ((Size = zmq_recv(Subs[i], Topic, sizeof Topic, ZMQ_DONTWAIT)) >= 0) {
                Got[i].emplace_back(Topic, std::min<size_t>(static_cast<size_t>(Size), sizeof Topic));
                char Rest[16];
                zmq_recv(Subs[i], Rest, sizeof Rest, 0);
            }
        }
    }
    return Got;
}

// Connects from pSource when given (127.0.0.0/8 is all loopback): each
// test's peers have an address of their own, since a drop is logged once
// an address.
void* Subscriber(void* pContext, int Port, const std::vector<std::string>& Topics,
                 const char* pSource = nullptr) {
    void* pSub = zmq_socket(pContext, ZMQ_SUB);
    int Linger = 0;
    zmq_setsockopt(pSub, ZMQ_LINGER, &Linger, sizeof Linger);
    for (const std::string& Topic : Topics) zmq_setsockopt(pSub, ZMQ_SUBSCRIBE, Topic.data(), Topic.size());
    const std::string From = pSource != nullptr ? std::string(pSource) + ":0;" : "";
    zmq_connect(pSub, ("tcp://" + From + "127.0.0.1:" + std::to_string(Port)).c_str());
    return pSub;
}

size_t Count(const std::string& Text, const std::string& Word) {
    size_t N = 0;
    for (size_t At = Text.find(Word); At != std::string::npos; At = Text.find(Word, At + 1)) ++N;
    return N;
}

std::string Dropped(const char* pAddress) { return std::string("dropped a subscriber at ") + pAddress + ":"; }

// 50,000 distinct subscriptions of 200 bytes: 10 MB on the wire, which a
// publisher would keep at hundreds of MB.
TEST(ZmqPublisherWatch, AFloodOfSubscriptionsDropsThatConnectionAlone) {
    for (bool bCzmq : {true, false}) {
        const char* pAttacker = bCzmq ? "127.0.0.11" : "127.0.0.12";
        void* pContext = bCzmq ? zsys_init() : zmq_ctx_new();
        zsock_t* pOwned = bCzmq ? ZmqCreatePublisher() : nullptr;
        void* pPub = bCzmq ? zsock_resolve(pOwned) : ZmqCreatePublisher(pContext);
        ASSERT_NE(pPub, nullptr);
        ASSERT_EQ(zmq_bind(pPub, "tcp://127.0.0.1:*"), 0);
        const int Port = BoundPort(pPub);
        // Everything, a prefix of a topic, a whole topic, and one never sent.
        std::vector<void*> Subs = {Subscriber(pContext, Port, {""}), Subscriber(pContext, Port, {"Dolby"}),
                                   Subscriber(pContext, Port, {"Vitals"}),
                                   Subscriber(pContext, Port, {"Nothing"})};
        const std::vector<std::string> Topics = {"DolbyDetected", "Vitals"};
        const std::vector<std::vector<std::string>> Wanted = {Topics, {"DolbyDetected"}, {"Vitals"}, {}};
        PublishUntil(pPub, Subs, Topics, Wanted);

        testing::internal::CaptureStdout();
        const long Before = RssKb();
        auto Attack = std::async(std::launch::async, Flood, pAttacker, Port, 50000, 200);
        // The publisher takes subscriptions in while it sends.
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Attack.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < End) {
            zmq_send(pPub, "Vitals", 6, ZMQ_SNDMORE);
            zmq_send(pPub, "{}", 2, 0);
        }
        const tsFlood Result = Attack.get();
        const long After = RssKb();
        const std::string Log = testing::internal::GetCapturedStdout();

        EXPECT_TRUE(Result.bHandshake);
        EXPECT_TRUE(Result.bDropped) << "sent " << Result.Sent << " bytes";
        EXPECT_LT(After - Before, 16 * 1024) << Before << " kB before, " << After << " kB after";
        EXPECT_EQ(1u, Count(Log, Dropped(pAttacker))) << Log;

        // Every subscriber still gets what it subscribed to, and nothing else.
        const std::vector<std::vector<std::string>> Got = PublishUntil(pPub, Subs, Topics, Wanted);
        for (size_t i = 0; i < Subs.size(); ++i) {
            for (const std::string& W : Wanted[i])
                EXPECT_NE(std::find(Got[i].begin(), Got[i].end(), W), Got[i].end())
                    << "subscriber " << i << " " << W;
            for (const std::string& G : Got[i])
                EXPECT_NE(std::find(Wanted[i].begin(), Wanted[i].end(), G), Wanted[i].end())
                    << "subscriber " << i << " " << G;
        }
        for (void* pSub : Subs) zmq_close(pSub);
        if (bCzmq) {
            zsock_destroy(&pOwned);
        } else {
            zmq_close(pPub);
            // Ends: the watch lets go of the context.
            EXPECT_EQ(zmq_ctx_term(pContext), 0);
        }
    }
}

// Many subscribers that subscribe, cancel and subscribe again within the
// budget keep their connections and get exactly what they hold.
TEST(ZmqPublisherWatch, SubscribersWithinTheBudgetAreServedAsBefore) {
    zsock_t* pOwned = ZmqCreatePublisher();
    void* pPub = zsock_resolve(pOwned);
    ASSERT_EQ(zmq_bind(pPub, "tcp://127.0.0.1:*"), 0);
    const int Port = BoundPort(pPub);
    testing::internal::CaptureStdout();
    std::vector<void*> Subs;
    std::vector<std::vector<std::string>> Wanted;
    for (int i = 0; i < 40; ++i) {
        Subs.push_back(Subscriber(zsys_init(), Port, {"A" + std::to_string(i), "Shared"}));
        Wanted.push_back({"A" + std::to_string(i), "Shared"});
    }
    std::vector<std::string> Topics = {"Shared"};
    for (int i = 0; i < 40; ++i) Topics.push_back("A" + std::to_string(i));
    PublishUntil(pPub, Subs, Topics, Wanted);

    // Each moves from its own topic to "B<i>" and back and forth a few times
    // and ends on "B<i>".
    for (int i = 0; i < 40; ++i) {
        const std::string A = "A" + std::to_string(i), B = "B" + std::to_string(i);
        for (int Turn = 0; Turn < 20; ++Turn) {
            zmq_setsockopt(Subs[i], ZMQ_UNSUBSCRIBE, A.data(), A.size());
            zmq_setsockopt(Subs[i], ZMQ_SUBSCRIBE, B.data(), B.size());
            if (Turn + 1 == 20) break;
            zmq_setsockopt(Subs[i], ZMQ_UNSUBSCRIBE, B.data(), B.size());
            zmq_setsockopt(Subs[i], ZMQ_SUBSCRIBE, A.data(), A.size());
        }
        Wanted[i] = {B, "Shared"};
        Topics.push_back(B);
    }
    // Cancels are in once a message of the new topic arrives; what follows must match.
    PublishUntil(pPub, Subs, Topics, Wanted);
    const std::vector<std::vector<std::string>> Got = PublishUntil(pPub, Subs, Topics, Wanted);
    const std::string Log = testing::internal::GetCapturedStdout();
    for (int i = 0; i < 40; ++i) {
        for (const std::string& W : Wanted[i])
            EXPECT_NE(std::find(Got[i].begin(), Got[i].end(), W), Got[i].end()) << i << " " << W;
        EXPECT_EQ(std::find(Got[i].begin(), Got[i].end(), "A" + std::to_string(i)), Got[i].end()) << i;
    }
    EXPECT_EQ(0u, Count(Log, "dropped a subscriber")) << Log;
    for (void* pSub : Subs) zmq_close(pSub);
    zsock_destroy(&pOwned);
}

// A subscriber that changes its subscriptions past the budget is dropped
// once and, connecting again, is served with the one it holds.
TEST(ZmqPublisherWatch, ASubscriberDroppedForItsChangesComesBackWithWhatItHolds) {
    zsock_t* pOwned = ZmqCreatePublisher();
    void* pPub = zsock_resolve(pOwned);
    ASSERT_EQ(zmq_bind(pPub, "tcp://127.0.0.1:*"), 0);
    const int Port = BoundPort(pPub);
    const char* pSource = "127.0.0.31";
    void* pSub = Subscriber(zsys_init(), Port, {"Keep"}, pSource);
    ASSERT_EQ(zmq_socket_monitor(pSub, "inproc://churning-subscriber", ZMQ_EVENT_DISCONNECTED), 0);
    void* pEvents = zmq_socket(zsys_init(), ZMQ_PAIR);
    ASSERT_EQ(zmq_connect(pEvents, "inproc://churning-subscriber"), 0);
    PublishUntil(pPub, {pSub}, {"Keep"}, {{"Keep"}});

    testing::internal::CaptureStdout();
    const std::string Long(200, 'x');
    for (size_t Turn = 0; Turn < 2 * ZMQ_PUBLISHER_PEER_BYTES / Long.size(); ++Turn) {
        zmq_setsockopt(pSub, ZMQ_SUBSCRIBE, Long.data(), Long.size());
        zmq_setsockopt(pSub, ZMQ_UNSUBSCRIBE, Long.data(), Long.size());
    }
    // The publisher takes them in while it sends.
    zmq_pollitem_t Item = {pEvents, 0, ZMQ_POLLIN, 0};
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < End && zmq_poll(&Item, 1, 5) == 0) {
        zmq_send(pPub, "Keep", 4, ZMQ_SNDMORE);
        zmq_send(pPub, "{}", 2, 0);
    }
    EXPECT_EQ(Item.revents, ZMQ_POLLIN) << "the subscriber was not dropped";
    const std::vector<std::vector<std::string>> Got = PublishUntil(pPub, {pSub}, {"Keep"}, {{"Keep"}});
    const std::string Log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, Count(Log, Dropped(pSource))) << Log;
    EXPECT_NE(std::find(Got[0].begin(), Got[0].end(), "Keep"), Got[0].end());
    zmq_close(pEvents);
    zmq_close(pSub);
    zsock_destroy(&pOwned);
}

}  // namespace
