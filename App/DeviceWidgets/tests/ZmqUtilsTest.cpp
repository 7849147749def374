/*
 * Tests the ZeroMQ listener, the status and stop readers and the heartbeat sender over real
 * sockets. The loop tests share one shape: a 5 ms timer publishes, a reader callback stores what
 * arrives in a run struct passed as the callback argument, and a return of -1 ends zloop_start.
 * The table tests instead put exact frames on an inproc push/pull pair and call the reader
 * directly, without a loop. Death tests cover set-ups and sends that must end the process and
 * match the message it leaves.
 */
#include <Sim/SimBoard.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "HeartBeater.h"
#include "ZmqUtils.h"

namespace {

// ---- listener over real sockets and a real loop -----------------------------

// The publisher repeats a sync message until the listener has it (so the
// subscription is in force), then sends one round of topics and an end mark.
struct ListenRun {
    // Created and destroyed by ZmqListener::Run; the callbacks just borrow it.
    zsock_t* pPub = nullptr;
    std::vector<std::string> Round;
    // Set by CollectTopics and read by PublishTick. Both run on the loop's own thread, so no lock
    // is needed.
    bool Synced = false;
    bool RoundSent = false;
    int Ticks = 0;
    std::vector<std::string> Got;
    bool Ended = false;
};

// Moves one stage per tick: sync until it is heard, then the round and the end mark once, then
// idle until CollectTopics stops the loop.
int PublishTick(zloop_t*, int, void* pArg) {
    auto* pRun = static_cast<ListenRun*>(pArg);
    // At 5 ms a tick this gives up after about 5 seconds. Ended is then still false, so Run
    // reports a failure instead of hanging.
    if (++pRun->Ticks > 1000) return -1;  // guard: the outcome is checked after the loop
    if (!pRun->Synced) {
        // A PUB socket drops messages for subscriptions it has not yet received, so one send could
        // be lost. The topic starts with "Beta" so that it also passes the filter of the two-topic
        // test.
        zstr_sendx(pRun->pPub, "Beta sync", "x", nullptr);
    } else if (!pRun->RoundSent) {
        // One connection keeps the order of messages, so when "Beta end" arrives, everything from
        // the round that passes the filter has arrived before it.
        for (const std::string& Topic : pRun->Round)
            zstr_sendx(pRun->pPub, Topic.c_str(), "payload", nullptr);
        zstr_sendx(pRun->pPub, "Beta end", "x", nullptr);
        pRun->RoundSent = true;
    }
    return 0;
}

// Takes one message per call. Returning 0 keeps the loop running; -1 on the end mark makes
// zloop_start return.
int CollectTopics(zloop_t*, zsock_t* pSocket, void* pArg) {
    auto* pRun = static_cast<ListenRun*>(pArg);
    zmsg_t* pMsg = zmsg_recv_nowait(pSocket);
    if (pMsg == nullptr) return 0;
    // The popped string belongs to the caller and is null for a message without frames, hence the
    // copy into Topic before it is freed.
    char* pTopic = zmsg_popstr(pMsg);
    std::string Topic = pTopic ? pTopic : "";
    zstr_free(&pTopic);
    zmsg_destroy(&pMsg);
    // Several sync messages can be under way before the first is seen. They are all absorbed here,
    // so Got holds topics of the round alone.
    if (Topic == "Beta sync") {
        pRun->Synced = true;
    } else if (Topic == "Beta end") {
        pRun->Ended = true;
        return -1;
    } else {
        pRun->Got.push_back(Topic);
    }
    return 0;
}

// Picked around the prefixes "Alpha" and "Beta": "Alph" is one letter short, "alpha" differs in
// case, "BetaMax" goes on past the prefix and "Beta" equals it. The order matters too, as results
// are compared as whole vectors.
const std::vector<std::string> kRound = {"Gamma", "Alpha1", "Beta", "Alph", "alpha", "BetaMax", "Delta"};

struct ListenerCase {
    const char* pName;
    bool Tcp;
    // May hold a value outside the enumerators, to pin down what the listener does with it.
    teListenConnectType Type;
};

class ZmqListener : public testing::TestWithParam<ListenerCase> {
protected:
    // Builds publisher and listener on the case's transport, runs the loop to the end mark and
    // returns the received topics in order of arrival.
    std::vector<std::string> Run(uint8_t NumTopics, const tsTopic* pTopics) {
        const ListenerCase& Case = GetParam();
        zloop_t* pLoop = zloop_new();
        ListenRun RunState;
        RunState.Round = kRound;
        RunState.pPub = zsock_new(ZMQ_PUB);
        zsock_t* pListener = nullptr;
        // States the expected rule: any type other than LCT_CONNECT makes the listener bind, so
        // the publisher has to connect.
        bool ListenerBinds = Case.Type != LCT_CONNECT;
        if (ListenerBinds) {
            // The "*" lets the system choose a free port, so parallel runs do not collide. The
            // port really bound is read back with zsock_endpoint.
            std::string Endpoint = Case.Tcp ? "tcp://127.0.0.1:*" : Dir.Ipc("listen");
            pListener = ZmqCreateListener(pLoop, Endpoint.c_str(), Case.Type, CollectTopics, NumTopics,
                                          pTopics, &RunState);
            EXPECT_EQ(zsock_connect(RunState.pPub, "%s", zsock_endpoint(pListener)), 0);
        } else {
            std::string Endpoint = Case.Tcp ? "tcp://127.0.0.1:*" : Dir.Ipc("publish");
            // zsock_bind returns the port number for tcp and 0 for other transports, so success is
            // any value from 0 up.
            EXPECT_GE(zsock_bind(RunState.pPub, "%s", Endpoint.c_str()), 0);
            pListener = ZmqCreateListener(pLoop, zsock_endpoint(RunState.pPub), Case.Type, CollectTopics,
                                          NumTopics, pTopics, &RunState);
        }
        // A repeat count of 0 means the timer fires until the loop ends.
        zloop_timer(pLoop, 5, 0, PublishTick, &RunState);
        zloop_start(pLoop);
        EXPECT_TRUE(RunState.Ended);
        // The listener goes first because its removal still needs the loop. The publisher goes
        // last, once no timer can use it.
        ZmqDestroyListener(pLoop, &pListener);
        zloop_destroy(&pLoop);
        zsock_destroy(&RunState.pPub);
        return RunState.Got;
    }
    // A member rather than a local of Run, so the folder outlasts the sockets bound inside it.
    cTempDir Dir;
};

TEST_P(ZmqListener, NoTopicsReceivesEverything) { EXPECT_EQ(Run(0, nullptr), kRound); }

TEST_P(ZmqListener, TwoTopicsReceiveOnlyTheirPrefixes) {
    const tsTopic Topics[] = {{"Alpha"}, {"Beta"}};
    EXPECT_EQ(Run(2, Topics), (std::vector<std::string>{"Alpha1", "Beta", "BetaMax"}));
}

// The value 7 equals no LCT_CONNECT and must behave like LCT_BIND. The lambda turns pName into the
// test's suffix, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, ZmqListener,
    testing::Values(ListenerCase{"IpcConnect", false, LCT_CONNECT}, ListenerCase{"IpcBind", false, LCT_BIND},
                    ListenerCase{"TcpConnect", true, LCT_CONNECT}, ListenerCase{"TcpBind", true, LCT_BIND},
                    ListenerCase{"OtherValueBinds", true, static_cast<teListenConnectType>(7)}),
    [](const testing::TestParamInfo<ListenerCase>& Info) { return Info.param.pName; });

// ---- unit status ---------------------------------------------------------------

// A pair of sockets on which a test puts exact frames for a reader.
class ReaderPair : public testing::Test {
protected:
    void SetUp() override {
        // A new name for each test keeps it clear of an endpoint that an earlier test's socket may
        // not have given up yet.
        std::string Endpoint = "inproc://reader-pair-" + std::to_string(++Counter);
        // In CZMQ a leading "@" binds and ">" connects, so the pull side owns the endpoint.
        pPull = zsock_new_pull(("@" + Endpoint).c_str());
        pPush = zsock_new_push((">" + Endpoint).c_str());
        ASSERT_NE(pPull, nullptr);
        ASSERT_NE(pPush, nullptr);
    }
    void TearDown() override {
        zsock_destroy(&pPush);
        zsock_destroy(&pPull);
    }
    // Returns after the pull side is readable, so a reader called next finds a message without
    // waiting itself.
    void Send(const std::vector<std::string>& Frames) {
        zmsg_t* pMsg = zmsg_new();
        // Adding by pointer and size keeps empty frames and embedded NUL bytes, which the status
        // table relies on.
        for (const std::string& Frame : Frames) zmsg_addmem(pMsg, Frame.data(), Frame.size());
        ASSERT_EQ(zmsg_send(&pMsg, pPush), 0);
        ASSERT_TRUE(zsock_wait_readable());
    }
    // Waits at most 5 seconds. zpoller_wait gives null on a timeout, which compares unequal to
    // pPull.
    bool zsock_wait_readable() {
        zpoller_t* pPoller = zpoller_new(pPull, nullptr);
        void* pReady = zpoller_wait(pPoller, 5000);
        zpoller_destroy(&pPoller);
        return pReady == pPull;
    }
    // Takes a message off the socket if there is one, so a failed check does not leave it for the
    // next call.
    bool NothingLeft() {
        zmsg_t* pMsg = zmsg_recv_nowait(pPull);
        bool Empty = pMsg == nullptr;
        zmsg_destroy(&pMsg);
        return Empty;
    }
    zsock_t* pPull = nullptr;
    zsock_t* pPush = nullptr;
    static int Counter;
};
// Shared by the SystemStatus and ServiceStop aliases, so their endpoint names never repeat within
// the process.
int ReaderPair::Counter = 0;

using SystemStatus = ReaderPair;

// The topic and the second frame must match in full, by length and not as C strings: "Ok" followed
// by a NUL is 3 bytes and gives SS_UNKNOWN. Case and trailing characters count as well, while a
// third frame is ignored.
TEST_F(SystemStatus, MapsEveryMessageShape) {
    struct Case {
        std::vector<std::string> Frames;
        teSystemStatus Expected;
    };
    const Case Cases[] = {
        {{"SysStatus", "Ok"}, SS_OK},
        {{"SysStatus", "Error"}, SS_ERR},
        {{"SysStatus", "ok"}, SS_UNKNOWN},
        {{"SysStatus", "OK"}, SS_UNKNOWN},
        {{"SysStatus", ""}, SS_UNKNOWN},
        {{"SysStatus", "Ok "}, SS_UNKNOWN},
        {{"SysStatus", "Errors"}, SS_UNKNOWN},
        {{"SysStatus"}, SS_UNKNOWN},
        {{"SysStatusX", "Ok"}, SS_UNKNOWN},
        {{"Other", "Ok"}, SS_UNKNOWN},
        {{"SysStatus", "Error", "extra"}, SS_ERR},
        {{"SysStatus", std::string("Ok\0junk", 7)}, SS_UNKNOWN},
        {{"SysStatus", std::string("Ok\0", 3)}, SS_UNKNOWN},
        {{"SysStatus", std::string("Error\0", 6)}, SS_UNKNOWN},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Frames[0] + "/" + (C.Frames.size() > 1 ? C.Frames[1] : "<none>"));
        Send(C.Frames);
        // Starts from a value that differs from the expected one, so a callback that writes
        // nothing fails the check.
        teSystemStatus Status = C.Expected == SS_OK ? SS_ERR : SS_OK;
        EXPECT_EQ(SystemStatCallback(nullptr, pPull, &Status), 0);
        EXPECT_EQ(Status, C.Expected);
        // The message must be used up even when it was refused or had a spare frame; otherwise the
        // next case would read the leftovers.
        EXPECT_TRUE(NothingLeft());
    }
}

// An empty read is no reason to keep the old value: the earlier SS_OK is replaced.
TEST_F(SystemStatus, NoMessageGivesUnknown) {
    teSystemStatus Status = SS_OK;
    EXPECT_EQ(SystemStatCallback(nullptr, pPull, &Status), 0);
    EXPECT_EQ(Status, SS_UNKNOWN);
}

// Two messages are queued before the first call. Each call must take just the oldest, so SS_OK is
// seen before SS_ERR.
TEST_F(SystemStatus, OneMessagePerCall) {
    Send({"SysStatus", "Ok"});
    Send({"SysStatus", "Error"});
    teSystemStatus Status = SS_UNKNOWN;
    SystemStatCallback(nullptr, pPull, &Status);
    EXPECT_EQ(Status, SS_OK);
    SystemStatCallback(nullptr, pPull, &Status);
    EXPECT_EQ(Status, SS_ERR);
}

TEST_F(SystemStatus, NullStatusConsumesTheMessage) {
    Send({"SysStatus", "Ok"});
    EXPECT_EQ(SystemStatCallback(nullptr, pPull, nullptr), 0);
    EXPECT_TRUE(NothingLeft());
}

// Status is written by SystemStatCallback through its argument and polled by PublishStatus on the
// next tick.
struct StatusRun {
    zsock_t* pPub;
    teSystemStatus Status;
    int Ticks;
};

int PublishStatus(zloop_t*, int, void* pArg) {
    auto* pRun = static_cast<StatusRun*>(pArg);
    // The status reader returns 0 and so never ends the loop; this timer has to do it, on success
    // or after 1000 tries.
    if (pRun->Status == SS_OK || ++pRun->Ticks > 1000) return -1;
    zstr_sendx(pRun->pPub, "SysStatus", "Ok", nullptr);
    return 0;
}

TEST(SystemStatusListener, ReadsTheMonitorsStatusThroughALoop) {
    cTempDir Dir;
    std::string Endpoint = Dir.Ipc("HbStatus");
    zloop_t* pLoop = zloop_new();
    StatusRun Run{zsock_new(ZMQ_PUB), SS_UNKNOWN, 0};
    ASSERT_GE(zsock_bind(Run.pPub, "%s", Endpoint.c_str()), 0);
    const tsTopic Topics[] = {{"SysStatus"}};
    // The callback's argument is the address of the status alone, not of the whole run struct.
    zsock_t* pListener =
        ZmqCreateListener(pLoop, Endpoint.c_str(), LCT_CONNECT, SystemStatCallback, 1, Topics, &Run.Status);
    zloop_timer(pLoop, 5, 0, PublishStatus, &Run);
    zloop_start(pLoop);
    EXPECT_EQ(Run.Status, SS_OK);
    ZmqDestroyListener(pLoop, &pListener);
    zloop_destroy(&pLoop);
    zsock_destroy(&Run.pPub);
}

// ---- stop reader ---------------------------------------------------------------

using ServiceStop = ReaderPair;

// A stop (-1) needs the exact topic and a JSON array with an object that has the key "HwMgrFPGA".
// The key's value does not matter, and the object may come later in the array. A bare object, an
// empty array, bad JSON or a missing payload return 0, so the loop goes on.
TEST_F(ServiceStop, EndsTheLoopOnlyForAStopRequest) {
    struct Case {
        std::vector<std::string> Frames;
        int Expected;
    };
    const Case Cases[] = {
        {{"ServiceStop", R"([{"HwMgrFPGA": ""}])"}, -1},
        {{"ServiceStop", R"([{"Other": 1}, {"HwMgrFPGA": null}])"}, -1},
        {{"ServiceStop", R"({"HwMgrFPGA": ""})"}, 0},
        {{"ServiceStop", "[]"}, 0},
        {{"ServiceStop", "not json"}, 0},
        {{"ServiceStop"}, 0},
        {{"ServiceStopNow", R"([{"HwMgrFPGA": ""}])"}, 0},
        {{"Other", R"([{"HwMgrFPGA": ""}])"}, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Frames[0] + "/" + (C.Frames.size() > 1 ? C.Frames[1] : "<none>"));
        Send(C.Frames);
        EXPECT_EQ(ParseSystemControl(nullptr, pPull, nullptr), C.Expected);
        EXPECT_TRUE(NothingLeft());
    }
    // With the socket empty the reader also returns 0.
    EXPECT_EQ(ParseSystemControl(nullptr, pPull, nullptr), 0);
}

// ---- heartbeat -----------------------------------------------------------------

struct BeatRun {
    // Borrowed: the beater is a local of FirstBeat and outlives the loop run.
    cHeartBeater* pBeater;
    std::vector<std::string> Frames;
    int Ticks;
};

// Beats on every tick, since those sent before the collector's subscription is known are lost.
int BeatTick(zloop_t*, int, void* pArg) {
    auto* pRun = static_cast<BeatRun*>(pArg);
    if (++pRun->Ticks > 1000) return -1;
    pRun->pBeater->SendBeat();
    return 0;
}

// Keeps the frames of the first beat as separate strings and then ends the loop, so later beats do
// not add to them.
int CollectBeat(zloop_t*, zsock_t* pSocket, void* pArg) {
    auto* pRun = static_cast<BeatRun*>(pArg);
    zmsg_t* pMsg = zmsg_recv_nowait(pSocket);
    if (pMsg == nullptr) return 0;
    while (char* pFrame = zmsg_popstr(pMsg)) {
        pRun->Frames.push_back(pFrame);
        zstr_free(&pFrame);
    }
    zmsg_destroy(&pMsg);
    return -1;
}

class HeartBeat : public testing::Test {
protected:
    // The collector binds in this same folder, so it has to be set before a beater is constructed.
    void SetUp() override { Sim::Paths::SetIpcFolder(Dir.Path); }
    void TearDown() override { Sim::Paths::SetIpcFolder(""); }

    std::vector<std::string> FirstBeat(const char* pName) {
        zloop_t* pLoop = zloop_new();
        zsock_t* pCollector = zsock_new(ZMQ_SUB);
        EXPECT_GE(zsock_bind(pCollector, "%s", Dir.Ipc("HbBeats").c_str()), 0);
        zsock_set_subscribe(pCollector, "");
        cHeartBeater Beater(pName);
        BeatRun Run{&Beater, {}, 0};
        zloop_reader(pLoop, pCollector, CollectBeat, &Run);
        zloop_timer(pLoop, 5, 0, BeatTick, &Run);
        zloop_start(pLoop);
        // The loop is destroyed while the collector registered with it still exists.
        zloop_destroy(&pLoop);
        zsock_destroy(&pCollector);
        return Run.Frames;
    }
    cTempDir Dir;
};

TEST_F(HeartBeat, SendsTopicAndName) {
    EXPECT_EQ(FirstBeat("HardwareManager"), (std::vector<std::string>{"HbMon", "HardwareManager"}));
}

// The 70 letters run through the alphabet, so the cut shows: index 62 is 62 % 26 = 10, and the
// kept name ends in "k". Both the stored name and the frame sent are checked.
TEST_F(HeartBeat, LongNameIsCutTo63Characters) {
    std::string Name;
    for (int i = 0; i < 70; ++i) Name += static_cast<char>('a' + i % 26);
    cHeartBeater Beater(Name.c_str());
    EXPECT_EQ(std::string(Beater.ProcessName), Name.substr(0, 63));
    EXPECT_EQ(FirstBeat(Name.c_str()), (std::vector<std::string>{"HbMon", Name.substr(0, 63)}));
}

// ---- assertions ----------------------------------------------------------------

int NoReader(zloop_t*, zsock_t*, void*) { return 0; }

// A function of its own because the commas in the array's braces would split the arguments of the
// EXPECT_DEATH macro.
void ListenWithNullSecondTopic() {
    zloop_t* pLoop = zloop_new();
    const tsTopic Topics[] = {{"Good"}, {nullptr}};
    ZmqCreateListener(pLoop, "tcp://127.0.0.1:*", LCT_BIND, NoReader, 2, Topics, nullptr);
}

class MessagingDeathTest : public testing::Test {
protected:
    // ZeroMQ runs background threads. This style starts the test binary afresh for the child
    // instead of continuing in a bare fork of a threaded process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Covers a null loop, an endpoint that cannot be connected and a null topic after a good one. The
// line number is matched as [0-9]+, so edits to the source do not break the patterns.
TEST_F(MessagingDeathTest, ListenerSetUpFailuresEndTheProcess) {
    EXPECT_DEATH(ZmqCreateListener(nullptr, "tcp://127.0.0.1:*", LCT_BIND, NoReader, 0, nullptr, nullptr),
                 "ZmqUtils:[0-9]+ ZmqCreateListener\\(\\): pLoop != nullptr");
    EXPECT_DEATH(
        {
            zloop_t* pLoop = zloop_new();
            ZmqCreateListener(pLoop, "nonsense://nowhere", LCT_CONNECT, NoReader, 0, nullptr, nullptr);
        },
        "ZmqUtils:[0-9]+ ZmqCreateListener\\(\\): Result >= 0");
    EXPECT_DEATH(ListenWithNullSecondTopic(),
                 "ZmqUtils:[0-9]+ ZmqCreateListener\\(\\): pTopics\\[i\\].pTopic != nullptr");
}

TEST_F(MessagingDeathTest, HeartBeaterNeedsAName) {
    EXPECT_DEATH(cHeartBeater Beater(nullptr),
                 "HeartBeater:[0-9]+ cHeartBeater\\(\\): pInitProcessName != nullptr");
}

// A socket that cannot send stands in for a broken publisher.
void BeatOnASocketThatCannotSend() {
    cHeartBeater Beater("promd");
    // Releases the beater's own socket before the pointer is overwritten. A PULL socket can only
    // receive, so the send in SendBeat fails.
    zsock_destroy(&Beater.pPubSocket);
    Beater.pPubSocket = zsock_new(ZMQ_PULL);
    Beater.SendBeat();
}

// Checked twice because the matcher sees standard error only: first the assertion, then the
// printed line. The dup2 runs in the child process, so this process keeps its own output.
TEST_F(MessagingDeathTest, FailedBeatEndsTheProcess) {
    EXPECT_DEATH(BeatOnASocketThatCannotSend(), "HeartBeater:[0-9]+ SendBeat\\(\\)");
    // The diagnostic goes to standard output; send it where the check looks.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            BeatOnASocketThatCannotSend();
        },
        "HB ERROR  :  - send beat topic error\\.");
}

}  // namespace
