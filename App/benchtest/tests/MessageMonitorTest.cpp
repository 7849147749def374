// The message-monitor menu: starting, stopping and listing channels.
#include <gtest/gtest.h>

#include "BenchTestSupport.h"
#include "MonitorChannels.h"
#include "ZmqMonitorConsole.h"

namespace benchtest {
namespace {

// Searches on from one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& Text, const std::string& What) {
    size_t N = 0;
    for (size_t At = Text.find(What); At != std::string::npos; At = Text.find(What, At + 1)) N++;
    return N;
}

// Runs the menu on channels set up for a made-up network address. The menu itself keeps its
// default local address, which matters only for the stop message.
class MessageMonitor : public testing::Test {
protected:
    void SetUp() override {
        pLoop = zloop_new();
        // The output is kept because the start-up itself prints one line per channel, which the
        // first test counts.
        StartOutput = Captured([&] { MonChannelsInit(pLoop, "10.9.8.7"); });
    }
    void TearDown() override {
        // The channels were given the loop, so they are cleaned up while it still exists.
        MonChannelsCleanup();
        zloop_destroy(&pLoop);
    }
    std::string Type(const std::string& Line, bool* pLeft = nullptr) {
        In.Type(Line + "\n");
        bool Left = false;
        const std::string Out = Captured([&] { Left = Menu.Update(); });
        if (pLeft != nullptr) *pLeft = Left;
        return Out;
    }
    TypedInput In;
    zloop_t* pLoop = nullptr;
    std::string StartOutput;
    cConsoleZmqMonitor Menu;
};

// The listed endpoints show where the address goes: channel 4 uses the one given at start-up,
// channel 20 stays on the local host whatever was given, and channel 9 lists two endpoints joined
// by a comma.
TEST_F(MessageMonitor, EveryChannelStartsQuietAndIsListedWithItsEndpoint) {
    EXPECT_EQ(22u, Count(StartOutput, "Ignoring "));
    EXPECT_NE(std::string::npos, StartOutput.find("Ignoring Loudness for FP.\n"));
    for (int i = 0; i < NUM_MON_CHANNELS; i++) EXPECT_FALSE(MonChannelListening(i));
    const std::string List = Type("?");
    EXPECT_NE(std::string::npos, List.find(" -  0 Process Monitor          (ipc:///run/shm/zmq/HbStatus)\n"));
    EXPECT_NE(std::string::npos, List.find(" -  4 rackd Status TCP         (tcp://10.9.8.7:5601)\n"));
    EXPECT_NE(std::string::npos, List.find(" - 20 Loudness for LC          (tcp://127.0.0.1:4444)\n"));
    EXPECT_NE(std::string::npos,
              List.find(" -  9 Front Panel Peer         (tcp://169.254.2.3:5591,tcp://169.254.2.4:5591)\n"));
    EXPECT_NE(std::string::npos, List.find("\n ZMQ Mon-> "));
}

// Covers both cases of the letter, a space before the number, an index one past the last (22) and
// a missing one, which is refused with an empty number in the message.
TEST_F(MessageMonitor, ChannelsStartStopAndRefuseIndicesOutOfRange) {
    EXPECT_NE(std::string::npos, Type("M3").find("Listening to rackd Status/Version ICP.\n"));
    EXPECT_TRUE(MonChannelListening(3));
    EXPECT_NE(std::string::npos, Type("m3").find("Already listening to rackd Status/Version ICP.\n"));
    EXPECT_NE(std::string::npos, Type("M22").find("\n Input 22 out of acceptable range (0 - 21)\n\n"));
    EXPECT_NE(std::string::npos, Type("N").find("\n Input  out of acceptable range (0 - 21)\n\n"));
    EXPECT_NE(std::string::npos, Type("M 20").find("Listening to Loudness for LC.\n"));
    EXPECT_NE(std::string::npos, Type("N3").find("Ignoring rackd Status/Version ICP.\n"));
    EXPECT_FALSE(MonChannelListening(3));
    EXPECT_TRUE(MonChannelListening(20));
    // S reports all 22 channels as ignored although only channel 20 was listening by then.
    EXPECT_EQ(22u, Count(Type("S"), "Ignoring "));
    EXPECT_FALSE(MonChannelListening(20));
    EXPECT_NE(std::string::npos, Type("w").find("Unrecognized action W (0x57)"));
    bool Left = false;
    Type("x", &Left);
    EXPECT_TRUE(Left);
}

// Two errors are expected, one for the bind and one for the send with its result of -1, because a
// failed bind does not keep the stop from being tried.
TEST_F(MessageMonitor, TerminateWithoutTheWebPortReportsAndGoesOn) {
    // Nothing here owns that address: the port cannot be had.
    cConsoleZmqMonitor Elsewhere("10.9.8.7");
    const std::string Out = Captured([&] { Elsewhere.SendTerminate(); });
    EXPECT_NE(std::string::npos, Out.find("This will not terminate anything if the web server is running."));
    EXPECT_NE(std::string::npos,
              Out.find("FT_ERROR  : Unable to bind web publishing socket: tcp://10.9.8.7:9987.\n"));
    EXPECT_NE(std::string::npos, Out.find("FT_ERROR  : Error sending json stop information. Result: -1.\n"));
}

// A frame holding a JSON object is printed indented below its heading, other text as it came. The
// channel was never started: its index is only used to find the name and endpoint.
TEST_F(MessageMonitor, AMessageIsPrintedFrameByFrame) {
    const std::string Out = Captured([] {
        MonChannelPrintMessage(1, {"GpiStatus", R"({"xGpi1":"Open"})", "raw"});
    });
    EXPECT_EQ(
        "\n\n Message received from XGPIO Status (ipc:///run/shm/zmq/xGpiStat):\n"
        " String 0: GpiStatus\n\n"
        " String 1: \n{\n    \"xGpi1\": \"Open\"\n}\n\n"
        " String 2: raw\n\n",
        Out);
}

}  // namespace
}  // namespace benchtest
