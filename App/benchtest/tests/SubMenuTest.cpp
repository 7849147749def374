// Amplifier and fan menus and what they publish.
#include <gtest/gtest.h>
#include <jansson.h>

#include "AmpConsole.h"
#include "BenchTestSupport.h"
#include "FanConsole.h"
#include "Publishers.h"
#include "Vitals.h"

namespace benchtest {
namespace {

// Parses the second frame by its length, since a frame has no terminating zero. The result is a
// new reference that the caller must release, or nullptr when the frame count is not two or the
// text is not JSON.
json_t* Parsed(const Frames_t& Frames) {
    if (Frames.size() != 2) return nullptr;
    return json_loadb(Frames[1].data(), Frames[1].size(), 0, nullptr);
}

class AmpMenu : public testing::Test {
protected:
    void SetUp() override {
        Endpoint = UniqueInproc("web");
        // The endpoint is bound and the subscription given time to arrive before a key is pressed.
        // A publisher drops what it sends while nobody is subscribed, and the first expected
        // message would be lost.
        ASSERT_FALSE(JsonPublishWebBind(Endpoint.c_str()));
        pWeb = new Listener(Endpoint, false);
        LetSubscriptionsArrive();
    }
    void TearDown() override {
        delete pWeb;
        JsonPublishWebCleanup();
    }
    std::string Press(char Key) {
        return Captured([&] { Amp.TakeAction(Key); });
    }
    // The single member of the next "Speakers" message.
    std::pair<std::string, json_t*> NextMember() {
        Frames_t F = pWeb->Next();
        EXPECT_EQ(2u, F.size());
        // The empty result lets a test fail without crashing, because Jansson accepts a null
        // pointer both when reading a value and when releasing it.
        if (F.size() != 2) return {"", nullptr};
        EXPECT_EQ("Speakers", F[0]);
        json_t* pRoot = Parsed(F);
        EXPECT_TRUE(json_is_object(pRoot));
        EXPECT_EQ(1u, json_object_size(pRoot)) << F[1];
        const char* pKey = json_object_iter_key(json_object_iter(pRoot));
        // The key and value belong to pRoot. The key is copied into a string and the value gets a
        // reference of its own before pRoot is released, so the caller has to release M.second.
        std::pair<std::string, json_t*> Out{pKey != nullptr ? pKey : "",
                                            json_incref(json_object_iter_value(json_object_iter(pRoot)))};
        json_decref(pRoot);
        return Out;
    }
    int NextInt(const char* pMember) {
        auto M = NextMember();
        EXPECT_EQ(pMember, M.first);
        const int V = static_cast<int>(json_integer_value(M.second));
        json_decref(M.second);
        return V;
    }
    std::string Endpoint;
    Listener* pWeb = nullptr;
    cAmpConsole Amp;
};

TEST_F(AmpMenu, ToneStepsByTwoAndHoldsAtTwelve) {
    // The rows run in order on one console and build on each other: 'R' starts from the 12 that
    // 'T' left, so its first result is 10. The repeated 12 and -12 show that a press at the limit
    // still publishes.
    const struct {
        char Key;
        const char* pMember;
        std::vector<int> Want;
    } Cases[] = {{'T', "TrebleDb", {2, 4, 6, 8, 10, 12, 12}},
                 {'V', "BassDb", {-2, -4, -6, -8, -10, -12, -12}},
                 {'R', "TrebleDb", {10, 8, 6, 4, 2, 0, -2}}};
    for (const auto& C : Cases) {
        std::vector<int> Got;
        for (size_t i = 0; i < C.Want.size(); i++) {
            Press(C.Key);
            Got.push_back(NextInt(C.pMember));
        }
        EXPECT_EQ(C.Want, Got) << C.Key;
    }
    EXPECT_NE(std::string::npos, Press('B').find("\n\n Bass is now -10 dB\n\n"));
}

TEST_F(AmpMenu, SpeakersAlwaysOnIsSentAsTheMuteOptionTheHardwareManagerReads) {
    // The key toggles. The setting is published as one of two option texts, not as a boolean,
    // while the low cut further down goes out as a JSON boolean.
    EXPECT_NE(std::string::npos, Press('S').find("Speakers are on regardless of headphones."));
    auto M = NextMember();
    EXPECT_EQ("SpeakerMute", M.first);
    EXPECT_STREQ("Never Mute", json_string_value(M.second));
    json_decref(M.second);
    EXPECT_NE(std::string::npos, Press('S').find("Speakers mute when headphones plugged in."));
    M = NextMember();
    EXPECT_STREQ("Mute with Headphone Insertion", json_string_value(M.second));
    json_decref(M.second);
    EXPECT_NE(std::string::npos, Press('L').find("\n\n Low cut is now On\n "));
    M = NextMember();
    EXPECT_EQ("LowCutOn", M.first);
    EXPECT_TRUE(json_is_true(M.second));
    json_decref(M.second);
}

TEST_F(AmpMenu, DefaultsGoOutOneMemberEachAndReachALateSubscriber) {
    // Treble is moved off zero first so that the defaults have something to undo. Its message is
    // read at once, leaving the four from 'F' next in the queue.
    Press('T');
    NextInt("TrebleDb");
    const std::string Out = Press('F');
    EXPECT_NE(std::string::npos, Out.find("\n\n Speaker settings are now default.\n"));
    std::vector<std::string> Members;
    for (int i = 0; i < 4; i++) {
        auto M = NextMember();
        Members.push_back(M.first);
        json_decref(M.second);
    }
    EXPECT_EQ((std::vector<std::string>{"LowCutOn", "SpeakerMute", "TrebleDb", "BassDb"}), Members);

    // A reader joining afterwards is given the latest of each setting.
    zloop_t* pLoop = zloop_new();
    // The fixture's publisher is closed and bound again on a fresh endpoint, this time with a loop
    // attached, because the late reader is served while that loop runs.
    JsonPublishWebCleanup();
    JsonPublishWebAttach(pLoop);
    const std::string Again = UniqueInproc("web");
    ASSERT_FALSE(JsonPublishWebBind(Again.c_str()));
    // Everything is published before the late reader exists, so whatever it receives has been kept
    // and sent again. 'V' takes the bass from 0 to -2, which tells the latest value from the
    // default.
    Amp.SetAmpControlsDefault();
    Press('V');
    Listener Late(Again, false);
    json_t* pSeen = json_object();
    // Runs the loop in slices until all four settings are seen, for 50 rounds of 20 ms at most,
    // about one second. The timer handler returns -1, which ends zloop_start and lets the test
    // look at its socket.
    for (int i = 0; i < 50 && json_object_size(pSeen) < 4; i++) {
        zloop_timer(
            pLoop, 20, 1, [](zloop_t*, int, void*) { return -1; }, nullptr);
        zloop_start(pLoop);
        zmsg_t* pMsg = nullptr;
        // The receive does not block, so the loop gets its next slice as soon as the queue is
        // empty. The update merges members by name, so a setting that arrives twice is counted
        // once.
        while ((pMsg = zmsg_recv_nowait(Late.pSock)) != nullptr) {
            zframe_t* pText = zmsg_last(pMsg);
            json_t* pRoot =
                json_loadb(reinterpret_cast<const char*>(zframe_data(pText)), zframe_size(pText), 0, nullptr);
            json_object_update(pSeen, pRoot);
            json_decref(pRoot);
            zmsg_destroy(&pMsg);
        }
    }
    // Sorted keys make the text independent of the order of arrival. The string from json_dumps is
    // the caller's to free.
    char* pText = json_dumps(pSeen, JSON_SORT_KEYS | JSON_COMPACT);
    EXPECT_STREQ(
        R"({"BassDb":-2,"LowCutOn":false,"SpeakerMute":"Mute with Headphone Insertion","TrebleDb":0})",
        pText);
    free(pText);
    json_decref(pSeen);
    // The publisher is attached to the loop and is therefore closed before the loop is destroyed.
    // TearDown calls the same cleanup once more.
    JsonPublishWebCleanup();
    zloop_destroy(&pLoop);
}

TEST(StopMessage, HoldsOneElementNamingTheHardwareManager) {
    EXPECT_EQ(R"([{"HwMgrFPGA": ""}])", StopText());
}

class FanMenu : public testing::Test {
protected:
    void SetUp() override {
        const std::string Endpoint = UniqueInproc("fan");
        FanPubInitEndpoint(Endpoint.c_str());
        pFan = new Listener(Endpoint, false);
        LetSubscriptionsArrive();
        pConsole = cFanConsole::GetInstance();
        // The console is a single shared instance that outlives each test, so the duty cycle, the
        // logging state and the vitals are put back to a known start here.
        pConsole->DcyPercent = 50;
        pConsole->LoggingOn = false;
        pConsole->SetVitals(nullptr);
    }
    void TearDown() override {
        delete pFan;
        FanPubCleanup();
    }
    std::string Press(char Key) {
        return Captured([&] { pConsole->TakeAction(Key); });
    }
    Listener* pFan = nullptr;
    cFanConsole* pConsole = nullptr;
};

TEST_F(FanMenu, DutyCycleStepsByFiveWithinZeroToHundred) {
    // A step that would pass a limit lands on it: 98 + 5 gives 100 and 3 - 5 gives 0. At 100 the
    // command is still sent, with the value unchanged.
    const struct {
        int From;
        char Key;
        int Want;
    } Cases[] = {{98, 'I', 100}, {100, 'I', 100}, {3, 'D', 0}, {50, 'D', 45}, {50, 'I', 55}};
    for (const auto& C : Cases) {
        pConsole->DcyPercent = static_cast<int8_t>(C.From);
        const std::string Out = Press(C.Key);
        EXPECT_EQ((Frames_t{"FanCommand", "{\"DutyCycle\":" + std::to_string(C.Want) + "}"}), pFan->Next());
        EXPECT_NE(std::string::npos,
                  Out.find("\n Fan duty cycle set to " + std::to_string(C.Want) + "%. \n"));
    }
}

TEST_F(FanMenu, AutomaticControlKeepsTheLastDutyCycleForTheNextStep) {
    // 'A' publishes AutoTemp without touching the stored duty cycle, so the next 'I' goes from 70
    // to 75.
    pConsole->DcyPercent = 70;
    EXPECT_NE(std::string::npos, Press('A').find("\n Auto temp control active. "));
    EXPECT_EQ((Frames_t{"FanCommand", R"({"AutoTemp":true})"}), pFan->Next());
    Press('I');
    EXPECT_EQ((Frames_t{"FanCommand", R"({"DutyCycle":75})"}), pFan->Next());
}

TEST_F(FanMenu, VitalsAreShownOnRequestAndLoggedWhileLogging) {
    std::string Out = Press('M');
    EXPECT_NE(std::string::npos, Out.find("No vitals received from HWM yet."));
    Vitals_s V;
    ClearVitals(&V);
    // Several members are left out on purpose. The second SFP cage is missing altogether and must
    // be shown as zeros.
    const char Text[] =
        R"({"Fans": {"LeftFan": {"TempInt": {"Min": 30, "Current": 41, "Max": 44}, "Rpm": {"Min": 900, "Current": 1200, "Max": 1500}},)"
        R"( "RightFan": {"DutyCycle": {"Min": 0, "Current": 55, "Max": 60}}},)"
        R"( "SfpVitals": {"SDI 1": {"SfpTemp": {"Min": 20, "Current": 33, "Max": 35}, "SfpMillivolts": {"Min": 3250, "Current": 3301, "Max": 3320}}},)"
        R"( "FPGAVitals": {"DieTemp": {"Min": 40, "Current": 45, "Max": 47}}})";
    // The size is reduced by one to leave out the literal's terminating zero.
    ASSERT_FALSE(ParseVitalsText(Text, sizeof(Text) - 1, &V));
    pConsole->SetVitals(&V);
    Out = Press('M');
    EXPECT_NE(std::string::npos, Out.find("SFP SDI Cage 1      Temp C:    20    33    35\n"));
    EXPECT_NE(std::string::npos, Out.find("SFP SDI Cage 2  Temp     C:     0     0     0\n"));
    EXPECT_NE(std::string::npos, Out.find("Audio FPGA Die Temp      C:    40    45    47\n"));
    EXPECT_NE(std::string::npos, Out.find("Left Fan     Rev. Per Min.:   900  1200  1500\n"));
    EXPECT_NE(std::string::npos, Out.find("Right Fan     Duty Cycle %:     0    55    60\n"));

    Out = Press('L');
    EXPECT_NE(std::string::npos, Out.find(" Sfp1 Sfp2 Madi   TempC"));
    EXPECT_EQ(std::string::npos, Out.find("Fan -> ")) << "no prompt while logging";
    // While logging, each SetVitals prints one line by itself, with no key pressed.
    Out = Captured([&] { pConsole->SetVitals(&V); });
    // The line holds the Current values: 3301 millivolts appear as 3.301, and readings missing
    // from the text as zero.
    EXPECT_EQ("   33    0    0     45    3.301  0.000  0.000    41   0   0  1200     0   0  55     0\n", Out);
    EXPECT_NE(std::string::npos, Press('S').find("\n Log stopped. "));
    // After the stop, new vitals are taken without any output, and a second 'S' only reports that
    // no log is running.
    EXPECT_EQ("", Captured([&] { pConsole->SetVitals(&V); }));
    EXPECT_NE(std::string::npos, Press('S').find("\n Log not running. "));
}

TEST(VitalsText, WrongTypesAndMissingMembersReadZeroAndNonJsonIsRefused) {
    Vitals_s V;
    ClearVitals(&V);
    V.FpgaTemp.Cur = 99;
    // "cold" is text and 1e3 is a real number in JSON, so neither counts as an integer and both
    // read 0. 99999999999 does not fit 32 bits and is held at INT32_MAX.
    const char Odd[] = R"({"FPGAVitals": {"DieTemp": {"Min": "cold", "Current": 1e3, "Max": 99999999999}}})";
    ASSERT_FALSE(ParseVitalsText(Odd, sizeof(Odd) - 1, &V));
    EXPECT_EQ(0, V.FpgaTemp.Min);
    EXPECT_EQ(0, V.FpgaTemp.Cur);
    EXPECT_EQ(INT32_MAX, V.FpgaTemp.Max);
    for (const char* pBad : {"", "not json", "{\"Fans\": "})
        EXPECT_TRUE(ParseVitalsText(pBad, strlen(pBad), &V)) << pBad;
    // JSON without the members is used, every value read as 0.
    V.FpgaTemp.Cur = 99;
    // Stale values are planted so that the zeros below prove the parser overwrites members it does
    // not find. Even an array at the top level is accepted.
    V.FanLeft.Rpm.Max = 1200;
    for (const char* pEmpty : {"[1]", "{}"}) {
        EXPECT_FALSE(ParseVitalsText(pEmpty, strlen(pEmpty), &V)) << pEmpty;
        EXPECT_EQ(0, V.FpgaTemp.Cur) << pEmpty;
        EXPECT_EQ(0, V.FanLeft.Rpm.Max) << pEmpty;
    }
}

}  // namespace
}  // namespace benchtest
