// The loudness state machine, its requests, the programme weights and the sample sum.

#include <Sim/SimBoard.h>
#include <czmq.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FpgaLoudness.h"
#include "Loudness.h"
#include "MainCzmq.h"
#include "ParseLoudnessReq.h"
#include "PublishLoudness.h"
#include "RackdTestSupport.h"

namespace {

// Drives the loudness singleton by writing its state, mode and pending command, or by handing JSON
// to the parsers, then runs UpdateLoudness where a transition is wanted and compares the members
// and the published messages. The fixture's publisher is bound once for the process, while the
// subscriber and the singletons last for one test. Parser tests stop at the queued command, and
// the state tests begin from such a command, so the two halves meet in mLuCmd. The tests of the
// weighted sum and the programme weights need neither sockets nor the state machine. An
// environment closes the publisher after the last test.
class LoudnessMachine : public testing::Test {
protected:
    // The function-local static makes the bind run once, although the parameterised fixtures
    // derived from this class are suites of their own and call this again. The endpoint is already
    // taken by then, so later suites reuse the first result. JsonPublishLoudnessBind returns false
    // on success, hence the negation.
    static void SetUpTestSuite() {
        static const bool Bound = !JsonPublishLoudnessBind("inproc://loudness-under-test");
        ASSERT_TRUE(Bound);
    }
    // A new subscriber for each test keeps messages one test left unread out of the next. ZeroMQ
    // matches subscriptions by prefix, so "LoudnessC" covers LoudnessCmd, LoudnessCluster and
    // LoudnessConfiguration with one socket.
    void SetUp() override {
        Sub = zsock_new_sub("inproc://loudness-under-test", "LoudnessC");
        ASSERT_NE(nullptr, Sub);
        *JsonParseSysStatVariable() = SS_UNKNOWN;
        Lu = cLoudness::GetInstance();
        Captured([] { ParseLoudnessReqInit(); });
        // Set after ParseLoudnessReqInit, so that the test starts from these values whatever the
        // initialisation stored.
        Lu->mLuMode = LOUD_MODE_CONTINUOUS;
        Lu->mLuCmd = LU_CMD_NONE;
        Lu->mOriginFromFp4Cmd = false;
    }
    // The tests write straight into the singletons' members, so both are deleted here to keep
    // those values from reaching the next test.
    void TearDown() override {
        zsock_destroy(&Sub);
        cLoudness::DeleteInstance();
        cFpgaLoudness::DeleteInstance();
    }

    // Topic, with the command word when there is one, of every message sent.
    std::vector<std::string> Drain() {
        std::vector<std::string> Out;
        for (const auto& M : DrainTopicText(Sub)) {
            // A body that is not JSON gives a null pointer, and one without a string under
            // "Command" gives a null pCmd; both leave the bare topic. pCmd points into Body, so
            // its text is copied into Out before Body is released at the end of the pass. A
            // LoudnessCmd message with Command "Stop" becomes "LoudnessCmd:Stop".
            JsonPtr Body(json_loads(M.second.c_str(), 0, nullptr));
            const char* pCmd = Body ? json_string_value(json_object_get(Body.get(), "Command")) : nullptr;
            Out.push_back(M.first + (pCmd ? std::string(":") + pCmd : std::string()));
        }
        return Out;
    }

    zsock_t* Sub = nullptr;
    cLoudness* Lu = nullptr;
};

// One row of the transition table: the state, mode and command before a single update, then the
// state, the messages in sending order and the command still pending after it. Pending separates a
// command that waits from one that was dropped, since neither sends anything.
struct CmdCase {
    const char* pName;
    LuState_e State;
    teLoudModes Mode;
    LuCmd_e Cmd;
    LuState_e After;
    std::vector<std::string> Sent;
    LuCmd_e Pending;
};

class LoudnessCommands : public LoudnessMachine, public testing::WithParamInterface<CmdCase> {};

// The start values are assigned directly, so a row needs no history of earlier commands to reach
// its state. One update must do the whole transition, and comparing the vectors checks the order
// of the messages as well as their content.
TEST_P(LoudnessCommands, StateAndMessages) {
    const CmdCase& C = GetParam();
    Lu->mLuState = C.State;
    Lu->mLuMode = C.Mode;
    Lu->mLuCmd = C.Cmd;
    Captured([&] { Lu->UpdateLoudness(); });
    EXPECT_EQ(C.After, Lu->mLuState);
    EXPECT_EQ(C.Pending, Lu->mLuCmd);
    EXPECT_EQ(C.Sent, Drain());
}

const auto CONT = LOUD_MODE_CONTINUOUS;
const auto MANUAL = LOUD_MODE_START_STOP;

// The rows fix which commands wait and which are lost. Before a valid programme, Play stays
// pending but Start is consumed; before the system status is known, Stop stays pending but Print
// is consumed. Play from the stopped state is sent as Start, while from pause it goes out as Play.
// Reset in manual mode sends Reset and then Stop and ends stopped, but in continuous mode it
// leaves the state alone.
INSTANTIATE_TEST_SUITE_P(
    Table, LoudnessCommands,
    testing::Values(
        CmdCase{
            "StopInContinuousDropped", LU_STATE_PAUSED, CONT, LU_CMD_STOP, LU_STATE_PAUSED, {}, LU_CMD_NONE},
        CmdCase{"StopInManual",
                LU_STATE_PAUSED,
                MANUAL,
                LU_CMD_STOP,
                LU_STATE_STOPPED,
                {"LoudnessCmd:Stop"},
                LU_CMD_NONE},
        CmdCase{"PlayWhileStoppedStarts",
                LU_STATE_STOPPED,
                MANUAL,
                LU_CMD_PLAY,
                LU_STATE_PROCESSING,
                {"LoudnessCmd:Start"},
                LU_CMD_NONE},
        CmdCase{"PlayWhilePaused",
                LU_STATE_PAUSED,
                CONT,
                LU_CMD_PLAY,
                LU_STATE_PROCESSING,
                {"LoudnessCmd:Play"},
                LU_CMD_NONE},
        CmdCase{"PlayBeforeProgrammeWaits",
                LU_STATE_WAIT_FOR_VALID_CONF,
                CONT,
                LU_CMD_PLAY,
                LU_STATE_WAIT_FOR_VALID_CONF,
                {},
                LU_CMD_PLAY},
        CmdCase{"PauseWhileStoppedSendsStop",
                LU_STATE_STOPPED,
                MANUAL,
                LU_CMD_PAUSE,
                LU_STATE_STOPPED,
                {"LoudnessCmd:Stop"},
                LU_CMD_NONE},
        CmdCase{"PauseWhilePaused",
                LU_STATE_PAUSED,
                CONT,
                LU_CMD_PAUSE,
                LU_STATE_PAUSED,
                {"LoudnessCmd:Pause"},
                LU_CMD_NONE},
        CmdCase{"StartBeforeProgrammeDropped",
                LU_STATE_WAIT_FOR_VALID_CONF,
                CONT,
                LU_CMD_START,
                LU_STATE_WAIT_FOR_VALID_CONF,
                {},
                LU_CMD_NONE},
        CmdCase{"StartWhilePaused",
                LU_STATE_PAUSED,
                CONT,
                LU_CMD_START,
                LU_STATE_PROCESSING,
                {"LoudnessCmd:Start"},
                LU_CMD_NONE},
        CmdCase{"ResetInManualPaused",
                LU_STATE_PAUSED,
                MANUAL,
                LU_CMD_RESET,
                LU_STATE_STOPPED,
                {"LoudnessCmd:Reset", "LoudnessCmd:Stop"},
                LU_CMD_NONE},
        CmdCase{"ResetInContinuous",
                LU_STATE_PAUSED,
                CONT,
                LU_CMD_RESET,
                LU_STATE_PAUSED,
                {"LoudnessCmd:Reset"},
                LU_CMD_NONE},
        CmdCase{"PrintDropped", LU_STATE_PAUSED, CONT, LU_CMD_PRINT, LU_STATE_PAUSED, {}, LU_CMD_NONE},
        CmdCase{"PrintDroppedBeforeStatus",
                LU_STATE_WAITING_FOR_SYSOK,
                CONT,
                LU_CMD_PRINT,
                LU_STATE_WAITING_FOR_SYSOK,
                {},
                LU_CMD_NONE},
        CmdCase{"StopPendingBeforeStatus",
                LU_STATE_WAITING_FOR_SYSOK,
                MANUAL,
                LU_CMD_STOP,
                LU_STATE_WAITING_FOR_SYSOK,
                {},
                LU_CMD_STOP},
        CmdCase{"ConfigurationStarts",
                LU_STATE_STOPPED,
                CONT,
                LU_CMD_PROCESS_LUCONF,
                LU_STATE_PROCESSING,
                {"LoudnessConfiguration", "LoudnessCmd:Start"},
                LU_CMD_NONE},
        CmdCase{"WaitForConf",
                LU_STATE_PAUSED,
                CONT,
                LU_CMD_WAIT4CONF,
                LU_STATE_WAIT_FOR_VALID_CONF,
                {},
                LU_CMD_NONE}),
    [](const testing::TestParamInfo<CmdCase>& Info) { return std::string(Info.param.pName); });

// Meter 1 is given cluster 2 and a speaker, and cluster 2 is the default, so the automatic
// selection has a valid programme to process. The update announces the cluster, the configuration
// and a reset, but holds Start back while it waits for the lock.
TEST_F(LoudnessMachine, ProgrammeSendsClusterConfigurationResetThenStartWhenTheTimeRunsOut) {
    Lu->ResetMeterConf();
    Lu->SetClusterNumbers(1, 2);
    Lu->SetSpeakerType(1, 1);
    Lu->mlDefaultClusterNo = 2;
    Lu->AutoSelectValidPrograms();
    Lu->mLuState = LU_STATE_WAIT_FOR_VALID_CONF;
    Lu->mLuCmd = LU_CMD_PROCESS_PROGRAM;
    // Virtual time has to be on before the update that enters the wait, so that the start of the
    // wait and the later checks are measured on the same clock.
    Sim::Clock::UseVirtual(true);
    Captured([&] { Lu->UpdateLoudness(); });
    EXPECT_EQ(LU_STATE_WAIT_FOR_LOCK, Lu->mLuState);
    EXPECT_TRUE(Lu->mbValidConf);
    EXPECT_EQ((std::vector<std::string>{"LoudnessCluster", "LoudnessConfiguration", "LoudnessCmd:Reset"}),
              Drain());
    // The routing never reaches normal operation here: the wait runs out.
    Sim::Clock::AdvanceMs(LOUDNESS_WAIT_FOR_LOCK_MS - 10);
    // At 10 ms before the limit the state must hold. The next step of 20 ms lands 10 ms past it,
    // so the two updates enclose the limit without depending on the exact tick.
    Captured([&] { Lu->UpdateLoudness(); });
    EXPECT_EQ(LU_STATE_WAIT_FOR_LOCK, Lu->mLuState);
    Sim::Clock::AdvanceMs(20);
    Captured([&] { Lu->UpdateLoudness(); });
    // The checks above are EXPECTs, which do not return on failure, so the real clock is restored
    // for later tests even when one of them fails.
    Sim::Clock::UseVirtual(false);
    EXPECT_EQ(LU_STATE_PROCESSING, Lu->mLuState);
    EXPECT_EQ((std::vector<std::string>{"LoudnessCmd:Start"}), Drain());
}

// Meter 3 belongs to cluster 1 and meter 4 to cluster 5. The default, 7, has no meter, so the
// automatic selection falls back to 1. Asking for 6, which has no meter either, is refused and
// also clears the selection to 0 instead of keeping 5. Selecting 0 is accepted, and 17 is out of
// range.
TEST_F(LoudnessMachine, ProgrammeSelection) {
    Lu->ResetMeterConf();
    Lu->SetClusterNumbers(3, 1);
    Lu->SetClusterNumbers(4, 5);
    Lu->mlDefaultClusterNo = 7;
    Lu->AutoSelectValidPrograms();
    EXPECT_EQ(1u, Lu->mlSelectProgNo);
    EXPECT_TRUE(Lu->SelectProgNo(5));
    EXPECT_EQ(5u, Lu->mlSelectProgNo);
    EXPECT_FALSE(Lu->SelectProgNo(6));
    EXPECT_EQ(0u, Lu->mlSelectProgNo);
    EXPECT_TRUE(Lu->SelectProgNo(0));
    EXPECT_FALSE(Lu->SelectProgNo(17));
}

struct SetterCase {
    int Meter, Value;
};

// The setters return true for a rejected value and false for an accepted one. Meters are numbered
// from 1, so meter 16 is stored at index 15, while the channel number 256 is stored unshifted. The
// six rejected calls must each report once.
TEST_F(LoudnessMachine, OutOfRangeProgrammeValuesAreReportedNotFatal) {
    Lu->ResetMeterConf();
    std::string Out = Captured([&] {
        EXPECT_TRUE(Lu->SetClusterNumbers(0, 1));
        EXPECT_TRUE(Lu->SetClusterNumbers(17, 1));
        EXPECT_TRUE(Lu->SetClusterNumbers(1, 17));
        EXPECT_TRUE(Lu->SetSpeakerType(1, 10));
        EXPECT_TRUE(Lu->SetSpeakerType(1, -1));
        EXPECT_TRUE(Lu->SetChannelNumbers(1, 257));
        EXPECT_FALSE(Lu->SetChannelNumbers(16, 256));
    });
    EXPECT_EQ(6u, CountOf(Out, "HWM_LU_ER: "));
    // ResetMeterConf left these at 0, so a nonzero entry would mean that a rejected value was
    // stored, possibly under the wrong meter.
    for (int m = 0; m < 16; m++) {
        EXPECT_EQ(0u, Lu->mMeter2Cluster[m]);
        EXPECT_EQ(0u, Lu->mMeter2SpeakerType[m]);
    }
    EXPECT_EQ(256u, Lu->mMeter2Channel[15]);
}

// A configuration text with the mode, window type and two window times that must be stored after
// limiting.
struct ConfCase {
    const char* pName;
    const char* pText;
    teLoudModes Mode;
    LoudWinType_e Win;
    uint32_t WinTime, LraTime;
};

class LoudnessConfiguration : public LoudnessMachine, public testing::WithParamInterface<ConfCase> {};

// Values outside the limits and unknown words do not reject the request: the configuration is
// queued for the state machine in all the rows.
TEST_P(LoudnessConfiguration, LimitsAndWords) {
    const ConfCase& C = GetParam();
    Captured([&] { ParseLoudnessConf(C.pText); });
    EXPECT_EQ(C.Mode, Lu->mLuMode);
    EXPECT_EQ(C.Win, Lu->mLuWinType);
    EXPECT_EQ(C.WinTime, Lu->mlLuWinTime);
    EXPECT_EQ(C.LraTime, Lu->mlLraWinTime);
    EXPECT_EQ(LU_CMD_PROCESS_LUCONF, Lu->mLuCmd);
}

// The loudness window time is held to 1..7200 and the LRA window to 9..10800: 0 becomes 1, 3
// becomes 9, 99999 becomes 7200. The largest LRA value does not fit in 32 bits and must still end
// at 10800. With unknown words and no times, the result is continuous, momentary and the two lower
// limits.
INSTANTIATE_TEST_SUITE_P(
    Table, LoudnessConfiguration,
    testing::Values(
        ConfCase{
            "Manual",
            R"({"Mode": "Manual", "LoudnessWindow": "Short Term", "LoudnessWindowTime": 10, "LraWindow": 60})",
            LOUD_MODE_START_STOP, LOUD_WIN_SHORT_TERM, 10, 60},
        ConfCase{
            "Clamped",
            R"({"Mode": "Continuous", "LoudnessWindow": "Custom", "LoudnessWindowTime": 0, "LraWindow": 3})",
            LOUD_MODE_CONTINUOUS, LOUD_WIN_CUSTOM, 1, 9},
        ConfCase{
            "ClampedHigh",
            R"({"Mode": "Manual", "LoudnessWindow": "Momentary", "LoudnessWindowTime": 99999, "LraWindow": 99999999999})",
            LOUD_MODE_START_STOP, LOUD_WIN_MOMENTARY, 7200, 10800},
        ConfCase{"UnknownWords", R"({"Mode": "Sometimes", "LoudnessWindow": "Long"})", LOUD_MODE_CONTINUOUS,
                 LOUD_WIN_MOMENTARY, 1, 9}),
    [](const testing::TestParamInfo<ConfCase>& Info) { return std::string(Info.param.pName); });

// Only Stop, Pause, Start, Play and Reset have a text; anything else is a
// fault of the state machine.
TEST(LoudnessCommandText, OnlyTheFiveCommandsAreSent) {
    EXPECT_STREQ("Stop", LoudnessCommandText(LU_CMD_STOP));
    EXPECT_STREQ("Reset", LoudnessCommandText(LU_CMD_RESET));
    // A death test runs its statement in a child process, so the loop goes on to the next command
    // after each abort. The parentheses are escaped because the expected message is a regular
    // expression.
    for (LuCmd_e Cmd :
         {LU_CMD_NONE, LU_CMD_PRINT, LU_CMD_WAIT4CONF, LU_CMD_PROCESS_PROGRAM, LU_CMD_PROCESS_LUCONF})
        EXPECT_DEATH(PublishLoudnessCommand(Cmd, false), "PublishLoudnessCommand\\(\\): nullptr != cpCmd")
            << Cmd;
}

// The configuration's cluster id is reported as the cluster request's is,
// and only 1..16 becomes the preferred cluster.
TEST_F(LoudnessMachine, ConfigurationClusterIdIsReportedWhenMissingOrInvalid) {
    // A null pDiagnostic means that nothing about the cluster id may be printed. The ids are
    // reported in hexadecimal, so 20 appears as 0x14.
    const struct {
        const char* pText;
        uint32_t DefaultCluster;
        const char* pDiagnostic;
    } Cases[] = {
        {R"({"Mode": "Manual", "ClusterId": 5, "OriginFromFP": false})", 5, nullptr},
        {R"({"Mode": "Manual", "OriginFromFP": false})", 1, "PRESET ERR: Loudness cluster id not sent."},
        {R"({"Mode": "Manual", "ClusterId": 20, "OriginFromFP": false})", 1,
         "PRESET ERR: Unrecognized invalid cluster id: 0x14"},
        {R"({"Mode": "Manual", "ClusterId": 0, "OriginFromFP": false})", 1,
         "PRESET ERR: Unrecognized invalid cluster id: 0x0"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.pText);
        // Put back to 1 for each case, so that a refused id shows as an unchanged default and the
        // 5 accepted in the first case does not carry over.
        Lu->mlDefaultClusterNo = 1;
        const std::string Out = Captured([&] { ParseLoudnessConf(C.pText); });
        EXPECT_EQ(C.DefaultCluster, Lu->mlDefaultClusterNo);
        EXPECT_EQ(LU_CMD_PROCESS_LUCONF, Lu->mLuCmd);
        // Both diagnostics contain "cluster id", so this count also catches a second report or the
        // wrong one of the two.
        EXPECT_EQ(C.pDiagnostic ? 1u : 0u, CountOf(Out, "cluster id")) << Out;
        if (C.pDiagnostic) {
            EXPECT_NE(std::string::npos, Out.find(C.pDiagnostic)) << Out;
        }
    }
}

struct WordCase {
    const char* pText;
    LuCmd_e Cmd;
};

class LoudnessCommandWords : public LoudnessMachine, public testing::WithParamInterface<WordCase> {};

// The comparison covers the length of the known word: "Resetting" begins with "Reset" and is taken
// as Reset, while "Sto" is too short for "Stop". A number, an array or text that is not JSON
// leaves no command pending.
TEST_P(LoudnessCommandWords, ComparedOverTheWordsLength) {
    Lu->mLuCmd = LU_CMD_NONE;
    Captured([&] { ParseLoudnessCommand(GetParam().pText); });
    EXPECT_EQ(GetParam().Cmd, Lu->mLuCmd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoudnessCommandWords,
    testing::Values(WordCase{R"({"Command": "Resetting"})", LU_CMD_RESET},
                    WordCase{R"({"Command": "Print"})", LU_CMD_PRINT},
                    WordCase{R"({"Command": "Play", "OriginFromFP": true})", LU_CMD_PLAY},
                    WordCase{R"({"Command": "Sto"})", LU_CMD_NONE},
                    WordCase{R"({"Command": 3})", LU_CMD_NONE}, WordCase{R"(["Stop"])", LU_CMD_NONE},
                    WordCase{"Stop", LU_CMD_NONE}));

// Cluster 17 is reported as 0x11 and queues nothing. Cluster 4 passes because meter 1 was assigned
// to it; the request then selects it, queues the programme for processing and keeps the origin in
// a flag separate from the one for commands.
TEST_F(LoudnessMachine, ClusterRequestOutOfRangeChangesNothing) {
    Lu->ResetMeterConf();
    Lu->SetClusterNumbers(1, 4);
    Lu->mLuCmd = LU_CMD_NONE;
    std::string Out = Captured([] { ParseClusterSetReq(R"({"ClusterId": 17, "OriginFromFP": true})"); });
    EXPECT_NE(std::string::npos, Out.find("Unrecognized invalid cluster id: 0x11")) << Out;
    EXPECT_EQ(LU_CMD_NONE, Lu->mLuCmd);
    Captured([] { ParseClusterSetReq(R"({"ClusterId": 4, "OriginFromFP": true})"); });
    EXPECT_EQ(LU_CMD_PROCESS_PROGRAM, Lu->mLuCmd);
    EXPECT_EQ(4u, Lu->mlSelectProgNo);
    EXPECT_TRUE(Lu->mOriginFromFp4Prog);
}

struct SumCase {
    uint64_t Acc;
    double Weight;
    uint64_t Sum;
    uint64_t Result;
};

class LoudnessSum : public testing::TestWithParam<SumCase> {};

// The result is Acc plus Weight times Sum, held at the 64-bit maximum instead of wrapping round to
// a small value.
TEST_P(LoudnessSum, WeightedAndSaturating) {
    const SumCase& C = GetParam();
    EXPECT_EQ(C.Result, cFpgaLoudness::AddWeighted(C.Acc, C.Weight, C.Sum));
}

// The second row is 1000 + 1.41 * 1000 = 2410, and a weight of 0 leaves the accumulator at 5. The
// last three rows overflow in different places: in an addition with weight 1, in the addition of a
// weighted sum (2.41 * 2^63), and already in the product 1.41 * UINT64_MAX.
INSTANTIATE_TEST_SUITE_P(Table, LoudnessSum,
                         testing::Values(SumCase{0, 1.0, 1000, 1000}, SumCase{1000, 1.41, 1000, 2410},
                                         SumCase{5, 0.0, 1000, 5},
                                         SumCase{UINT64_MAX - 10, 1.0, 1000, UINT64_MAX},
                                         SumCase{1ull << 63, 1.41, 1ull << 63, UINT64_MAX},
                                         SumCase{0, 1.41, UINT64_MAX, UINT64_MAX}));

// The mask has bit i set for the meter at index i. Indexes 0 to 5 give 0x3F and index 8 gives
// 0x100, together 0x13F; index 9 has a speaker but cluster 0 and stays out. The LFE keeps its bit
// although its weight is 0.
TEST(LoudnessWeights, ProgrammeMetersAndTheirWeights) {
    cFpgaLoudness* p = cFpgaLoudness::GetInstance();
    uint32_t Speakers[16] = {1, 2, 3, 4, 5, 6, 0, 1, 9, 1};
    uint32_t Clusters[16] = {2, 2, 2, 2, 2, 2, 2, 3, 2, 0};
    p->SetProgramWeights(Speakers, Clusters, 2);
    EXPECT_EQ(0x013Fu, p->mlMetersInProgram);  // meter 7 has no speaker, 8 is another cluster
    EXPECT_DOUBLE_EQ(1.0, p->mChannelWeight[0]);
    EXPECT_DOUBLE_EQ(0.0, p->mChannelWeight[3]);  // the LFE counts for the peak only
    EXPECT_DOUBLE_EQ(1.41, p->mChannelWeight[4]);
    EXPECT_DOUBLE_EQ(0.0, p->mChannelWeight[7]);
    // Program 0 means no programme: index 9 has a speaker and cluster 0, yet the mask must come
    // out empty.
    p->SetProgramWeights(Speakers, Clusters, 0);
    EXPECT_EQ(0u, p->mlMetersInProgram);
}

// The publisher's socket is closed before the process ends.
class LoudnessPublisherEnvironment : public testing::Environment {
public:
    // Runs once after all suites. Closing the socket in a suite's teardown would leave the later
    // suites without a publisher, because the bind is not repeated.
    void TearDown() override { JsonPublishLoudnessCleanup(); }
};
// The initialiser registers the environment before main starts the tests. GoogleTest owns the
// object and deletes it, so it must not be deleted through this pointer.
const testing::Environment* const pLoudnessEnvironment =
    testing::AddGlobalTestEnvironment(new LoudnessPublisherEnvironment);

}  // namespace
