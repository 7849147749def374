/*
 * Checks how the daemon's message callbacks treat good and bad commands, and how the external
 * inputs and the status LED behave on the simulated board. The socket fixture sends real ZeroMQ
 * messages over an in-process pair and calls the callback directly, so no event loop runs. Results
 * are judged by the return value, the captured standard output and the pin levels of the simulated
 * expanders. The LED tests have their own fixture and also read the I2C journal, since pin levels
 * show just the final colour and not those passed on the way. Both fixtures bring up the buses
 * before a test reaches for a device.
 */
#include <algorithm>
// Message readers of the hardware commands and the external GPIO, the
// "GpiStatus" rule and the status LED.
#include <czmq.h>

#include <vector>

#include "AesClient.h"
#include "Asrc.h"
#include "ExternalGpio.h"
#include "GpioExpA.h"
#include "LedControl.h"
#include "MainCzmq.h"
#include "RackdTestSupport.h"

namespace rackdtest {
namespace {

// A connected pair of sockets: the test sends on one, the reader takes from the other.
class Readers : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        BringUpBuses();
        // Numbers the endpoints across all tests of the process (rackd-reader-1, rackd-reader-2
        // and so on), so no test can meet a socket of an earlier one.
        static int Count = 0;
        Endpoint = "inproc://rackd-reader-" + std::to_string(++Count);
        // In CZMQ the prefix "@" binds and ">" connects, so the reader's end is bound first and
        // the sender then attaches to it.
        pIn = zsock_new_pair(("@" + Endpoint).c_str());
        pOut = zsock_new_pair((">" + Endpoint).c_str());
        ASSERT_NE(nullptr, pIn);
        ASSERT_NE(nullptr, pOut);
    }
    void TearDown() override {
        // zsock_destroy accepts a null socket and clears the pointer, so this also works after a
        // SetUp that stopped half-way.
        zsock_destroy(&pOut);
        zsock_destroy(&pIn);
        BoardFixture::TearDown();
    }
    // Sends the frames and runs the reader on the message.
    int Deliver(int (*Reader)(zloop_t*, zsock_t*, void*), const std::vector<std::string>& Frames) {
        zmsg_t* pMsg = zmsg_new();
        for (const std::string& F : Frames) zmsg_addstr(pMsg, F.c_str());
        // A successful send takes over the message and sets pMsg to null, which is why nothing
        // destroys it here.
        EXPECT_EQ(0, zmsg_send(&pMsg, pOut));
        zpoller_t* pPoller = zpoller_new(pIn, nullptr);
        // The message must have arrived before the reader takes it. After 5000 ms the poller gives
        // up and returns null, which shows as a failure here.
        EXPECT_EQ(pIn, zpoller_wait(pPoller, 5000));
        zpoller_destroy(&pPoller);
        // Loop and user argument are null, so this suits only readers that need neither for the
        // messages tested.
        return Reader(nullptr, pIn, nullptr);
    }
    std::string Endpoint;
    zsock_t* pIn = nullptr;
    zsock_t* pOut = nullptr;
};

// One payload mixes good and bad values to show that each key is handled by itself: the number and
// the unknown word do not keep "On" for input 2 from being applied.
TEST_F(Readers, AesTermAppliesEachKnownValue) {
    auto ExpA = Chip<Sim::Sx1509Chip>(0, 0x3E);
    cGpioExpA::GetInstance();
    // Switching termination 2 off first raises pin 10, so the low level found later can only come
    // from the message.
    SetAesTermOn(2, false);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(0, Deliver(HwmCommandCallback,
                         {"AesTerm",
                          R"({"AesTerm0": "Off", "AesTerm1": 5, "AesTerm2": "On", "AesTerm3": "Maybe"})"}));
    const std::string Out = ::testing::internal::GetCapturedStdout();
    // Terminations 0 to 3 sit on pins 8 to 11, and a high pin means off. "Off" raises pin 8 and
    // "On" lowers pin 10, while 5 and "Maybe" leave pins 9 and 11 at their low starting level.
    EXPECT_TRUE(ExpA->OutputLevel(8));
    EXPECT_FALSE(ExpA->OutputLevel(9));
    EXPECT_FALSE(ExpA->OutputLevel(10));
    EXPECT_FALSE(ExpA->OutputLevel(11));
    EXPECT_NE(std::string::npos, Out.find("JSNHWM ERR: Unrecognized value for AES term: Maybe"));
}

// The payload is a plain word, not JSON. The first step also asks the simulated converter, so the
// flag in the object is checked against the chip itself.
TEST_F(Readers, AsrcWordsSwitchTheBypass) {
    cAsrc* pAsrc = cAsrc::GetInstance();
    EXPECT_EQ(0, Deliver(HwmCommandCallback, {"ASRC", "True"}));
    EXPECT_TRUE(pAsrc->InBypassMode);
    EXPECT_TRUE(Chip<Sim::Ak4128Chip>(0, 0x12)->Bypass());
    EXPECT_EQ(0, Deliver(HwmCommandCallback, {"ASRC", "False"}));
    EXPECT_FALSE(pAsrc->InBypassMode);
}

struct BadCommand {
    // Used as the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* Name;
    std::vector<std::string> Frames;
    // Text that must occur somewhere in the output; other lines may surround it.
    const char* Diagnostic;
};

class HwCmdBadInput : public Readers, public ::testing::WithParamInterface<BadCommand> {};

// A bad command must leave a message, change no hardware and not disturb the reader. The return
// value 0 matters as much as the text, because a zloop handler that returns -1 ends its loop.
TEST_P(HwCmdBadInput, IsReportedAndDropped) {
    // Both objects are created before the capture starts, so anything their construction prints
    // stays out of the text examined.
    cAsrc* pAsrc = cAsrc::GetInstance();
    auto ExpA = Chip<Sim::Sx1509Chip>(0, 0x3E);
    cGpioExpA::GetInstance();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(0, Deliver(HwmCommandCallback, GetParam().Frames));
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, Out.find(GetParam().Diagnostic)) << Out;
    EXPECT_FALSE(pAsrc->InBypassMode);
    // Pins 8 to 11 carry the AES terminations and are low after start-up; a high one would mean
    // that the bad command switched a termination off.
    for (unsigned Pin = 8; Pin < 12; Pin++) EXPECT_FALSE(ExpA->OutputLevel(Pin));
    // The reader goes on with the next message.
    EXPECT_EQ(0, Deliver(HwmCommandCallback, {"ASRC", "True"}));
    EXPECT_TRUE(pAsrc->InBypassMode);
}

// The rows cover a missing payload, broken JSON, valid JSON of the wrong type, a wrong word and a
// wrong topic. "true" shows that the ASRC words are case-sensitive, and "AesTermX" that a topic
// must match in full and not just begin correctly.
INSTANTIATE_TEST_SUITE_P(
    Readers, HwCmdBadInput,
    ::testing::Values(
        BadCommand{"AesTermWithoutPayload", {"AesTerm"}, "AesTerm without its command frame dropped."},
        BadCommand{"AsrcWithoutPayload", {"ASRC"}, "ASRC without its command frame dropped."},
        BadCommand{"AesTermNotJson", {"AesTerm", "{AesTerm0: Off"}, "AesTerm is not a JSON object"},
        BadCommand{"AesTermArray", {"AesTerm", R"(["AesTerm0", "Off"])"}, "AesTerm is not a JSON object"},
        BadCommand{"AsrcOtherWord", {"ASRC", "true"}, "Unrecognized ASRC command received: true"},
        BadCommand{"OtherTopic", {"AesTermX", "{}"}, "Unrecognized topic received: AesTermX"}),
    [](const ::testing::TestParamInfo<BadCommand>& Info) { return std::string(Info.param.Name); });

struct WebCase {
    const char* Name;
    std::vector<std::string> Frames;
    int Result;        // -1: the loop ends
    bool Terminating;  // the stop line is printed
};

class WebMessage : public Readers, public ::testing::WithParamInterface<WebCase> {};

// Return value and printed stop line are checked separately, so a loop that ended silently would
// fail as well as a stop line printed while the loop goes on.
TEST_P(WebMessage, OnlyAValidStopEndsTheLoop) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(GetParam().Result, Deliver(PreparseWebMessage, GetParam().Frames));
    const std::string Out = ::testing::internal::GetCapturedStdout();
    // Compares two truth values, so the line must be absent when the case does not expect it.
    EXPECT_EQ(GetParam().Terminating, Out.find(" HWM terminating due to web request.") != std::string::npos)
        << Out;
}

// A stop counts if some object in the array has the key HwMgrFPGA; in the first row it is the
// second element. The same key in a bare object does not count. ZeroMQ subscriptions match by
// prefix, so "ServiceStopAll" can reach a subscriber of "ServiceStop" and has to be turned away
// here.
INSTANTIATE_TEST_SUITE_P(
    Readers, WebMessage,
    ::testing::Values(
        WebCase{"StopForThisDaemon", {"ServiceStop", R"([{"Other": 1}, {"HwMgrFPGA": ""}])"}, -1, true},
        WebCase{"StopForOthers", {"ServiceStop", R"([{"Other": 1}])"}, 0, false},
        WebCase{"StopNotJson", {"ServiceStop", "[{HwMgrFPGA"}, 0, false},
        WebCase{"StopObjectNotArray", {"ServiceStop", R"({"HwMgrFPGA": ""})"}, 0, false},
        WebCase{"StopWithoutPayload", {"ServiceStop"}, 0, false},
        WebCase{"PresetWithoutPayload", {"PresetConfiguration"}, 0, false},
        WebCase{"LoudnessCmdWithoutPayload", {"LoudnessCmd"}, 0, false},
        WebCase{"LoudnessConfNotJson", {"SetLoudnessConfiguration", "{"}, 0, false},
        WebCase{"OtherTopicOfThePrefix", {"ServiceStopAll", R"([{"HwMgrFPGA": ""}])"}, 0, false}),
    [](const ::testing::TestParamInfo<WebCase>& Info) { return std::string(Info.param.Name); });

struct GpoCase {
    const char* Name;
    const char* Payload;
    const char* Relay1;      // "open" / "closed" afterwards, relay 1 starting closed
    const char* Relay2;      // relay 2 starting open
    const char* Diagnostic;  // nullptr: nothing printed
};

class GpoCommand : public Readers, public ::testing::WithParamInterface<GpoCase> {};

// Relay 1 starts closed and relay 2 open, so both an unwanted opening and an unwanted closing
// become visible. Relay 1 is on pin 8 and relay 2 on pin 9 of expander B, with a high level
// meaning closed.
TEST_P(GpoCommand, DrivesTheRelays) {
    auto ExpB = Chip<Sim::Sx1509Chip>(1, 0x3E);
    SetGpoState(XGPO1, XGPO_CLOSED);
    ::testing::internal::CaptureStdout();
    std::vector<std::string> Frames{"GpoCommand"};
    // A null payload leaves a message of the topic frame alone, which differs from a message with
    // an empty second frame.
    if (GetParam().Payload != nullptr) Frames.push_back(GetParam().Payload);
    EXPECT_EQ(0, Deliver(ParseGpoCmds, Frames));
    const std::string Out = ::testing::internal::GetCapturedStdout();
    // The conversion to std::string compares the text; two const char pointers would be compared
    // by address.
    EXPECT_EQ(std::string(GetParam().Relay1) == "closed", ExpB->OutputLevel(8));
    EXPECT_EQ(std::string(GetParam().Relay2) == "closed", ExpB->OutputLevel(9));
    // Cases without a diagnostic must not print any line with the XGPIO_ERR tag, whatever its
    // wording.
    if (GetParam().Diagnostic != nullptr)
        EXPECT_NE(std::string::npos, Out.find(GetParam().Diagnostic)) << Out;
    else
        EXPECT_EQ(std::string::npos, Out.find("XGPIO_ERR")) << Out;
}

// Keys take effect in order up to the first one that cannot be used. In OpenOneThenUnknownKey
// relay 1 opens, then "Other" ends the work, so the "Closed" for relay 2 is not applied and
// nothing is reported. With ValueNotAString the number for xGpo1 likewise keeps the valid xGpo2
// behind it from closing its relay.
INSTANTIATE_TEST_SUITE_P(
    Readers, GpoCommand,
    ::testing::Values(
        GpoCase{"CloseTwo", R"({"xGpo2": "Closed"})", "closed", "closed", nullptr},
        GpoCase{"OpenOneThenUnknownKey", R"({"xGpo1": "Open", "Other": "Closed", "xGpo2": "Closed"})", "open",
                "open", nullptr},
        GpoCase{"OnlyUnknownKey", R"({"Other": "Open"})", "closed", "open",
                "Unknown pin:       Other (xGpo1, xGpo2)"},
        GpoCase{"UnknownState", R"({"xGpo2": "Shut"})", "closed", "open",
                "Unknown pin state: Shut (Open, Closed)"},
        GpoCase{"ValueNotAString", R"({"xGpo1": 1, "xGpo2": "Closed"})", "closed", "open",
                "Unknown pin state"},
        GpoCase{"NotJson", "xGpo1=Open", "closed", "open", "GpoCommand is not a JSON object"},
        GpoCase{"NoPayload", nullptr, "closed", "open", "GpoCommand without its command frame dropped."}),
    [](const ::testing::TestParamInfo<GpoCase>& Info) { return std::string(Info.param.Name); });

TEST_F(Readers, GpoReaderReportsOtherTopics) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(0, Deliver(ParseGpoCmds, {"GpoCommandX", R"({"xGpo1": "Closed"})"}));
    EXPECT_NE(std::string::npos,
              ::testing::internal::GetCapturedStdout().find("Unknown Command String: GpoCommandX"));
    // The payload would have closed relay 1, so the low pin shows that the topic decides before
    // the payload can act.
    EXPECT_FALSE(Chip<Sim::Sx1509Chip>(1, 0x3E)->OutputLevel(8));
}

// Counts overlapping matches too, since each search starts one character after the last hit: "aa"
// occurs twice in "aaa".
size_t Count(const std::string& Text, const std::string& What) {
    size_t N = 0;
    for (size_t At = Text.find(What); At != std::string::npos; At = Text.find(What, At + 1)) N++;
    return N;
}

// A flood of one bad command wrote a line per message (80,000 an hour in a
// soak): each is reported once, and again only when another came between.
TEST_F(Readers, ABadCommandSentAgainAndAgainIsReportedOnce) {
    // Bad and Other are different messages that lead to the same diagnostic text, so counting that
    // one text covers both.
    struct Flood {
        int (*pReader)(zloop_t*, zsock_t*, void*);
        std::vector<std::string> Bad;
        std::vector<std::string> Other;
        const char* Diagnostic;
    } Floods[] = {
        {HwmCommandCallback, {"AesTerm", "{bad"}, {"AesTerm", "[1,2"}, "AesTerm is not a JSON object"},
        {HwmCommandCallback, {"ASRC", "true"}, {"ASRC", "yes"}, "Unrecognized ASRC command received"},
        {HwmCommandCallback, {"ASRC"}, {"AesTerm"}, "without its command frame dropped."},
        {ParseGpoCmds, {"GpoCommand", "[1,2"}, {"GpoCommand", "{bad"}, "GpoCommand is not a JSON object"},
        {ParseGpoCmds, {"GpoCommandX", "{}"}, {"GpoCommandY", "{}"}, "Unknown Command String"},
    };
    for (const Flood& F : Floods) {
        ::testing::internal::CaptureStdout();
        // Five equal messages give one line, yet each still returns 0.
        for (int i = 0; i < 5; i++) EXPECT_EQ(0, Deliver(F.pReader, F.Bad));
        const std::string Flooded = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(1u, Count(Flooded, F.Diagnostic)) << Flooded;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(0, Deliver(F.pReader, F.Other));
        EXPECT_EQ(0, Deliver(F.pReader, F.Bad));
        const std::string Changed = ::testing::internal::GetCapturedStdout();
        // One line for the other message and one for the first when it comes back. This shows that
        // only the latest reported command is remembered, not every command seen so far.
        EXPECT_EQ(2u, Count(Changed, F.Diagnostic)) << Changed;
    }
}

TEST_F(Readers, GpiChangesAreSeenThroughTheInterrupt) {
    auto ExpB = Chip<Sim::Sx1509Chip>(1, 0x3E);
    RelayToSx_e Gpi1, Gpi2;
    // No input has moved since start-up, so there is nothing to report.
    EXPECT_FALSE(XGpioUpdate());
    // A low input level means a closed contact.
    ExpB->SetInputLevel(0, false);
    EXPECT_TRUE(XGpioUpdate());
    GetGpiState(&Gpi1, &Gpi2);
    EXPECT_EQ(XGPI_CLOSED, Gpi1);
    EXPECT_EQ(XGPI_OPEN, Gpi2);
    // A change is reported once; a second call without a new edge returns false.
    EXPECT_FALSE(XGpioUpdate());
    // Both inputs move before the next update, and a single call has to pick up the two changes
    // together.
    ExpB->SetInputLevel(0, true);
    ExpB->SetInputLevel(1, false);
    EXPECT_TRUE(XGpioUpdate());
    GetGpiState(&Gpi1, &Gpi2);
    EXPECT_EQ(XGPI_OPEN, Gpi1);
    EXPECT_EQ(XGPI_CLOSED, Gpi2);
}

TEST_F(Readers, MainBoardVersionComesFromTheStraps) {
    // Default board: major straps 3, minor straps 3.
    EXPECT_EQ(0x0303, GetMainBoardVersion());
}

// Yellow has no pin of its own: it is green and red lit together, so changing to or from yellow
// can alter one pin or both.
std::string LedColour(bool Green, bool Red) {
    return Green && Red ? "yellow" : Green ? "green" : Red ? "red" : "off";
}

// The status LED on its two pins of expander A.
class StatusLed : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        BringUpBuses();
        cGpioExpA* pExpA = cGpioExpA::GetInstance();
        // The LED code receives pointers to pin objects inside the expander singleton. They must
        // be set before the first status update, and the singleton must outlive their use.
        LcSetLedPins(&pExpA->StatusLedGreen, &pExpA->StatusLedRed);
    }
    std::string Colour() {
        auto Expander = Chip<Sim::Sx1509Chip>(0, 0x3E);
        return LedColour(Expander->OutputLevel(6), Expander->OutputLevel(5));
    }
};

// Every colour the LED pins showed, one per write of the register holding both.
std::vector<std::string> LedColoursWritten() {
    std::vector<std::string> Out;
    for (const auto& E : Sim::Board::Instance().GetJournal().For("/dev/i2c-0", 0x3E)) {
        // Keeps only two-byte writes, a register address and one value, that go to the data
        // register with the LED pins; configuration writes are skipped.
        if (E.Kind != Sim::XferKind::I2cWrite || E.Tx.size() != 2 || E.Tx[0] != SX9_DATA_A) continue;
        // Bit 6 is green and bit 5 red, as on the pins: 0x60 is yellow, 0x20 red and 0x40 green.
        Out.push_back(LedColour((E.Tx[1] >> 6) & 1, (E.Tx[1] >> 5) & 1));
    }
    return Out;
}

TEST_F(StatusLed, FollowsTheUnitStatus) {
    // Before any status arrives both pins are lit.
    EXPECT_EQ("yellow", Colour());
    LcUpdateLedUnitState(SS_ERR);
    EXPECT_EQ("red", Colour());
    LcUpdateLedUnitState(SS_OK);
    EXPECT_EQ("green", Colour());
    std::vector<std::string> Seen;
    for (int i = 0; i < 4; i++) {
        LcUpdateLedUnitState(SS_UNKNOWN);
        Seen.push_back(Colour());
    }
    // Flashing toggles from what the green pin shows: it was lit.
    EXPECT_EQ((std::vector<std::string>{"off", "yellow", "off", "yellow"}), Seen);
    // A value without a status name of its own is shown as an error.
    LcUpdateLedUnitState(static_cast<teSystemStatus>(7));
    EXPECT_EQ("red", Colour());
}

TEST_F(StatusLed, NeverPassesThroughGreenUnlessTheStatusIsOk) {
    struct Step {
        teSystemStatus Status;
        bool GreenAllowed;
    } Steps[] = {{SS_UNKNOWN, false}, {SS_UNKNOWN, false}, {SS_UNKNOWN, false}, {SS_ERR, false},
                 {SS_UNKNOWN, false}, {SS_OK, true},       {SS_UNKNOWN, false}, {SS_UNKNOWN, false}};
    for (const Step& S : Steps) {
        // Cleared for each step, so Written holds only the colours of this one change.
        Sim::Board::Instance().GetJournal().Clear();
        LcUpdateLedUnitState(S.Status);
        std::vector<std::string> Written = LedColoursWritten();
        // The steps include unknown after OK, where the LED starts out green; even there no write
        // may show green again.
        if (!S.GreenAllowed) {
            EXPECT_EQ(0, std::count(Written.begin(), Written.end(), "green")) << S.Status;
        }
    }
}

// A flashing LED went through red on its way to dark (and dark to yellow):
// a red blink during an unknown status, and a red a watcher could take for
// the error colour.
TEST_F(StatusLed, ChangesStraightToItsNewColour) {
    // The order makes the LED flash several times and enter and leave red and green from different
    // colours, each time starting from what the step before left behind.
    const teSystemStatus Steps[] = {SS_UNKNOWN, SS_UNKNOWN, SS_UNKNOWN, SS_ERR, SS_UNKNOWN, SS_UNKNOWN,
                                    SS_OK,      SS_UNKNOWN, SS_UNKNOWN, SS_ERR, SS_OK,      SS_ERR};
    for (teSystemStatus Status : Steps) {
        const std::string Before = Colour();
        Sim::Board::Instance().GetJournal().Clear();
        LcUpdateLedUnitState(Status);
        const std::string After = Colour();
        const std::vector<std::string> Written = LedColoursWritten();
        // An unchanged colour must cause no bus write at all.
        if (After == Before) {
            EXPECT_TRUE(Written.empty()) << Status << " " << After;
        } else {
            // One write must carry both bits. Going from yellow to off in two writes would show
            // red or green in between.
            EXPECT_EQ(std::vector<std::string>{After}, Written)
                << Status << ": " << Before << " -> " << After;
        }
    }
}

}  // namespace
}  // namespace rackdtest
