// Settings sent before a reader's subscription arrived reach it once it
// joins: the latest of each, for the topics it asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BenchTestSupport.h"
#include "LatestPub.h"
#include "Publishers.h"
#include "XgTest.h"

namespace benchtest {
namespace {

// Runs the loop for a moment, so subscriptions are read and answered.
void Spin(zloop_t* pLoop) {
    zloop_timer(
        pLoop, 50, 1, [](zloop_t*, int, void*) { return -1; }, nullptr);
    zloop_start(pLoop);
}

// What reaches the subscriber while the loop runs, until Want messages came
// (or about two seconds passed).
std::vector<Frames_t> Drain(zloop_t* pLoop, zsock_t* pSub, size_t Want) {
    std::vector<Frames_t> Got;
    for (int i = 0; i < 40 && Got.size() < Want; i++) {
        Spin(pLoop);
        zmsg_t* pMsg = nullptr;
        while ((pMsg = zmsg_recv_nowait(pSub)) != nullptr) {
            Frames_t Frames;
            for (zframe_t* pF = zmsg_first(pMsg); pF != nullptr; pF = zmsg_next(pMsg))
                Frames.emplace_back(reinterpret_cast<const char*>(zframe_data(pF)), zframe_size(pF));
            Got.push_back(Frames);
            zmsg_destroy(&pMsg);
        }
    }
    return Got;
}

struct Sent_s {
    const char* pKey;
    const char* pTopic;
    const char* pText;
};

TEST(LatestPub, AReaderJoiningLateGetsTheLatestOfEachSettingOfItsTopics) {
    const struct {
        const char* pName;
        std::vector<Sent_s> Sent;
        const char* pSubscribe;
        std::vector<Frames_t> Want;
    } Cases[] = {
        {"latest of a key only",
         {{"ASRC", "ASRC", "True"}, {"ASRC", "ASRC", "False"}},
         "",
         {{"ASRC", "False"}}},
        {"every key, in the order first sent",
         {{"AesTerm", "AesTerm", "a1"}, {"ASRC", "ASRC", "True"}, {"AesTerm", "AesTerm", "a2"}},
         "",
         {{"AesTerm", "a2"}, {"ASRC", "True"}}},
        {"only the topics subscribed",
         {{"AesTerm", "AesTerm", "a1"}, {"ASRC", "ASRC", "True"}},
         "ASRC",
         {{"ASRC", "True"}}},
        {"members of one topic",
         {{"TrebleDb", "Speakers", "{\"TrebleDb\": 2}"}, {"BassDb", "Speakers", "{\"BassDb\": -2}"}},
         "Speakers",
         {{"Speakers", "{\"TrebleDb\": 2}"}, {"Speakers", "{\"BassDb\": -2}"}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.pName);
        zloop_t* pLoop = zloop_new();
        const std::string Endpoint = UniqueInproc("latest");
        cLatestPub Pub;
        ASSERT_FALSE(Pub.Connect(Endpoint.c_str()));
        Pub.Attach(pLoop);
        // Nobody listens yet: these go nowhere but are kept.
        for (const Sent_s& S : C.Sent) EXPECT_EQ(0, Pub.Send(S.pKey, S.pTopic, S.pText));
        zsock_t* pSub = zsock_new(ZMQ_SUB);
        zsock_set_subscribe(pSub, C.pSubscribe);
        ASSERT_LE(0, zsock_bind(pSub, "%s", Endpoint.c_str()));
        EXPECT_EQ(C.Want, Drain(pLoop, pSub, C.Want.size()));
        zmsg_t* pMore = zmsg_recv_nowait(pSub);
        EXPECT_EQ(nullptr, pMore);
        zmsg_destroy(&pMore);
        zsock_destroy(&pSub);
        Pub.Close();
        zloop_destroy(&pLoop);
    }
}

TEST(LatestPub, WithoutASocketNothingIsSentButTheSettingIsKept) {
    cLatestPub Pub;
    EXPECT_EQ(-1, Pub.Send("ASRC", "ASRC", "True"));
    EXPECT_FALSE(Pub.IsOpen());
}

// A relay toggled before the hardware manager's subscriber was there (the
// first key typed right after start) still reaches it.
TEST(RelayCommands, ARelayToggledBeforeTheReaderJoinedReachesItOnceItDoes) {
    zloop_t* pLoop = zloop_new();
    const std::string Endpoint = UniqueInproc("gpo-late");
    JpgInitSocket(Endpoint.c_str());
    JpgAttach(pLoop);
    XgTestStart();  // both open
    XgTestToggleGpo(2);
    Listener Reader(Endpoint, true);
    EXPECT_EQ((std::vector<Frames_t>{{"GpoCommand", R"({"xGpo1":"Open","xGpo2":"Closed"})"}}),
              Drain(pLoop, Reader.pSock, 1));
    XgTestStart();
    JpgCleanup();
    zloop_destroy(&pLoop);
}

}  // namespace
}  // namespace benchtest
