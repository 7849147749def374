// The live settings: mutes, audio options, knobs, reference levels, speakers.

#include <gtest/gtest.h>

#include <string>

#include "AudioOptions.h"
#include "ParseAudioOptions.h"
#include "ParseMute.h"
#include "ParseRef.h"
#include "ParseSpeaker.h"
#include "ParseVolume.h"
#include "RackdTestSupport.h"

namespace {

// Checks the readers that turn JSON setting messages into masks, levels and flags, and then the
// dim and boost arithmetic behind the monitor level. In the tables, a row holds the message text,
// the expected values and what should be printed. The test body runs the reader inside Captured,
// which hands back the printed text, so values and diagnostics are judged from one call. The final
// fixture works on the cAudioOptions singleton instead, which keeps its state from step to step.
struct MuteCase {
    const char* pName;
    const char* pText;
    // Number of channels read, or -1 when the message is refused.
    int Count;
    // Bit n stands for array element n. In FirstFour the values 1 and 2 set their bit while 0 and
    // 3 leave it clear, so [1, 0, 2, 3] gives bits 0 and 2, which is 0x0005.
    uint16_t Mutes;
    const char* pDiagnostic;
};

class MuteMessages : public testing::TestWithParam<MuteCase> {};

TEST_P(MuteMessages, SetsOnlyTheChannelsItNames) {
    const MuteCase& C = GetParam();
    // The alternating bits show whether the reader writes the whole mask: FirstFour expects
    // 0x0005, so bits 5, 7 and upward, set here, have to be cleared although the array stops at
    // four elements.
    uint16_t Mutes = 0xAAAA;
    int Count = 0;
    std::string Out = Captured([&] { Count = ReadMuteArray(C.pText, &Mutes); });
    EXPECT_EQ(C.Count, Count);
    // A refused message makes no promise about the mask, so it is compared only when a count came
    // back.
    if (Count >= 0) {
        EXPECT_EQ(C.Mutes, Mutes);
    }
    // A null diagnostic demands silence, not just the absence of one known text.
    if (C.pDiagnostic) {
        EXPECT_NE(std::string::npos, Out.find(C.pDiagnostic)) << Out;
    } else {
        EXPECT_EQ("", Out);
    }
}

// A seventeenth element is dropped without a message and the count stops at 16. In NotIntegers the
// string, the real 2.0 and the null count as unmuted, leaving only the integer 2 at index 3, hence
// 0x0008.
INSTANTIATE_TEST_SUITE_P(
    Table, MuteMessages,
    testing::Values(
        MuteCase{"FirstFour", R"({"QORmute_status": [1, 0, 2, 3]})", 4, 0x0005, nullptr},
        MuteCase{"Seventeen", R"({"QORmute_status": [1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]})", 16, 0xFFFF,
                 nullptr},
        MuteCase{"NotIntegers", R"({"QORmute_status": ["1", 2.0, null, 2]})", 4, 0x0008, nullptr},
        MuteCase{"NoArray", R"({"QORmute_status": 5})", -1, 0, "Mute message does not contain a mute array."},
        MuteCase{"NoKey", R"({"pb_id": 3})", -1, 0, "Mute message does not contain a mute array."},
        MuteCase{"NotObject", R"([1, 2])", -1, 0, "Mute message is not a JSON object."},
        MuteCase{"NotJson", "QORmute_status", -1, 0, "Mute message is not a JSON object."}),
    [](const testing::TestParamInfo<MuteCase>& Info) { return std::string(Info.param.pName); });

struct VolumeCase {
    const char* pName;
    const char* pText;
    int Count;
    // Only the leading pots listed here are compared, so a row may name fewer values than Count.
    std::vector<uint8_t> Values;
    const char* pDiagnostic;
};

class VolumeMessages : public testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeMessages, PotsInRange) {
    const VolumeCase& C = GetParam();
    // Starts at zero, so a rejected pot expected as 0 may have been either skipped or written as
    // 0.
    uint8_t Values[VOLUME_NUM_POTS] = {};
    int Count = 0;
    std::string Out = Captured([&] { Count = ReadVolumePots(C.pText, Values); });
    EXPECT_EQ(C.Count, Count);
    for (size_t i = 0; i < C.Values.size(); i++) EXPECT_EQ(C.Values[i], Values[i]) << "pot " << i;
    if (C.pDiagnostic) {
        EXPECT_NE(std::string::npos, Out.find(C.pDiagnostic)) << Out;
    } else {
        EXPECT_EQ("", Out);
    }
}

// Pots run from 0 to 255. A value outside that, such as 300 or -1, still counts as an element but
// ends up as 0, so OutOfRange returns 3. Unlike the mute reader, a seventeenth pot is reported,
// with its index 16.
INSTANTIATE_TEST_SUITE_P(
    Table, VolumeMessages,
    testing::Values(
        VolumeCase{"Two", R"({"VolumePots": [200, 17]})", 2, {200, 17}, nullptr},
        VolumeCase{"OutOfRange",
                   R"({"VolumePots": [300, -1, 255]})",
                   3,
                   {0, 0, 255},
                   "Volume out of range in ParseVolumeMessage: 300"},
        VolumeCase{"Seventeen",
                   R"({"VolumePots": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]})",
                   16,
                   {1, 2, 3},
                   "Index out of range in ParseVolumeMessage: 16"},
        // A pot that is not an integer reads as 0, in range and unreported.
        VolumeCase{"NotIntegers", R"({"VolumePots": [40, "x", 2.5, null, 7]})", 5, {40, 0, 0, 0, 7}, nullptr},
        VolumeCase{"NotArray", R"({"VolumePots": 5})", -1, {}, "Volume object is not a JSON Array"},
        VolumeCase{"Missing", R"({"LinearPots": [5]})", -1, {}, "Volume root is not a JSON object."}),
    [](const testing::TestParamInfo<VolumeCase>& Info) { return std::string(Info.param.pName); });

// The function remembers the last text between calls, so the order of the four expectations
// matters, and the first holds only if this text was not the last one seen.
TEST(VolumeRepeats, OnlyTheSameWholeTextIsARepeat) {
    std::string A =
        R"({"VolumePots": [10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "LinearPots": [10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]})";
    std::string B = A;
    // Counting back over the closing brace and bracket lands on the final 0. The length stays the
    // same, so a comparison by size or by prefix would wrongly take B for A.
    B[B.size() - 3] = '9';  // the last pot, far beyond the first 64 characters
    ASSERT_EQ(A.size(), B.size());
    EXPECT_FALSE(VolumeTextIsRepeat(A));
    EXPECT_TRUE(VolumeTextIsRepeat(A));
    EXPECT_FALSE(VolumeTextIsRepeat(B));
    // B has replaced A as the remembered text, so A counts as new again.
    EXPECT_FALSE(VolumeTextIsRepeat(A));
}

struct RefCase {
    const char* pName;
    const char* pText;
    bool Skipped;
    int Analog, Digital;
    // Expected number of error lines, not just whether there was one: BothBad needs 2, which means
    // the digital level is still checked after the analog one has failed.
    int Diagnostics;
};

class ReferenceLevels : public testing::TestWithParam<RefCase> {};

TEST_P(ReferenceLevels, AppliedOnlyWhenBothAreValid) {
    const RefCase& C = GetParam();
    JsonPtr Root = ParseJson(C.pText);
    // 99 is in no row, so a level that the reader reports as read but never stores fails the
    // comparison.
    int8_t Analog = 99, Digital = 99;
    bool Skipped = false;
    std::string Out = Captured([&] { Skipped = ReadRefLevels(Root.get(), &Analog, &Digital); });
    EXPECT_EQ(C.Skipped, Skipped);
    if (!C.Skipped) {
        EXPECT_EQ(C.Analog, Analog);
        EXPECT_EQ(C.Digital, Digital);
    }
    EXPECT_EQ(static_cast<size_t>(C.Diagnostics), CountOf(Out, "JUTL_ERROR: ")) << Out;
}

// HugeAnalog is 2^32 + 4. Cut to 32 bits it would become 4, a valid level, so the range has to be
// checked on the full JSON integer. A message without the ReferenceLevel object is skipped
// silently, whereas an object lacking one level is an error.
INSTANTIATE_TEST_SUITE_P(
    Table, ReferenceLevels,
    testing::Values(
        RefCase{"Valid", R"({"ReferenceLevel": {"Analog": 4, "Digital": -18}})", false, 4, -18, 0},
        RefCase{"Edges", R"({"ReferenceLevel": {"Analog": 8, "Digital": -9}})", false, 8, -9, 0},
        RefCase{"BothBad", R"({"ReferenceLevel": {"Analog": 9, "Digital": -30}})", true, 0, 0, 2},
        RefCase{"HugeAnalog", R"({"ReferenceLevel": {"Analog": 4294967300, "Digital": -18}})", true, 0, 0, 1},
        RefCase{"MissingDigital", R"({"ReferenceLevel": {"Analog": 4}})", true, 0, 0, 1},
        RefCase{"NoObject", R"({"Other": 1})", true, 0, 0, 0}),
    [](const testing::TestParamInfo<RefCase>& Info) { return std::string(Info.param.pName); });

struct SpeakerCase {
    const char* pName;
    const char* pText;
    bool HasDelay;
    int Delay;
    SpeakerMuteMode_e Mute;
    bool Diagnostic;
};

// The instantiated suite is called Table/SpeakerSettings, so the plain TEST further down can use
// the same name without clashing with this fixture.
class SpeakerSettings : public testing::TestWithParam<SpeakerCase> {};

TEST_P(SpeakerSettings, DelayLimitedBeforeNarrowing) {
    const SpeakerCase& C = GetParam();
    JsonPtr Root = ParseJson(C.pText);
    SpeakerSettings_s S;
    std::string Out = Captured([&] { ReadSpeakerSettings(Root.get(), &S); });
    EXPECT_EQ(C.HasDelay, S.HasDelay);
    // The delay has a meaning only when HasDelay is set.
    if (C.HasDelay) {
        EXPECT_EQ(C.Delay, S.DelayMs);
    }
    EXPECT_EQ(C.Mute, S.Mute);
    EXPECT_EQ(C.Diagnostic, Out.find("Unknown speaker mute option") != std::string::npos) << Out;
}

// The delay is held to 0 to 170 ms. Cutting to a byte first would turn 256 into 0, 300 into 44 and
// -5 into 251, and the limit would then miss the first two. An unknown mute text is reported and
// leaves the mode at SMM_UNCHANGED.
INSTANTIATE_TEST_SUITE_P(
    Table, SpeakerSettings,
    testing::Values(
        SpeakerCase{"Delay20", R"({"DelayMs": 20})", true, 20, SMM_UNCHANGED, false},
        SpeakerCase{"Delay300", R"({"DelayMs": 300})", true, 170, SMM_UNCHANGED, false},
        SpeakerCase{"Delay256", R"({"DelayMs": 256})", true, 170, SMM_UNCHANGED, false},
        SpeakerCase{"DelayNegative", R"({"DelayMs": -5})", true, 0, SMM_UNCHANGED, false},
        SpeakerCase{"NeverMute", R"({"SpeakerMute": "Never Mute"})", false, 0, SMM_NEVER, false},
        SpeakerCase{"AlwaysMute", R"({"SpeakerMute": "Always Mute"})", false, 0, SMM_ALWAYS, false},
        SpeakerCase{"Headphone", R"({"SpeakerMute": "Mute with Headphone Insertion"})", false, 0,
                    SMM_WITH_HEADPHONE, false},
        SpeakerCase{"UnknownMute", R"({"SpeakerMute": "Sometimes"})", false, 0, SMM_UNCHANGED, true}),
    [](const testing::TestParamInfo<SpeakerCase>& Info) { return std::string(Info.param.pName); });

TEST(SpeakerSettings, ToneValuesStayWithinAByte) {
    JsonPtr Root = ParseJson(R"({"TrebleDb": 300, "BassDb": -3, "LowCutOn": true})");
    SpeakerSettings_s S;
    ReadSpeakerSettings(Root.get(), &S);
    EXPECT_TRUE(S.HasTreble && S.HasBass && S.HasLowCut);
    // 300 is limited to the top of a signed byte; plain truncation would give 44.
    EXPECT_EQ(127, S.TrebleDb);
    EXPECT_EQ(-3, S.BassDb);
    EXPECT_TRUE(S.LowCutOn);
}

TEST(AudioOptionsMessage, EveryKeyOnlyWhenPresent) {
    AudioOptionsMsg_s M;
    Captured([&] { EXPECT_FALSE(ReadAudioOptions(R"({"Dim": 20})", &M)); });
    EXPECT_TRUE(M.HasDim);
    EXPECT_EQ(20, M.Dim);
    EXPECT_FALSE(M.HasCut || M.HasBoost || M.HasPhaseReverse || M.HasMono);

    // The same M is filled again, now with all the keys. Boost 7 becomes 1, Dim 1000 stops at
    // DIM_MAX_DB, and MeterNo 3 becomes channel 2 because meters count from 1 and channels from 0.
    Captured([&] {
        EXPECT_FALSE(ReadAudioOptions(
            R"({"Cut": true, "PhaseReverse": false, "Boost": 7, "Dim": 1000,
                "Mono": {"Type": "Channel", "SpeakerAssignment": "Right", "MeterNo": 3}})",
            &M));
    });
    EXPECT_TRUE(M.HasCut && M.Cut);
    // A key that is present with the value false still sets its Has flag, which is how "switch
    // off" differs from "not mentioned".
    EXPECT_TRUE(M.HasPhaseReverse && !M.PhaseReverse);
    EXPECT_EQ(1, M.Boost);
    EXPECT_EQ(DIM_MAX_DB, M.Dim);
    EXPECT_EQ(MONO_CHANNEL, M.Mono.Type);
    EXPECT_EQ(OPA_RIGHT, M.Mono.SpeakerAssignment);
    EXPECT_EQ(2, M.Mono.ChannelNo);
}

struct MonoCase {
    const char* pName;
    const char* pMono;
    MonoType_e Type;
    uint8_t Channel;
};

class MonoOptions : public testing::TestWithParam<MonoCase> {};

TEST_P(MonoOptions, TypeAndChannel) {
    const MonoCase& C = GetParam();
    AudioOptionsMsg_s M;
    Captured([&] { ReadAudioOptions((std::string("{\"Mono\": ") + C.pMono + "}").c_str(), &M); });
    EXPECT_TRUE(M.HasMono);
    EXPECT_EQ(C.Type, M.Mono.Type);
    EXPECT_EQ(C.Channel, M.Mono.ChannelNo);
}

// Meter 0 lies below the first channel and 300 above the last, so both give MONO_NO_CHANNEL
// instead of a wrapped number. The channel is read whatever the type: None with meter 2 still
// yields channel 1.
INSTANTIATE_TEST_SUITE_P(Table, MonoOptions,
                         testing::Values(MonoCase{"None", R"({"Type": "None", "MeterNo": 2})", MONO_NONE, 1},
                                         MonoCase{"Cluster", R"({"Type": "Cluster", "MeterNo": 0})",
                                                  MONO_CLUSTER, MONO_NO_CHANNEL},
                                         MonoCase{"MeterTooHigh", R"({"Type": "Left", "MeterNo": 300})",
                                                  MONO_CHANNEL, MONO_NO_CHANNEL},
                                         MonoCase{"NoFields", R"({})", MONO_NONE, MONO_NO_CHANNEL}),
                         [](const testing::TestParamInfo<MonoCase>& Info) {
                             return std::string(Info.param.pName);
                         });

TEST(AudioOptionsMessage, NotAnObjectIsReported) {
    AudioOptionsMsg_s M;
    bool Bad = false;
    // A true return means the message was refused.
    std::string Out = Captured([&] { Bad = ReadAudioOptions("[true]", &M); });
    EXPECT_TRUE(Bad);
    EXPECT_NE(std::string::npos, Out.find("AudioOptions message is not a JSON object.")) << Out;
}

class AudioOptionsLevels : public rackdtest::BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        BringUpBuses();
    }
    void TearDown() override {
        // The singleton goes first, while the board it was used on is still up, so its dim and
        // boost do not carry into another test.
        cAudioOptions::DeleteInstance();
        BoardFixture::TearDown();
    }
};

// Dim and boost each count once, by the value last set.
TEST_F(AudioOptionsLevels, DimAndBoostDoNotAccumulate) {
    cAudioOptions* p = cAudioOptions::GetInstance();
    // Trim is minus the dim, less another 4 while boost is on. After boost 1 gives -4, dim 6 gives
    // -10, and boost 0 then leaves -6. Setting dim 30 twice stays at -30, which a running sum
    // would miss.
    struct Step {
        char What;
        int8_t Value;
        int8_t Trim;
    } Steps[] = {{'d', 20, -20}, {'d', 10, -10}, {'d', 0, 0},    {'b', 1, -4},   {'d', 6, -10},
                 {'b', 0, -6},   {'d', 0, 0},    {'d', 30, -30}, {'d', 30, -30}, {'d', 0, 0}};
    Captured([&] {
        for (const Step& S : Steps) {
            if (S.What == 'd')
                p->Dim(S.Value);
            else
                p->Boost(S.Value);
            // The trim is read after Update, so the setters alone are not expected to have changed
            // it.
            p->Update();
            EXPECT_EQ(S.Trim, p->DimAdjustValue) << S.What << " " << int(S.Value);
        }
    });
}

}  // namespace
