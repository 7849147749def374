// The main menu: commands to the hardware manager, the relays, the
// monitors' confirmation, unknown letters and leaving.
#include <gtest/gtest.h>
#include <jansson.h>

#include "BenchTestSupport.h"
#include "FtConsole.h"
#include "Publishers.h"
#include "Sim/SimBoard.h"
#include "XgTest.h"

namespace benchtest {
namespace {

// Puts the main menu between a typed-input pipe and two listeners that stand in for the receivers
// of its commands. Each test gets fresh in-process endpoints, so messages of one test cannot reach
// the next.
class MainMenu : public testing::Test {
protected:
    void SetUp() override {
        const std::string HwEndpoint = UniqueInproc("hwcmd");
        const std::string GpoEndpoint = UniqueInproc("gpo");
        // The listeners bind before the publishers connect, and Settle then lets their
        // subscriptions through. A ZeroMQ publisher drops what no one has subscribed to, so
        // without this the first command of a test could be lost.
        pHw = new Listener(HwEndpoint, true);
        pGpo = new Listener(GpoEndpoint, true);
        pHwPub = new cLatestPub();
        ASSERT_FALSE(pHwPub->Connect(HwEndpoint.c_str()));
        JpgInitSocket(GpoEndpoint.c_str());
        pHw->Settle();
        pGpo->Settle();
        XgTestInit();
        // Set separately because XgTestInit resets the step, the counts and the timer but leaves
        // the reported inputs as an earlier test set them.
        XgTestSetGpiStates(GP_UNKNOWN, GP_UNKNOWN);
        pConsole = new cFtConsole(pHwPub, "127.0.0.1");
    }
    void TearDown() override {
        // The console goes first because it was given pHwPub; the publishers go before the
        // listeners they are connected to.
        delete pConsole;
        JpgCleanup();
        delete pHwPub;
        delete pGpo;
        delete pHw;
    }
    // Types a line and runs one tick; the output of the tick.
    std::string Tick(const std::string& Line, bool* pExit = nullptr) {
        // The whole line is in the pipe before Update runs, so one tick is enough to take it.
        In.Type(Line + "\n");
        bool Exit = false;
        const std::string Out = Captured([&] { Exit = pConsole->Update(); });
        if (pExit != nullptr) *pExit = Exit;
        return Out;
    }
    TypedInput In;
    Listener* pHw = nullptr;
    Listener* pGpo = nullptr;
    cLatestPub* pHwPub = nullptr;
    cFtConsole* pConsole = nullptr;
};

// The terminations start out on, so the first 5 switches one off. Keys 5 and 8 act on Rx1 and Rx4,
// which the message counts from zero as AesTerm0 and AesTerm3. The last message shows that the
// other three keep their values.
TEST_F(MainMenu, AesTerminationTogglesSendAllFourInOrder) {
    EXPECT_NE(std::string::npos, Tick("5").find("\n Aes Rx1 Term is Off"));
    EXPECT_EQ((Frames_t{"AesTerm", R"({"AesTerm0":"Off","AesTerm1":"On","AesTerm2":"On","AesTerm3":"On"})"}),
              pHw->Next());
    EXPECT_NE(std::string::npos, Tick("5").find("\n Aes Rx1 Term is On"));
    EXPECT_EQ((Frames_t{"AesTerm", R"({"AesTerm0":"On","AesTerm1":"On","AesTerm2":"On","AesTerm3":"On"})"}),
              pHw->Next());
    EXPECT_NE(std::string::npos, Tick("8").find("\n Aes Rx4 Term is Off"));
    EXPECT_EQ((Frames_t{"AesTerm", R"({"AesTerm0":"On","AesTerm1":"On","AesTerm2":"On","AesTerm3":"Off"})"}),
              pHw->Next());
}

// The second letter is lower case on purpose: it must reach the same toggle as the first.
TEST_F(MainMenu, AsrcBypassTogglesTrueThenFalse) {
    EXPECT_NE(std::string::npos, Tick("A").find("\n Asrc is in bypass.\n"));
    EXPECT_EQ((Frames_t{"ASRC", "True"}), pHw->Next());
    EXPECT_NE(std::string::npos, Tick("a").find("\n Asrc is not in bypass.\n"));
    EXPECT_EQ((Frames_t{"ASRC", "False"}), pHw->Next());
}

// Each command carries both relays, so closing relay 1 must repeat that relay 2 is closed, and
// opening relay 2 must leave relay 1 closed.
TEST_F(MainMenu, GpoTogglesSendBothRelays) {
    EXPECT_NE(std::string::npos, Tick("2").find("\n Gpo 2 is closed.\n"));
    EXPECT_EQ((Frames_t{"GpoCommand", R"({"xGpo1":"Open","xGpo2":"Closed"})"}), pGpo->Next());
    EXPECT_NE(std::string::npos, Tick("1").find("\n Gpo 1 is closed.\n"));
    EXPECT_EQ((Frames_t{"GpoCommand", R"({"xGpo1":"Closed","xGpo2":"Closed"})"}), pGpo->Next());
    EXPECT_NE(std::string::npos, Tick("2").find("\n Gpo 2 is open.\n"));
    EXPECT_EQ((Frames_t{"GpoCommand", R"({"xGpo1":"Closed","xGpo2":"Open"})"}), pGpo->Next());
}

// An input not reported yet is shown as open, the same as one reported open.
TEST_F(MainMenu, GpiStatusShowsClosedOnlyWhenReportedClosed) {
    const struct {
        GpState_e Gpi1, Gpi2;
        const char* pWant;
    } Cases[] = {
        {GP_CLOSED, GP_OPEN, "\n Gpi 1 is closed.\n Gpi 2 is open.\n"},
        {GP_UNKNOWN, GP_CLOSED, "\n Gpi 1 is open.\n Gpi 2 is closed.\n"},
    };
    for (const auto& C : Cases) {
        XgTestSetGpiStates(C.Gpi1, C.Gpi2);
        EXPECT_NE(std::string::npos, Tick("S").find(C.pWant));
    }
}

// Exit starts out true, so the first check proves that Update returned false. An empty line does
// not leave either, and nothing typed here may send a hardware command.
TEST_F(MainMenu, UnknownLettersAreReportedAndLowerCaseXLeaves) {
    bool Exit = true;
    std::string Out = Tick("q", &Exit);
    EXPECT_FALSE(Exit);
    EXPECT_NE(std::string::npos, Out.find("\n Unrecognized action Q (0x51) \n\n"));
    EXPECT_NE(std::string::npos, Out.find("\n Main-> "));
    Tick("", &Exit);
    EXPECT_FALSE(Exit);
    Tick("x", &Exit);
    EXPECT_TRUE(Exit);
    EXPECT_TRUE(pHw->Quiet());
}

// The question is a state of the console, not a blocking read: Update returns while the answer is
// outstanding. An n goes back to the main prompt, and a y enters the monitor that was asked for.
TEST_F(MainMenu, MonitorConfirmationWaitsWithoutHoldingTheLoop) {
    std::string Out = Tick("M");
    EXPECT_NE(std::string::npos, Out.find("Meter Test\n"));
    EXPECT_NE(std::string::npos, Out.find("Continue -> "));
    EXPECT_EQ(CS_CONFIRM_MONITOR, pConsole->ConsoleState);
    // No answer yet: the tick returns at once and the state stays.
    EXPECT_FALSE(pConsole->Update());
    EXPECT_EQ(CS_CONFIRM_MONITOR, pConsole->ConsoleState);
    Out = Tick("n");
    EXPECT_EQ(CS_WAIT_FOR_COMMAND, pConsole->ConsoleState);
    EXPECT_NE(std::string::npos, Out.find("\n Main-> "));

    const struct {
        const char* pKey;
        teConsoleState State;
        const char* pHeader;
    } Monitors[] = {{"M", CS_IN_METER_TST, " Channel:    1 "},
                    {"L", CS_IN_LOUDNESS_TST, " Loudness Data:    Left     "},
                    {"U", CS_IN_LUDSP_TST, " Loudness DSP Data:    Left     "}};
    // The letter alone only asks; the header appears with the y. X then leads back to the main
    // menu, which is printed again.
    for (const auto& M : Monitors) {
        Tick(M.pKey);
        Out = Tick("y");
        EXPECT_EQ(M.State, pConsole->ConsoleState) << M.pKey;
        EXPECT_NE(std::string::npos, Out.find(M.pHeader)) << M.pKey;
        Out = Tick("X");
        EXPECT_EQ(CS_WAIT_FOR_COMMAND, pConsole->ConsoleState) << M.pKey;
        EXPECT_NE(std::string::npos, Out.find(" qOR Factory Test Module")) << M.pKey;
    }
}

// Once the input has ended each read gives an X, so one tick leaves the fan menu and a following
// one the program. The limit of ten ticks keeps a failure from looping forever.
TEST_F(MainMenu, EndOfInputLeavesEveryStateAndThenTheProgram) {
    // In the fan menu when input ends: it leaves the menu, then the program.
    Tick("F");
    ASSERT_EQ(CS_IN_FAN_CONSOLE, pConsole->ConsoleState);
    In.End();
    bool Exit = false;
    int Ticks = 0;
    while (!Exit && Ticks < 10) {
        // Update is called directly because Tick would write to the pipe end that End() has
        // closed.
        Captured([&] { Exit = pConsole->Update(); });
        Ticks++;
    }
    EXPECT_TRUE(Exit);
    EXPECT_LE(Ticks, 3);
}

// The relay test on the virtual clock: each read-back is given one second.
class RelayTest : public MainMenu {
protected:
    // The virtual clock comes first because the base SetUp calls XgTestInit, which makes and sets
    // the test timer. TearDown undoes the two in the opposite order.
    void SetUp() override {
        Sim::Clock::UseVirtual(true);
        MainMenu::SetUp();
    }
    void TearDown() override {
        MainMenu::TearDown();
        Sim::Clock::UseVirtual(false);
    }
    // Ticks until the test leaves its state; Echo answers each relay command.
    std::string Run(const std::function<void(const Frames_t&)>& Echo, int MaxTicks = 2000) {
        std::string Out = Tick("G");
        for (int i = 0; i < MaxTicks && pConsole->ConsoleState == CS_XGPIO_TST; i++) {
            Out += Captured([&] { pConsole->Update(); });
            // Quiet takes a waiting message and drops it, so this empties the queue; Echo works
            // from the recorded relay states instead.
            while (!pGpo->Quiet()) {
            }
            Echo(LastGpo());
            // At 10 ms a tick the one-second limit is about 100 ticks. An answer set by Echo is
            // seen by the next Update, well within it.
            Sim::Clock::AdvanceMs(10);
        }
        return Out;
    }
    // The relays as last commanded, from the console's own record.
    Frames_t LastGpo() { return {GpoCommandText(XgTestGpoClosed(1), XgTestGpoClosed(2))}; }
};

// With prompt answers a test takes three ticks, about 300 for the run, which fits the default
// limit of 2000. Progress is printed at every tenth test, so 91 is the last line of its kind. Both
// relays must end open.
TEST_F(RelayTest, AWiredConnectorPassesAllHundredTests) {
    const std::string Out = Run([](const Frames_t&) {
        XgTestSetGpiStates(XgTestGpoClosed(1) ? GP_CLOSED : GP_OPEN,
                           XgTestGpoClosed(2) ? GP_CLOSED : GP_OPEN);
    });
    EXPECT_EQ(CS_WAIT_FOR_COMMAND, pConsole->ConsoleState);
    EXPECT_NE(std::string::npos, Out.find("\n XGpio Test starting.  Press X and enter to abort."));
    EXPECT_NE(std::string::npos, Out.find(" Test  91 out of 100\n"));
    EXPECT_NE(std::string::npos, Out.find("\n GPO Test Results:\n -   0 failures out of 100 tests.\n"))
        << Out;
    EXPECT_FALSE(XgTestGpoClosed(1));
    EXPECT_FALSE(XgTestGpoClosed(2));
}

// Closing relay 1 still reads back closed and open, so those 50 tests pass. Closing relay 2 never
// does, so the other 50 wait out their second. That is about 5000 ticks, hence the larger limit.
TEST_F(RelayTest, ABrokenWireFailsEveryTestInItsDirection) {
    // Relay 2's wire is cut: its input stays open.
    const std::string Out =
        Run([](const Frames_t&) { XgTestSetGpiStates(XgTestGpoClosed(1) ? GP_CLOSED : GP_OPEN, GP_OPEN); },
            20000);
    EXPECT_NE(std::string::npos, Out.find(" -  50 failures out of 100 tests.\n")) << Out;
}

TEST_F(RelayTest, XStopsTheTestWithTheResultsSoFar) {
    std::string Out = Tick("G");
    // No answers at all: one failure per second.
    for (int i = 0; i < 250; i++) {
        // The inputs stay unknown and match nothing. The 250 ticks cover 2.5 seconds: tests 1 and
        // 2 have timed out and test 3 is still waiting, which gives 2 failures out of 3.
        Out += Captured([&] { pConsole->Update(); });
        Sim::Clock::AdvanceMs(10);
    }
    Out += Tick("x");
    EXPECT_EQ(CS_WAIT_FOR_COMMAND, pConsole->ConsoleState);
    EXPECT_NE(std::string::npos, Out.find(" -   2 failures out of   3 tests.\n")) << Out;
}

}  // namespace
}  // namespace benchtest
