// What reaches the decoder manager from other programs, and the messages it
// repeats on its own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DecoderdTestSupport.h"
#include "MainCzmq.h"

namespace {

// Hands one message to a reader as its listener would.
int Deliver(int (*Callback)(zloop_t*, zsock_t*, void*), const std::string& Topic, const std::string& Text) {
    static zsock_t* pOut = zsock_new_pair("@inproc://decoderd-readers");
    static zsock_t* pIn = zsock_new_pair(">inproc://decoderd-readers");
    zmsg_t* pMessage = zmsg_new();
    zmsg_addmem(pMessage, Topic.data(), Topic.size());
    zmsg_addmem(pMessage, Text.data(), Text.size());
    EXPECT_EQ(0, zmsg_send(&pMessage, pOut));
    return Callback(nullptr, pIn, nullptr);
}

typedef ModuleTest ReaderTest;

TEST_F(ReaderTest, PresetSectionsAreReadFieldByField) {
    struct Case {
        const char* pName;
        const char* pPreset;
        DecoderWebSetup_s Expected;
        const char* pReport;
    };
    const Case Cases[] = {
        {"empty section", "{\"DolbySetup\": {}}", {0, 0, 2, 2, 0, 0, 0, 0, 0}, ""},
        {"everything",
         "{\"DolbySetup\": {\"CrcErrorCount\": \"Enable\", \"DeOnAirMode\": \"Enable\", "
         "\"ConfidenceDecode\": "
         "\"Disable\", \"Dd+MixMode\": \"MainContent\", \"Dd+LatencyMode\": \"Adaptive\", "
         "\"EmulationModeMainOut\": "
         "\"DialnormOnly\", \"EmulationModeDownmixOut\": \"None\", \"DownmixOutputMixMode\": \"Prologic2\", "
         "\"StreamMutes\": {\"Pcm\": \"Mute\", \"Dd\": \"Mute\", \"Dd+\": \"Pass\", \"De\": \"Mute\"}}}",
         {1, 1, 1, 0, 3, 1, 1, 0, 7},
         ""},
        {"unknown texts fall back",
         "{\"DolbySetup\": {\"Dd+MixMode\": \"Loud\", \"EmulationModeMainOut\": \"Tv\", \"Dd+LatencyMode\": "
         "3, "
         "\"StreamMutes\": {\"Pcm\": \"Silence\"}}}",
         {0, 0, 2, 2, 0, 0, 0, 0, 0},
         "Unexpected string for DdpMixMode: Loud"},
        {"programme 9 is refused",
         "{\"DolbySetup\": {\"DeProgramSelect\": 9}}",
         {0, 0, 2, 2, 0, 0, 0, 0, 0},
         "Unexpected Dolby E program number: 9"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.pName);
        DS = DefaultDecoderUserSettings;
        std::string Out = Captured([&] { ParsePreset(C.pPreset); });
        EXPECT_TRUE(DS == C.Expected);
        EXPECT_TRUE(GetDesiredDecoderSetup() == C.Expected);
        if (C.pReport[0] != '\0') {
            EXPECT_NE(std::string::npos, Out.find(C.pReport)) << Out;
        }
    }
    // Without the section, and even unparsed, the last settings stay and are handed on again.
    const DecoderWebSetup_s Kept = DS;
    std::string Out = Captured([] { ParsePreset("{\"MeterSet\": {}}"); });
    EXPECT_TRUE(DS == Kept);
    Out = Captured([] { ParsePreset("{not json"); });
    EXPECT_NE(std::string::npos, Out.find("JUTL_ERROR: Unable to parse preset message: "));
    EXPECT_TRUE(DS == Kept);
}

TEST_F(ReaderTest, DecoderCommandWordsOtherThanTrueMeanFalse) {
    BootToDecoding();
    cState* pState = cState::GetInstance();
    const struct {
        const char* pTopic;
        const char* pWord;
        DolbyState_e State;
    } Steps[] = {
        {"DolbyClocksValid", "Flase", DS_INPUT_LOST},  // clocks invalid
        {"DolbyClocksValid", "True", DS_DECODING},
        {"DecoderEnabled", "true", DS_WAIT_FOR_ENABLE},  // a disable: held in reset
        {"DecoderEnabled", "True", DS_DECODING},
        {"DecoderPresent", "", DS_NOT_PRESENT},  // absent
    };
    for (const auto& S : Steps) {
        SCOPED_TRACE(testing::Message() << S.pTopic << " \"" << S.pWord << "\"");
        const std::string Out = Captured([&] { Deliver(DolbyCommandCallback, S.pTopic, S.pWord); });
        EXPECT_EQ(std::string::npos, Out.find("DOLBY_ERR")) << Out;
        EXPECT_TRUE(StepUntil([&] { return pState->GetState() == S.State; }, 8000)) << pState->GetState();
    }
    EXPECT_FALSE(GetModuleInfo().DecoderInstalled);
    EXPECT_EQ("{\"DecoderState\":\"NotPresent\"}", Texts("DolbyOutputValid").back());
    // A command re-sends the status even with an empty word.
    size_t Before = Texts("DolbyDecodingStatus").size() + Texts("DolbyZoomCluster").size();
    Deliver(DolbyCommandCallback, "DolbyCommand", "");
    EXPECT_GT(Texts("DolbyDecodingStatus").size() + Texts("DolbyZoomCluster").size(), Before);
    // No way back but a restart.
    Deliver(DolbyCommandCallback, "DecoderPresent", "True");
    for (int I = 0; I < 5; ++I) pState->Update();
    EXPECT_EQ(DS_NOT_PRESENT, pState->GetState());
}

TEST_F(ReaderTest, FrontPanelControlsUnderEveryTopicTheSubscriptionLetsThrough) {
    Deliver(PreParseFpMessage, "DolbyFpControl", "{\"CrcReset\": false}");
    EXPECT_TRUE(Texts("DolbyCrc").empty());
    std::string Out = Captured([] { Deliver(PreParseFpMessage, "DolbyFpControl", "[1, 2"); });
    EXPECT_NE(std::string::npos, Out.find("JUTL_ERROR: Dolby fp control message could not be parsed."));
    Deliver(PreParseFpMessage, "DolbyFpControl", "{\"CrcReset\": true}");
    EXPECT_EQ("{\"Count\":0}", Texts("DolbyCrc").back());
    // A longer topic is read the same; the topic is not compared again.
    Deliver(PreParseFpMessage, "DolbyFpControlX", "{\"DeProgramSelect\": 4, \"CrcReset\": true}");
    EXPECT_EQ(2u, Texts("DolbyCrc").size());
    EXPECT_EQ(3u, GetEProgramIndexDesired());
}

// Outside text in a diagnostic: a bounded prefix, and a text that stays bad
// is reported once until it changes.
TEST_F(ReaderTest, BadTextsAreQuotedShortAndOncePerChange) {
    const std::string Huge(200000, '{');
    const std::string HugeMix = "{\"DolbySetup\": {\"Dd+MixMode\": \"" + std::string(200000, 'x') + "\"}}";
    const struct {
        const char* pName;
        std::function<void(const std::string&)> Read;
        std::string Text;
        bool Repeats;
    } Cases[] = {
        {"preset", [](const std::string& T) { ParsePreset(T.c_str()); }, Huge, false},
        {"fp control", [](const std::string& T) { Deliver(PreParseFpMessage, "DolbyFpControl", T); }, Huge,
         false},
        {"preset choice", [](const std::string& T) { ParsePreset(T.c_str()); }, HugeMix, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.pName);
        const std::string First = Captured([&] { C.Read(C.Text); });
        EXPECT_NE(std::string::npos, First.find("JUTL_ERROR: ")) << First.substr(0, 300);
        EXPECT_LT(First.size(), 400u) << First.substr(0, 400);
        const std::string Again = Captured([&] { C.Read(C.Text); });
        EXPECT_EQ(C.Repeats, Again.find("JUTL_ERROR: ") != std::string::npos) << Again.substr(0, 300);
    }
    // Another bad text is reported again, and then the first one too.
    EXPECT_NE(std::string::npos, Captured([] { ParsePreset("{other"); }).find("{other"));
    EXPECT_NE(std::string::npos, Captured([&] { ParsePreset(Huge.c_str()); }).find("{{{{"));
}

TEST_F(ReaderTest, StopEndsTheLoopOnlyWhenItNamesThisProgram) {
    EXPECT_EQ(0, Deliver(WebCallback, "ServiceStop", "[{\"Other\": 1}]"));
    EXPECT_EQ(0, Deliver(WebCallback, "ServiceStop", "not json"));
    EXPECT_EQ(-1, Deliver(WebCallback, "ServiceStop", "[{\"HwMgrFPGA\": 1}]"));
}

TEST_F(ReaderTest, VersionStopsAfterItsTenthSend) {
    // Nothing to send before the module's information is read, and nothing counted.
    for (unsigned Second = 0; Second < 5; ++Second) PublishVersionMessage();
    EXPECT_TRUE(Texts("DecoderVersion").empty());
    DolbyModuleInfo_s Info = {true, "1.2.3.4", "3", "4711", "Cat. 1100", "SN"};
    Captured([&] { CreateVersionMessage(Info); });
    for (unsigned Second = 0; Second < 40; ++Second) PublishVersionMessage();
    EXPECT_EQ(10u, Texts("DecoderVersion").size());
    EXPECT_NE(std::string::npos, Texts("DecoderVersion").back().find("\"Serial Number\":\"SN\""));
    // A text built again does not start the count again.
    Captured([&] { CreateVersionMessage(Info); });
    for (unsigned Second = 0; Second < 5; ++Second) PublishVersionMessage();
    EXPECT_EQ(10u, Texts("DecoderVersion").size());
}

// The bind asks for one re-send of what is kept; a command and a preset ask for
// one each time they come. The seconds between add nothing.
TEST_F(ReaderTest, ResendsGoOutOnceEachTimeTheyAreAskedFor) {
    BootToDecoding();
    const char* const kTopics[] = {"DolbyOutputValid", "DolbyDecodingStatus", "DolbyZoomCluster",
                                   "DolbyMeta"};
    auto Counts = [&] {
        std::vector<size_t> N;
        for (const char* pTopic : kTopics) N.push_back(Texts(pTopic).size());
        return N;
    };
    Drain();
    Messages.clear();
    for (int Second = 0; Second < 5; ++Second) PublishResendAfterBind();
    EXPECT_EQ((std::vector<size_t>{1, 1, 1, 1}), Counts());
    for (int Round = 1; Round <= 2; ++Round) {
        SCOPED_TRACE(Round);
        Deliver(DolbyCommandCallback, "DolbyCommand", "");
        for (int Second = 0; Second < 3; ++Second) PublishResendAfterBind();
        Captured([] { Deliver(WebCallback, "PresetConfiguration", "{}"); });
        for (int Second = 0; Second < 3; ++Second) PublishResendAfterBind();
        const size_t Sent = 1 + 2 * static_cast<size_t>(Round);
        EXPECT_EQ((std::vector<size_t>{1, Sent, Sent, Sent}), Counts());
    }
}

TEST_F(ReaderTest, PulledModuleIsRecoveredWithoutFloodingInReset) {
    BootToDecoding();
    SetDecoder("{\"boot_ms\": 50, \"present\": false}");
    ASSERT_TRUE(StepUntil(
        [this] { return Texts("DolbyOutputValid").back() == "{\"DecoderState\":\"InError\"}"; }, 3000));
    size_t Before = Texts("DolbyOutputValid").size();
    // A second of the 5 s recovery: the port is closed, "InReset" is said once.
    for (int I = 0; I < 100; ++I) {
        cState::GetInstance()->Update();
        ::usleep(10 * 1000);
    }
    auto States = Texts("DolbyOutputValid");
    EXPECT_EQ(Before + 1, States.size());
    EXPECT_EQ("{\"DecoderState\":\"InReset\"}", States.back());
    EXPECT_FALSE(cProt::GetInstance()->PortIsOpen());
    // Plugged back, the port reopens at the end of the wait and the module is set up again on request.
    SetDecoder("{\"boot_ms\": 50}");
    ASSERT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_WAIT_FOR_ENABLE; }, 8000));
    EXPECT_TRUE(cProt::GetInstance()->PortIsOpen());
    HandleDolbyCommand("DecoderEnabled", "True");
    HandleDolbyCommand("DolbyClocksValid", "True");
    EXPECT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_DECODING; }, 8000));
}

}  // namespace
