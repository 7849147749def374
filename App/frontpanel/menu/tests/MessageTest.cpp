// The texts the menu program builds for its three publishers.

#include <gtest/gtest.h>
#include <jansson.h>

#include <cstring>
#include <string>

#include "MenuMessages.h"

namespace {
// Parsed back, so member order does not matter.
struct Parsed {
    // Holds the one reference that json_loads returns, or null when the text is not valid JSON.
    // Keep it as a local and do not copy it, since the destructor of each copy would release the
    // same reference.
    explicit Parsed(const std::string& Text) : p(json_loads(Text.c_str(), 0, nullptr)) {}
    // json_decref accepts null, so a failed parse needs no check here.
    ~Parsed() { json_decref(p); }
    // The result is borrowed and lasts only as long as this object. It is null for a missing key,
    // which the tests use to check that a member was left out.
    json_t* operator[](const char* pKey) const { return json_object_get(p, pKey); }
    size_t Size() const { return json_object_size(p); }
    json_t* p;
};
}  // namespace

TEST(Messages, SourceSelectOmitsEmptyMadiTypeAndGroupsOutOfRange) {
    // Groups 1 to 16 are written; 0, 17 and -1 lie just outside and are left out. A null MADI type
    // is treated like an empty one.
    struct {
        const char* pMadi;
        int Group;
        bool HasMadi;
        bool HasGroup;
    } const Cases[] = {{"", 0, false, false},
                       {"Optical", 17, true, false},
                       {nullptr, 1, false, true},
                       {"Coax", 16, true, true},
                       {"", -1, false, false}};
    for (const auto& C : Cases) {
        Parsed P(MenuMessages::SourceSelect("Madi", C.pMadi, C.Group));
        ASSERT_NE(nullptr, P.p);
        EXPECT_STREQ("Madi", json_string_value(P["SourceType"]));
        EXPECT_EQ(C.HasMadi, P["MadiExpectedType"] != nullptr) << C.Group;
        EXPECT_EQ(C.HasGroup, P["ChannelGroup"] != nullptr) << C.Group;
        // json_integer_value gives 0 for a missing member, so the number is compared only where
        // one is expected.
        if (C.HasGroup) {
            EXPECT_EQ(C.Group, json_integer_value(P["ChannelGroup"]));
        }
    }
}

TEST(Messages, MuteStatusCarriesSixteenValuesChannelOneFirst) {
    uint8_t Mutes[16];
    for (int i = 0; i < 16; ++i) Mutes[i] = uint8_t(i % 3 == 0);
    Parsed P(MenuMessages::MuteStatus(Mutes));
    json_t* pArray = P["QORmute_status"];
    ASSERT_TRUE(json_is_array(pArray));
    ASSERT_EQ(16u, json_array_size(pArray));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Mutes[i], json_integer_value(json_array_get(pArray, i))) << i;
    // The array is the only member of the message.
    EXPECT_EQ(1u, P.Size());
}

TEST(Messages, SpeakersCarryTheToneKeysOnly) {
    ToneControl_s Tone{};
    Tone.TrebleDb = 3;
    Tone.BassDb = -2;
    Tone.DelayMs = 40;
    Tone.LowCutOn = true;
    // Set to true so that leaving it out is a decision of the builder and not the effect of a zero
    // value.
    Tone.OriginFromFP = true;
    Tone.Save = true;
    memset(Tone.SpeakerMute, 'M', sizeof Tone.SpeakerMute);  // no terminator: read within the field
    Parsed P(MenuMessages::Speakers(Tone));
    // Treble, bass, delay, low cut, always on, save and speaker mute make seven. A key added to
    // the message has to be counted here.
    EXPECT_EQ(7u, P.Size());
    EXPECT_EQ(nullptr, P["Display"]);
    EXPECT_EQ(nullptr, P["OriginFromFP"]);
    EXPECT_EQ(3, json_integer_value(P["TrebleDb"]));
    EXPECT_EQ(-2, json_integer_value(P["BassDb"]));
    EXPECT_EQ(40, json_integer_value(P["DelayMs"]));
    EXPECT_TRUE(json_is_true(P["LowCutOn"]));
    EXPECT_TRUE(json_is_false(P["AlwaysOn"]));
    EXPECT_TRUE(json_is_true(P["Save"]));
    // All 32 characters arrive and nothing from behind the field is picked up.
    EXPECT_EQ(std::string(32, 'M'), json_string_value(P["SpeakerMute"]));
}

TEST(Messages, PresetRecallKeepsTheWholeIdAndAFullName) {
    PresetRecall_s Recall;
    memset(&Recall, 0, sizeof Recall);
    // 22 letters with no terminator copied after them, as a name of full length is stored.
    memcpy(Recall.Preset, "ABCDEFGHIJKLMNOPQRSTUV", 22);
    memcpy(Recall.Program, "ZZ", 2);
    // Larger than a 32-bit integer can hold, so a narrowing anywhere on the way would change it.
    Recall.Id = 9000000000;
    Parsed P(MenuMessages::PresetRecall(Recall));
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRSTUV", json_string_value(P["Preset"]));
    EXPECT_EQ(9000000000, json_integer_value(P["Id"]));
    // Only Preset and Id are sent; the programme name set above is left out.
    EXPECT_EQ(2u, P.Size());
}

TEST(Messages, SmallMessagesHaveTheirKeys) {
    // Messages with a single member are compared as exact text, down to the space after the colon.
    // ApplyPackage has two members and is parsed, so that their order does not matter.
    EXPECT_EQ(R"({"PageId": 4})", MenuMessages::Page(4));
    EXPECT_EQ(R"({"ClusterId": 3})", MenuMessages::LoudnessCluster(FpLoudness_t{3}));
    EXPECT_EQ(R"({"Command": "Pause"})", MenuMessages::LoudnessCommand("Pause"));
    EXPECT_EQ(R"({"DeProgramSelect": 2})", MenuMessages::DolbyProgramSelect(2));
    EXPECT_EQ(R"({"Dd+MixMode": "Stereo"})", MenuMessages::DolbyMixMode("Stereo"));
    EXPECT_EQ(R"({"task": "GetPackages"})", MenuMessages::GetPackages());
    Parsed Apply(MenuMessages::ApplyPackage("pkg.deb"));
    EXPECT_STREQ("ApplyPackage", json_string_value(Apply["task"]));
    EXPECT_STREQ("pkg.deb", json_string_value(Apply["DebianPackage"]));
}

TEST(Messages, AudioOptionsNestTheMonoSettings) {
    AudioOptions_t O{};
    strcpy(O.MonoType, "L+R");
    strcpy(O.SpeakerAssignment, "Both");
    O.MeterNumber = 3;
    O.Boost = 6;
    O.Dim = -20;
    O.Cut = true;
    Parsed P(MenuMessages::AudioOptions(O));
    // Type, meter number and speaker assignment sit one level down, under "Mono". Boost, Dim and
    // the switches stay at the top.
    json_t* pMono = P["Mono"];
    ASSERT_TRUE(json_is_object(pMono));
    EXPECT_STREQ("L+R", json_string_value(json_object_get(pMono, "Type")));
    // The key is "MeterNo", unlike the name of the struct's member.
    EXPECT_EQ(3, json_integer_value(json_object_get(pMono, "MeterNo")));
    EXPECT_STREQ("Both", json_string_value(json_object_get(pMono, "SpeakerAssignment")));
    EXPECT_EQ(6, json_integer_value(P["Boost"]));
    EXPECT_EQ(-20, json_integer_value(P["Dim"]));
    EXPECT_TRUE(json_is_true(P["Cut"]));
    // Never set above, and still written as false instead of being left out.
    EXPECT_TRUE(json_is_false(P["PhaseReverse"]));
}

TEST(Messages, LoudnessConfigurationCarriesEveryMember) {
    LoudnessConfig_t C{};
    strcpy(C.LoudnessStandard, "EBU R128");
    strcpy(C.Alarm, "On");
    strcpy(C.Mode, "Short");
    strcpy(C.LoudnessWindow, "Sliding");
    C.ClusterId = 2;
    C.AlarmTolerance = 1;
    C.LraWindow = 3;
    C.ReferenceLevel = -23;
    C.LoudnessWindowTime = 30;
    Parsed P(MenuMessages::LoudnessConfiguration(C));
    // One key for each of the nine members filled in above. The count also covers those whose
    // values are not compared below.
    EXPECT_EQ(9u, P.Size());
    EXPECT_STREQ("EBU R128", json_string_value(P["LoudnessStandard"]));
    EXPECT_EQ(-23, json_integer_value(P["ReferenceLevel"]));
    EXPECT_EQ(30, json_integer_value(P["LoudnessWindowTime"]));
}
