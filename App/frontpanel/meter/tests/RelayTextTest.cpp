// The Qt-free readers of the relayed settings: what they take, what they
// refuse, and that a refused message leaves the records as they were.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "RelayText.h"

namespace {
// Compares the object's raw bytes, padding included, so a record filled by memset beforehand shows
// whether a reader wrote to it at all. One differing byte is enough for false. A reader that
// stored the fill value itself would go unnoticed, which is why the tests use 0x5A, a value none
// of their texts would produce, instead of 0.
template <typename T>
bool IsFilledWith(const T& Record, unsigned char Byte) {
    const auto* p = reinterpret_cast<const unsigned char*>(&Record);
    for (size_t i = 0; i < sizeof Record; ++i) {
        if (p[i] != Byte) return false;
    }
    return true;
}
}  // namespace

// SpeakerMute must be present and must be a text, while a missing Display reads as 0. OriginFromFP
// is taken from the text only when ReadOrigin is set: the second case repeats the first text with
// the flag off and expects false. A mute text of 34 characters is cut to its first 31.
TEST(RelayText, ToneSettingsNeedASpeakerMuteText) {
    const struct {
        const char* pText;
        bool ReadOrigin;
        bool Read;
        int Display;
        bool Origin;
        const char* pMute;
    } Cases[] = {
        {R"({"Display": 2, "BassDb": -4, "OriginFromFP": true, "SpeakerMute": "Left"})", true, true, 2, true,
         "Left"},
        {R"({"Display": 2, "BassDb": -4, "OriginFromFP": true, "SpeakerMute": "Left"})", false, true, 2,
         false, "Left"},
        {R"({"BassDb": -4, "SpeakerMute": "0123456789012345678901234567890123"})", true, true, 0, false,
         "0123456789012345678901234567890"},
        {R"({"Display": 2, "BassDb": -4})", true, false, 0, false, nullptr},
        {R"({"SpeakerMute": 3})", true, false, 0, false, nullptr},
        {"not json", true, false, 0, false, nullptr},
        {nullptr, true, false, 0, false, nullptr},
    };
    for (const auto& C : Cases) {
        ToneControl_s Tone;
        // With the record prefilled and Display at -7, a refused text can be told from one that
        // was read as zeros.
        memset(&Tone, 0x5A, sizeof Tone);
        int Display = -7;
        const char* pName = C.pText ? C.pText : "(null)";
        ASSERT_EQ(RelayText::ReadToneSettings(C.pText, C.ReadOrigin, &Tone, &Display), C.Read) << pName;
        // A refused text must leave both outputs alone, and the expected values in its row are
        // placeholders that are not compared.
        if (!C.Read) {
            EXPECT_TRUE(IsFilledWith(Tone, 0x5A)) << pName;
            EXPECT_EQ(Display, -7) << pName;
            continue;
        }
        EXPECT_EQ(Display, C.Display) << pName;
        EXPECT_EQ(Tone.BassDb, -4) << pName;
        EXPECT_EQ(Tone.OriginFromFP, C.Origin) << pName;
        EXPECT_STREQ(Tone.SpeakerMute, C.pMute) << pName;
    }
}

// The return value tells only whether there was a text. A number 1 is not accepted as true, and
// text that does not parse still counts as read and gives false.
TEST(RelayText, FlatToneIsReadFromAnyTextButNull) {
    const struct {
        const char* pText;
        bool Read;
        bool SetFlat;
    } Cases[] = {{R"({"SetFlat": true})", true, true},
                 {R"({"SetFlat": 1})", true, false},
                 {"{", true, false},
                 {nullptr, false, true}};
    for (const auto& C : Cases) {
        // Starting from true proves both outcomes: the false for 1 and for "{" must have been
        // written by the reader, and the true after null must have been left alone.
        bool SetFlat = true;
        EXPECT_EQ(RelayText::ReadFlatTone(C.pText, &SetFlat), C.Read) << (C.pText ? C.pText : "(null)");
        EXPECT_EQ(SetFlat, C.SetFlat) << (C.pText ? C.pText : "(null)");
    }
}

// The return value is not a sign of success here. Both JSON texts are stored in the record, but
// the one marked OriginFromFP returns false, so a caller can keep the panel's own settings without
// acting on them again.
TEST(RelayText, LoudnessConfigurationFromThePanelIsKeptButNotApplied) {
    LoudnessConfig_t Config;
    memset(&Config, 0, sizeof Config);
    EXPECT_TRUE(RelayText::ReadLoudnessConfig(
        R"({"ClusterId": 3, "ReferenceLevel": -23, "LoudnessStandard": "EBU R128", "Alarm": "On",
            "Mode": "Momentary", "LoudnessWindow": "Sliding-window-of-thirty-seconds"})",
        &Config));
    EXPECT_EQ(Config.ClusterId, 3);
    EXPECT_EQ(Config.ReferenceLevel, -23);
    // The 32 characters of the window text are cut to 23, still terminated.
    EXPECT_STREQ(Config.LoudnessWindow, "Sliding-window-of-thirt");

    // Missing texts keep the previous ones; integers fall back to 0.
    EXPECT_FALSE(RelayText::ReadLoudnessConfig(R"({"Mode": "Short", "OriginFromFP": true})", &Config));
    // The 3 read before is gone because the second text has no ClusterId. An integer missing from
    // a partial message therefore does not survive from the previous one, unlike a text.
    EXPECT_EQ(Config.ClusterId, 0);
    EXPECT_STREQ(Config.Mode, "Short");
    EXPECT_STREQ(Config.LoudnessStandard, "EBU R128");

    // Null returns false just like a message from the panel, so only comparing the whole record
    // with a copy shows that nothing was stored this time.
    const LoudnessConfig_t Before = Config;
    EXPECT_FALSE(RelayText::ReadLoudnessConfig(nullptr, &Config));
    EXPECT_EQ(memcmp(&Before, &Config, sizeof Config), 0);
}

// For the cluster id, only text that fails to parse is refused. An empty object or an array
// parses, has no ClusterId and gives 0, so 0 can also mean that no id was sent.
TEST(RelayText, LoudnessClusterAndNext) {
    const struct {
        const char* pText;
        bool Read;
        int32_t Id;
    } Clusters[] = {{R"({"ClusterId": 4})", true, 4}, {"{}", true, 0}, {"[1]", true, 0}, {"{", false, -7}};
    for (const auto& C : Clusters) {
        int32_t Id = -7;
        EXPECT_EQ(RelayText::ReadLoudnessClusterId(C.pText, "null", &Id), C.Read) << C.pText;
        EXPECT_EQ(Id, C.Id) << C.pText;
    }
    // ReadLoudnessNext is stricter than the id reader: without a "Next" member it returns false
    // and keeps the old value. The return value and the value read are separate, as the last text
    // shows by returning true while setting Next to false.
    bool Next = true;
    EXPECT_FALSE(RelayText::ReadLoudnessNext(R"({"Previous": true})", &Next));
    EXPECT_TRUE(Next);
    EXPECT_TRUE(RelayText::ReadLoudnessNext(R"({"Next": false})", &Next));
    EXPECT_FALSE(Next);
}

// One reader sorts a text into a preset recall, a source selection or neither. Once SourceSelect
// is true, the parameters must be an object: an array or a missing member gives None and does not
// fall back to a preset recall. A missing ChannelGroup reads as 0, and the long preset name is cut
// to 21 characters.
TEST(RelayText, RecallOrSourceSelection) {
    const struct {
        const char* pText;
        RelayText::Recall Kind;
        const char* pPreset;
        const char* pSourceType;
        int32_t Group;
    } Cases[] = {
        // A forwarded hardware configuration: an empty preset recall.
        {R"([{"Id": 1}])", RelayText::Recall::Preset, "", nullptr, 0},
        {R"({"Name": {"Preset": "A-preset-name-of-30-characters"}})", RelayText::Recall::Preset,
         "A-preset-name-of-30-c", nullptr, 0},
        {R"({"SourceSelect": true, "SourceSelectParams": {"SourceType": "Aes", "ChannelGroup": 3}})",
         RelayText::Recall::Source, "", "Aes", 3},
        {R"({"SourceSelect": true, "SourceSelectParams": {"SourceType": "Aes"}})", RelayText::Recall::Source,
         "", "Aes", 0},
        {R"({"SourceSelect": true, "SourceSelectParams": [1]})", RelayText::Recall::None, "", nullptr, 0},
        {R"({"SourceSelect": true})", RelayText::Recall::None, "", nullptr, 0},
    };
    for (const auto& C : Cases) {
        PresetRecall_s Recall;
        SourceSelect_s Source;
        // The fill holds no zero byte, so the comparisons with "" below can succeed only if the
        // reader really emptied those texts.
        memset(&Recall, 0x5A, sizeof Recall);
        memset(&Source, 0x5A, sizeof Source);
        ASSERT_EQ(RelayText::ReadWebRecall(C.pText, &Recall, &Source), C.Kind) << C.pText;
        // Checked before the kinds part ways: the preset text is emptied even for Source and None,
        // whereas the source record is written for Source alone.
        EXPECT_STREQ(Recall.Preset, C.pPreset) << C.pText;
        if (C.Kind != RelayText::Recall::Source) {
            EXPECT_TRUE(IsFilledWith(Source, 0x5A)) << C.pText;
            continue;
        }
        EXPECT_STREQ(Source.SourceType, C.pSourceType) << C.pText;
        EXPECT_EQ(Source.ChannelGroup, C.Group) << C.pText;
        // None of the texts carries this member, so a source selection must clear it and not leave
        // the old bytes in place.
        EXPECT_STREQ(Source.MadiExpectedType, "") << C.pText;
    }
}

// Members that are not texts, such as the number N, and those reading "Not Available" are left out
// of the list. A list that ends up empty for that reason still returns true, while an empty
// object, an array, unparsable text and null return false.
TEST(RelayText, DolbyMetadataSkipsWhatIsNotAvailable) {
    using Members = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* pText;
        bool Read;
        Members Expected;
    } Cases[] = {
        {R"({"Dialnorm": "-27 dB", "Mode": "Not Available", "N": 4})", true, {{"Dialnorm", "-27 dB"}}},
        {R"({"Mode": "Not Available"})", true, {}},
        {"{}", false, {}},
        {R"(["Dialnorm"])", false, {}},
        {"{", false, {}},
        {nullptr, false, {}},
    };
    for (const auto& C : Cases) {
        Members Read;
        EXPECT_EQ(RelayText::ReadDolbyMetaData(C.pText, &Read), C.Read) << (C.pText ? C.pText : "(null)");
        EXPECT_EQ(Read, C.Expected) << (C.pText ? C.pText : "(null)");
    }
}

// Both readers follow the same rules, so each text carries both member names and one expected
// value serves the two. Zero is accepted, and is also what a missing member gives.
TEST(RelayText, CountsAndChannelsBelowZeroAreRefused) {
    const struct {
        const char* pText;
        bool Read;
        int Value;
    } Cases[] = {
        {"{\"Count\": 12, \"channel_number\": 12}", true, 12},  {"{}", true, 0},  {"[1]", true, 0},
        {"{\"Count\": -1, \"channel_number\": -1}", false, -7}, {"{", false, -7},
    };
    for (const auto& C : Cases) {
        // The start value -7 differs from the refused -1 and from the fallback 0, so either of
        // them being stored by mistake would show.
        int Count = -7;
        int Channel = -7;
        EXPECT_EQ(RelayText::ReadDolbyCrcCount(C.pText, &Count), C.Read) << C.pText;
        EXPECT_EQ(Count, C.Value) << C.pText;
        EXPECT_EQ(RelayText::ReadApiSoloChannel(C.pText, &Channel), C.Read) << C.pText;
        EXPECT_EQ(Channel, C.Value) << C.pText;
    }
}

// The name goes into a std::string and arrives uncut, unlike the bounded texts of the other
// records. A number is not turned into text, and a refusal leaves the caller's string as it was.
TEST(RelayText, ASoloClusterNeedsANameText) {
    const struct {
        const char* pText;
        bool Read;
        const char* pName;
    } Cases[] = {
        {R"({"cluster_name": "A cluster name longer than sixteen"})", true,
         "A cluster name longer than sixteen"},
        {R"({"cluster_name": 7})", false, "kept"},
        {R"({"cluster": "A"})", false, "kept"},
        {"{", false, "kept"},
    };
    for (const auto& C : Cases) {
        std::string Name = "kept";
        EXPECT_EQ(RelayText::ReadApiSoloCluster(C.pText, &Name), C.Read) << C.pText;
        EXPECT_EQ(Name, C.pName) << C.pText;
    }
}
