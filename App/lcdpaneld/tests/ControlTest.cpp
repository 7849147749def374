// The web/API control channel, the meter frames, the partner link and the
// heartbeat.
#include <Platform/Platform.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DispMgrTestBed.h"

namespace dmtest {
namespace {

// Builds one SysConfig element, with the numbers as strings too. Extra is pasted in right after
// the assigned port, so it must begin with a comma, as in the rows that add the port's own number.
// Nothing is escaped, so arguments must not contain quotes.
std::string Element(const std::string& Screen, const std::string& Label1, const std::string& Label2,
                    const std::string& Assign, const std::string& Extra = "", const std::string& Mute = "0") {
    return "{\"QORscreen\": \"" + Screen + "\", \"QORportLabel1\": \"" + Label1 +
           "\", \"QORportLabel2\": \"" + Label2 +
           "\", \"QORmixType\": \"QORmixMono\", \"QORmixMono\": \"Left Front\", \"assignQORport\": \"" +
           Assign + "\"" + Extra + ", \"QORmute\": \"" + Mute + "\"}";
}

// The first four fields go into the element and the two Line fields are the texts expected on the
// screen.
struct LabelCase {
    std::string Label1, Label2, Assign, Extra;
    std::string Line1, Line2;
};

class Labels : public Bed, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(Labels, LinesComeFromLabelsAndSource) {
    const LabelCase& C = GetParam();
    Configure(16, false);
    Control("SysConfig", "[" + Element("5", C.Label1, C.Label2, C.Assign, C.Extra) + "]");
    auto Texts = Only(Display(), "DispCmdText");
    ASSERT_EQ(1u, Texts.size());
    EXPECT_EQ(5, Texts[0].Int("QORscreen"));
    EXPECT_EQ(C.Line1, Texts[0].Text("Text_Line1"));
    EXPECT_EQ(C.Line2, Texts[0].Text("Text_Line2"));
}

INSTANTIATE_TEST_SUITE_P(
    Config, Labels,
    ::testing::Values(LabelCase{"   ", "Mic", "QORportMA", ", \"QORportMA\": \"12\"", "MA-12", "Mic"},
                      LabelCase{"   ", "Mic", "QORportXX", "", " None ", "XX-xx"},
                      LabelCase{"Vox", "", "QORportSD2", ", \"QORportSD2\": \"7\"", "Vox", "SD2-7"},
                      LabelCase{"Vox", "Left", "QORportAE", ", \"QORportAE\": \"3\"", "Vox", "Left"},
                      LabelCase{"", "", "QORportAo", "", "Ao-", ""},
                      LabelCase{"", "x", "QORportZZ", "", "", "x"},
                      LabelCase{"A very long label text", "", "QORportAN",
                                ", \"QORportAN\": \"123456789012\"", "A very long", "AN-12345678"}));

// An unknown mix type replaces the labels with "Unk Mix" and "XX-xx", but which line the source
// takes still depends on the labels that were sent. Vox with an empty Label2 therefore shows "Unk
// Mix" over "MA-12", and a blank Label1 loses "Unk Mix" to the source.
TEST_F(Bed, UnknownMixShowsUnkMixAndTheSourceStillTakesAnEmptyLabelsLine) {
    struct {
        std::string Label1, Label2, Assign, Line1, Line2;
    } Cases[] = {
        {"Vox", "Mic", "QORportMA", "Unk Mix", "XX-xx"},
        {"   ", "Mic", "QORportMA", "MA-12", "XX-xx"},
        {"Vox", "", "QORportMA", "Unk Mix", "MA-12"},
        {"", "Mic", "QORportXX", " None ", "XX-xx"},
    };
    for (auto& C : Cases) {
        Configure(16, false);
        // Written out by hand because Element always sends the known mix QORmixMono.
        Control("SysConfig", "[{\"QORscreen\": \"5\", \"QORportLabel1\": \"" + C.Label1 +
                                 "\", \"QORportLabel2\": \"" + C.Label2 +
                                 "\", \"QORmixType\": \"QORmixWide\", \"assignQORport\": \"" + C.Assign +
                                 "\", \"QORportMA\": \"12\", \"QORmute\": \"0\"}]");
        auto Texts = Only(Display(), "DispCmdText");
        ASSERT_EQ(1u, Texts.size()) << C.Label1 << "/" << C.Label2;
        EXPECT_EQ(C.Line1, Texts[0].Text("Text_Line1")) << C.Label1 << "/" << C.Label2;
        EXPECT_EQ(C.Line2, Texts[0].Text("Text_Line2")) << C.Label1 << "/" << C.Label2;
        // Screen 5 uses index 4; an unknown mix leaves its meter position at 0.
        EXPECT_EQ(0, gtx->Zmq_Meters.position[4]);
    }
}

// Channel 3 of the configuration falls on screen (3 - 1) / 2 + 1 = 2 and entry 2. A QORmute of
// "-1" means no change, so the entry stays at its initial 1 and no mute is sent for that screen.
TEST_F(Bed, ConfigOnEightScreensFoldsPairsAndKeepsMuteOnMinusOne) {
    Configure(8, false);
    Control("SysConfig", "[" + Element("3", "A", "B", "QORportMA", "", "-1") + "]");
    // Display empties the socket, so the batch is kept for the several filters that follow.
    auto Out = Display();
    auto Texts = Only(Out, "DispCmdText");
    ASSERT_EQ(2u, Texts.size());  // MASTER first: an 8-screen unit always shows it
    EXPECT_EQ(0, Texts[0].Int("QORscreen"));
    EXPECT_EQ(2, Texts[1].Int("QORscreen"));
    for (const Message& M : Only(Out, "DispCmdMute")) EXPECT_EQ(0, M.Int("QORscreen"));
    EXPECT_EQ(1, System_MuteStatus[2]);
    EXPECT_EQ(1u, Only(Out, "DispCmdDim").size());
    EXPECT_EQ(4, gtx->Zmq_Meters.position[15] & 4);
    EXPECT_EQ(2, gtx->Zmq_Meters.position[2]);
}

// An element without a screen and ones for screens 17 and 0 are passed over without stopping the
// loop that reaches screen 2. The mute report comes once per message, with pb_id 0, not once per
// element.
TEST_F(Bed, ConfigElementsWithBadScreensAreSkippedTheRestApplied) {
    Configure(16, false);
    Control("SysConfig", "[{\"QORportLabel1\": \"x\"}, " + Element("17", "A", "B", "QORportXX") + ", " +
                             Element("0", "A", "B", "QORportXX") + ", " +
                             Element("2", "C", "D", "QORportXX") + "]");
    auto Texts = Only(Display(), "DispCmdText");
    ASSERT_EQ(1u, Texts.size());
    EXPECT_EQ(2, Texts[0].Int("QORscreen"));
    auto Status = Only(Events(), "MuteStatus");
    ASSERT_EQ(1u, Status.size());
    EXPECT_EQ(0, Status[0].Int("pb_id"));
}

TEST_F(Bed, ConfigElementWithAScreenOutsideTheScreensIsSkippedWithoutALine) {
    for (const char* pScreen : {"17", "0", "-3"}) {
        Configure(16, false);
        ::testing::internal::CaptureStdout();
        Control("SysConfig", "[" + Element(pScreen, "A", "B", "QORportXX") + "]");
        std::fflush(stdout);
        std::string Out = ::testing::internal::GetCapturedStdout();
        // Only the countdown and the mute report of the message itself.
        EXPECT_EQ(0u, Out.find("Web Config 16\nPublish Mute Status ")) << pScreen << ": " << Out;
        // Exactly two line ends, so a skipped element may not print anything of its own.
        EXPECT_EQ(2, std::count(Out.begin(), Out.end(), '\n')) << pScreen << ": " << Out;
    }
}

// An illegal model makes the whole message void, so even its readable version and address are not
// taken over. With a legal model, fields that are missing or empty fall back to defaults instead
// of keeping their old values: the version goes from 2.4.1 to "X.X". The 16-character serial is
// cut to 11.
TEST_F(Bed, SysInfoWithIllegalModelKeepsScreensAndTexts) {
    Configure(16, false);
    Control("SysInfo", R"([{"QORmodel": 12, "QORversion": "9.9", "QORip_address": "1.1.1.1"}])");
    EXPECT_EQ(16, MADI_screens);
    EXPECT_STREQ("2.4.1", savedVersion);
    EXPECT_STREQ("10.1.2.3", savedIP);
    Control("SysInfo", R"([{"QORmodel": 8, "QORip_address": "", "QORserial": "0123456789abcdef"}])");
    EXPECT_EQ(8, MADI_screens);
    EXPECT_STREQ("192.168.1.100", savedIP);
    EXPECT_STREQ("X.X", savedVersion);
    EXPECT_STREQ("0123456789a", savedSerial);
    EXPECT_STREQ("192.168.1.1", savedGTW);
}

TEST_F(Bed, UnknownOrBrokenControlMessagesEndTheDispatcher) {
    struct {
        std::vector<std::string> Frames;
    } Cases[] = {{{"SysInfoX", "[]"}}, {{"SysConfig", "[{"}}, {{"SysWords"}}};
    for (auto& C : Cases) {
        Configure(16, false);
        Send(SRC_WB, C.Frames);
        EXPECT_EQ(SRC_WB, Dispatch()) << C.Frames[0];
    }
}

// The words line is not held to the 11 characters of a label: all 6000 reach the display.
TEST_F(Bed, ControlMessageLongerThanAnyBufferIsTakenWhole) {
    Configure(16, false);
    std::string Long = "[{\"QORwords\": \"" + std::string(6000, 'w') + "\"}]";
    Control("SysWords", Long);
    auto Words = Only(Display(), "DispCmdWords");
    ASSERT_EQ(1u, Words.size());
    EXPECT_EQ(6000u, Words[0].Text("Text_Line2").size());
}

TEST_F(Bed, OversizedControlMessageIsDroppedAndTheNextApplied) {
    Configure(16, false);
    // One byte over the limit. Blanks are not valid JSON and broken JSON ends the dispatcher, so
    // the -1 below shows that the message was dropped for its size before being parsed.
    Send(SRC_WB, {"SysWords", std::string(WEB_MESSAGE_MAX + 1, ' ')});
    EXPECT_EQ(-1, Dispatch());
    EXPECT_TRUE(Display().empty());
    Control("SysWords", R"([{"QORwords": "hello"}])");
    EXPECT_EQ("hello", Only(Display(), "DispCmdWords").at(0).Text("Text_Line2"));
}

// Sixteen 16-bit values in the machine's own byte order, 32 bytes in all, rising by one per
// channel: a Base of -100 ends at -85. A meter message carries two of these, peak first and
// average second.
std::string MeterFrame(int16_t Base) {
    int16_t Values[16];
    for (int i = 0; i < 16; ++i) Values[i] = static_cast<int16_t>(Base + i);
    return std::string(reinterpret_cast<const char*>(Values), sizeof(Values));
}

// The display receives the record as the raw bytes of the struct, so the frame must have exactly
// its size. Copying it out avoids reading the struct from memory that may not be aligned for it.
Zmq_Meters_t MeterRecord(const Message& M) {
    Zmq_Meters_t R{};
    EXPECT_EQ(sizeof(R), M.Frames.at(1).size());
    std::memcpy(&R, M.Frames.at(1).data(), sizeof(R));
    return R;
}

// Configure leaves meters off. The first message is still read off the socket without error, so it
// cannot turn up later once meters are on.
TEST_F(Bed, MeterFramesReachTheDisplayOnlyWhileMetersAreOn) {
    Configure(16, false);
    Send(SRC_METER, {"MeterData", MeterFrame(-100), MeterFrame(-200)});
    EXPECT_EQ(-1, Dispatch());
    EXPECT_TRUE(Only(Display(), "DispCmdMeter").empty());
    Control("SysConfigOptions", R"([{"qORmeters_enable": "Y"}])");
    Send(SRC_METER, {"MeterData", MeterFrame(-100), MeterFrame(-200)});
    EXPECT_EQ(-1, Dispatch());
    auto Meters = Only(Display(), "DispCmdMeter");
    ASSERT_EQ(1u, Meters.size());
    Zmq_Meters_t R = MeterRecord(Meters[0]);
    EXPECT_EQ(-100, R.peak[0]);
    EXPECT_EQ(-85, R.peak[15]);
    EXPECT_EQ(-200, R.average[0]);
}

TEST_F(Bed, FramesQueuedBeforeBlankingAreNotShownAfterIt) {
    Configure(16, false);
    Control("SysConfigOptions", R"([{"qORmeters_enable": "Y"}])");
    // Queued before the stop so that both sources are waiting when Control dispatches. The stop
    // has to win: the one record sent is the blank one, with each value at METER_FLOOR.
    Send(SRC_METER, {"MeterData", MeterFrame(-100), MeterFrame(-200)});
    Control("ServiceStop", R"([{"HwMgrMeter": "Stop"}])");
    auto Meters = Only(Display(), "DispCmdMeter");
    ASSERT_EQ(1u, Meters.size());
    Zmq_Meters_t Blank = MeterRecord(Meters[0]);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(METER_FLOOR, Blank.peak[i]);
        EXPECT_EQ(METER_FLOOR, Blank.average[i]);
    }
    EXPECT_EQ(-1, Dispatch());  // the frames queued before the stop
    EXPECT_TRUE(Only(Display(), "DispCmdMeter").empty());
}

// Meter frames are judged by shape and dropped whole when there is one frame too many, one too few
// or one of the wrong length. The next message must then start at its own topic, which the -7
// proves. An unknown topic is still fatal.
TEST_F(Bed, MeterMessagesOfWrongShapeAreDroppedAndTheNextReadRight) {
    Configure(16, false);
    Control("SysConfigOptions", R"([{"qORmeters_enable": "Y"}])");
    Display();
    Send(SRC_METER, {"MeterData", MeterFrame(1), MeterFrame(2), MeterFrame(3)});
    Send(SRC_METER, {"MeterData", MeterFrame(1)});
    Send(SRC_METER, {"MeterData", MeterFrame(1), "short"});
    Send(SRC_METER, {"MeterData", MeterFrame(-7), MeterFrame(-8)});
    // A single dispatch works through all four queued messages.
    EXPECT_EQ(-1, Dispatch());
    auto Meters = Only(Display(), "DispCmdMeter");
    ASSERT_EQ(1u, Meters.size());
    EXPECT_EQ(-7, MeterRecord(Meters[0]).peak[0]);
    Send(SRC_METER, {"MeterDataX", MeterFrame(1), MeterFrame(2)});
    EXPECT_EQ(SRC_METER, Dispatch());
}

// Three waiting messages are used up in one dispatch and only the last, -30, is drawn, so a slow
// cycle does not leave the display trailing behind.
TEST_F(Bed, OnlyTheNewestQueuedMeterMessageIsShown) {
    Configure(16, false);
    Control("SysConfigOptions", R"([{"qORmeters_enable": "Y"}])");
    Display();
    for (int16_t Base : {-10, -20, -30}) Send(SRC_METER, {"MeterData", MeterFrame(Base), MeterFrame(Base)});
    EXPECT_EQ(-1, Dispatch());
    auto Meters = Only(Display(), "DispCmdMeter");
    ASSERT_EQ(1u, Meters.size());
    EXPECT_EQ(-30, MeterRecord(Meters[0]).peak[0]);
}

// Steady meter traffic must not hold up the heartbeat. Time is virtual: 40 steps of 100 ms make 4
// s, so about 4 beats are due, and one either way is allowed for where the first and last fall.
TEST_F(Bed, BeatsGoOutEverySecondWhileMetersStream) {
    Configure(16, false);
    Control("SysConfigOptions", R"([{"qORmeters_enable": "Y"}])");
    // Throws away beats already queued so that the count starts at zero.
    Beats();
    size_t Count = 0;
    for (int Step = 0; Step < 40; ++Step) {  // 4 s of frames every 100 ms
        Send(SRC_METER, {"MeterData", MeterFrame(0), MeterFrame(0)});
        EXPECT_EQ(-1, Dispatch());
        Count += Beats().size();
        Sim::Clock::AdvanceMs(100);
    }
    EXPECT_GE(Count, 3u);
    EXPECT_LE(Count, 5u);
}

TEST_F(Bed, StatusWithoutPayloadEndsTheDispatcherWithIndexZero) {
    Configure(16, false);
    Send(SRC_HB, {"SysStatus", "Ok"});
    EXPECT_EQ(-1, Dispatch());
    auto Beat = Beats();
    ASSERT_EQ(1u, Beat.size());
    EXPECT_EQ("HbMon", Beat[0].Frames[0]);
    EXPECT_EQ("DisplayManager", Beat[0].Frames[1]);
    Send(SRC_HB, {"SysStatus"});
    // SRC_HB is index 0, a real failure that must stay distinct from the -1 that Dispatch gives on
    // success.
    EXPECT_EQ(SRC_HB, Dispatch());
}

// The two texts differ only in "ab" against "ba": same bytes, same length. A change check that
// relied on either an XOR sum or the length would miss the second.
const char LABELS_A[] = R"({"cmd": "qOR_halvik_set_labels", "labels": ["ab", "cd"]})";
const char LABELS_B[] = R"({"cmd": "qOR_halvik_set_labels", "labels": ["ba", "cd"]})";  // same XOR

// Partner frames come without a topic and are forwarded under one. Before the web configuration is
// done they are read and not forwarded, and the early set does not count as seen: LABELS_A still
// goes out afterwards. Its repeat and the text without labels do not, LABELS_B does, which makes
// two.
TEST_F(Bed, PartnerLabelsWaitForTheWebConfigurationAndAreForwardedOncePerChange) {
    // Set directly, because Configure would also mark the web configuration as done.
    MADI_screens = 16;
    Send(SRC_HALVIK, {LABELS_A});
    EXPECT_EQ(-1, Dispatch());
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(1u, Beats().size());  // a cycle with only a partner frame still beats
    webConfigDone = true;
    for (const char* pSet : {LABELS_A, LABELS_A, "no labels here", LABELS_B}) {
        Send(SRC_HALVIK, {pSet});
        EXPECT_EQ(-1, Dispatch());
    }
    auto Items = Only(Events(), "HalvikItem");
    ASSERT_EQ(2u, Items.size());
    EXPECT_EQ(LABELS_A, Items[0].Frames[1]);
    EXPECT_EQ(LABELS_B, Items[1].Frames[1]);
    EXPECT_EQ(16, halvikSetFlag);
}

TEST_F(Bed, PartnerElementsRelabelWithoutChangingMutes) {
    Configure(16, false);
    // Marks the next two configuration elements as the partner's. Each uses up one count and
    // changes only the texts, so entry 0 keeps its 1 although the element says "0". The third is
    // the web's own and does unmute entry 2.
    halvikSetFlag = 2;
    Control("SysConfig", "[" + Element("1", "P1", "Q1", "QORportXX", "", "0") + ", " +
                             Element("2", "P2", "Q2", "QORportXX", "", "0") + ", " +
                             Element("3", "W3", "X3", "QORportXX", "", "0") + "]");
    auto Out = Display();
    EXPECT_EQ(3u, Only(Out, "DispCmdText").size());
    EXPECT_EQ(1u, Only(Out, "DispCmdMute").size());  // only the web's own element
    EXPECT_EQ(1, System_MuteStatus[0]);
    EXPECT_EQ(0, System_MuteStatus[2]);
    EXPECT_EQ(0, halvikSetFlag);
}

// With no SysInfo the screen count comes from the strap, 8. The element read during startup counts
// as the first of those 8, so the seven for screens 2 to 8 are enough to finish.
TEST_F(Bed, FirstMessageAConfigurationStillCompletesTheWebConfiguration) {
    Send(SRC_WB, {"SysConfig", "[" + Element("1", "A", "B", "QORportXX") + "]"});
    ASSERT_FALSE(DispMgr_Startup());
    EXPECT_EQ(8, MADI_screens);  // the strap of an unexported pin reads 8
    std::string Seven = "[";
    for (int s = 2; s <= 8; ++s)
        Seven += (s > 2 ? ", " : "") + Element(std::to_string(s), "A", "B", "QORportXX");
    Control("SysConfig", Seven + "]");
    EXPECT_TRUE(webConfigDone);
    EXPECT_TRUE(startupComplete);
}

TEST_F(Bed, StartupNoticeIsAnsweredOrTimesOut) {
    Configure(16, false);
    startupComplete = false;
    webConfigDone = false;
    // One element outstanding, so the single one sent next completes the configuration and
    // triggers the startup notice.
    webSetFlag = 1;
    Control("SysConfig", "[" + Element("1", "A", "B", "QORportXX") + "]");  // no gateway answers
    // The request gives up after the 50 ms set in SetUp, and startup counts as complete all the
    // same.
    EXPECT_TRUE(startupComplete);
    // Zero-filled, with one byte kept back from the receive, so the text is terminated whatever
    // its length.
    char Notice[64] = {};
    int Len = zmq_recv(GatewayEnd, Notice, sizeof(Notice) - 1, ZMQ_DONTWAIT);
    EXPECT_STREQ("{\"Sys\":\"Startup Done\"}", Len > 0 ? Notice : "");
    Display();
    Button(0);  // still serving
    EXPECT_EQ(1u, Only(Display(), "DispCmdMute").size());
}

// A low pin means 16 screens and a high one 8. The level is already low before the export, so the
// first change to 16 is due to the export alone; until then the answer is 8 regardless.
TEST_F(Bed, ModelStrapReadsPinFortyEight) {
    EXPECT_EQ(8, getMADImodel());  // not exported
    Sim::Board::Instance().SetGpioInput(48, false);
    int Fd = Platform::Open("/sys/class/gpio/export", O_WRONLY);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(2, Platform::Write(Fd, "48", 2));
    Platform::Close(Fd);
    EXPECT_EQ(16, getMADImodel());
    Sim::Board::Instance().SetGpioInput(48, true);
    EXPECT_EQ(8, getMADImodel());
}

// The pin is not exported, so the strap says 8 while SysInfo says 16. The mismatch is logged and
// startup carries on with 16.
TEST_F(Bed, StrapAndSysInfoDisagreeSysInfoWins) {
    Send(SRC_HB, {"SysStatus", "Ok"});
    Send(SRC_WB, {"SysInfo", "[{\"QORmodel\": 16}]"});
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(DispMgr_Startup());
    std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, Out.find("DispMgr: MADI Mismatch 16")) << Out;
    EXPECT_EQ(16, MADI_screens);
}

}  // namespace
}  // namespace dmtest
