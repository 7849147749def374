// Reading "PresetConfiguration": every field, limit and error.

#include <gtest/gtest.h>

#include <string>

#include "PresetParser.h"
#include "RackdTestSupport.h"

namespace {

// A preset with meter 1 configured by Meter and one cluster of all 16 meters.
std::string PresetWithMeter(const std::string& Meter, const std::string& Extra = "") {
    // Extra lands after the last member, so it must begin with a comma. It may repeat an earlier
    // key: jansson keeps the last of two equal keys unless a flag forbids duplicates, so an Extra
    // with MadiExpectedType "None" overrides the "Coax" given here. The clock and the cluster are
    // filled in so that a good meter can be held to output without "PRESET ERR".
    return "{\"MadiExpectedType\": \"Coax\", \"SystemClockSource\": {\"Type\": \"Internal\"}, "
           "\"MeterSet\": {\"1\": " +
           Meter +
           "}, "
           "\"Clusters\": [{\"FirstMeter\": 1, \"NumberOfMeters\": 16, \"MuteOnPresetRecall\": false}]" +
           Extra + "}";
}

// The result of one parse: the settings it filled and the text it printed, so that a test can
// check a fallback value together with the message that explains it.
struct Read {
    PresetSettings_s S;
    std::string Out;
};

// The card type is set by a separate call and is not part of the settings, so it outlives a parse
// and has to be set for each read. The JSON tree is freed when the second lambda returns; a test
// that follows the json pointers in S has to keep a tree of its own, as
// SpeakerAndReferenceSectionsArePassedOn does.
Read ReadPreset(const std::string& Text, AoipCardType_e Card = ACT_NOT_PRESENT) {
    Read R;
    // Brings the card type back to a known start whatever the previous case left, and drops the
    // text of that call so that it cannot disturb the count of diagnostics in Out.
    Captured([] { ParsePresetSetAoipType(ACT_NOT_PRESENT); });
    R.Out = Captured([&] {
        // Has to come before the settings are read, because the channel limit of an Aoip source
        // depends on the card: 256 is accepted with ACT_RAVENNA, 65 is refused with ACT_DANTE, and
        // channel 1 is refused with no card.
        ParsePresetSetAoipType(Card);
        JsonPtr Root = ParseJson(Text);
        PresetReadSettings(Root.get(), &R.S);
    });
    return R;
}

// One row: the meter's JSON, additions to the preset and the card, then the route expected from
// them. A refused source has an expected route too, since the parser falls back to SIT_MUTE and
// still fills in the speaker.
struct MeterCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // nothing but letters, digits and underscores, or GoogleTest rejects it.
    const char* pName;
    std::string Meter;
    std::string Extra;
    AoipCardType_e Card;
    SysInputTypes_e Type;
    uint16_t Channel;
    OutputAssignments_e Output;
    uint32_t Speaker;
    // The value after limiting to -70..12 dB: 20 becomes 12 and -99 becomes -70. A meter without
    // "VolumeDb" gets 0.
    float Trim;
    // The value after limiting to 0..42 ms: 50 becomes 42 and -1 becomes 0. A meter without
    // "DelayMs" gets 0.
    uint8_t Delay;
    const char* pDiagnostic;  // expected once; null: no "PRESET ERR"
};

class MeterRoutes : public testing::TestWithParam<MeterCase> {};

TEST_P(MeterRoutes, SourceSpeakerTrimAndDelay) {
    const MeterCase& C = GetParam();
    Read R = ReadPreset(PresetWithMeter(C.Meter, C.Extra), C.Card);
    // Meters count from 1 in the JSON and from 0 in Routes, so the member "1" is found at index 0.
    const PresetRoute_s& Route = R.S.Routes[0];
    // Present says that the meter set has this member, not that its source is usable: it is
    // expected even in the rows that end as SIT_MUTE.
    EXPECT_TRUE(Route.Present);
    EXPECT_EQ(C.Type, Route.Type);
    // A refused source is expected on channel 1, not 0. That makes NoneHugeChannel subtle:
    // 4294967297 is 2^32 + 1 and would also become 1 if cut to 32 bits, so the diagnostic is what
    // shows that the number was refused.
    EXPECT_EQ(C.Channel, Route.Channel);
    // The side follows from the speaker: "Left" and "LeftSurround" give OPA_LEFT,
    // "BackSurroundRight" gives OPA_RIGHT, and "Center", "MonoSurround" and even "None" give
    // OPA_BOTH. OPA_NONE is left for an absent or unknown speaker and for channel 0.
    EXPECT_EQ(C.Output, Route.Output);
    EXPECT_EQ(C.Speaker, Route.SpeakerType);
    // Channel 0 means that nothing is routed, so the parser must leave trim and delay alone.
    // NoneChannel0 asks for 5 dB and still expects SetsTrimAndDelay to be false; the Trim and
    // Delay of that row are not compared.
    if (Route.Channel != 0) {
        EXPECT_FLOAT_EQ(C.Trim, Route.TrimDb);
        EXPECT_EQ(C.Delay, Route.DelayMs);
    } else {
        EXPECT_FALSE(Route.SetsTrimAndDelay);
    }
    // Exactly one message is required, not just some: in TrimAndDelayOneLine both 13 dB and -1 ms
    // are out of range, yet they must share a single line. A null diagnostic demands that no
    // preset error of any kind was printed.
    if (C.pDiagnostic)
        EXPECT_EQ(1u, CountOf(R.Out, C.pDiagnostic)) << R.Out;
    else
        EXPECT_EQ(std::string::npos, R.Out.find("PRESET ERR")) << R.Out;
}

// Expected when the channel is out of range, when the card or the MADI input the source needs is
// absent, and when there is no "Source" at all. An unknown type name has a message of its own.
const char* SRC_BAD = "Unable to parse meter source.";
// Shared by trim and delay, so the text alone does not tell which of them was limited; the
// expected values do.
const char* RANGE = "Some value was out of range in the preset meter sub message.";

// The rows sit on the limits: MADI 64 and Sfp-2 16 are the highest channels accepted here, and
// Sfp-1 17 is the first one refused. MadiWithoutMadi shows that a channel within range is still
// refused when the preset expects no MADI input. A bad source does not spoil the speaker, and a
// bad speaker does not spoil the source: UnknownSpeaker keeps SIT_AES channel 2 and loses just its
// output.
INSTANTIATE_TEST_SUITE_P(
    Table, MeterRoutes,
    testing::Values(
        MeterCase{
            "Analog",
            R"({"Source": {"Type": "Analog", "Channel": 2}, "Speaker": "Left", "VolumeDb": -6, "DelayMs": 5})",
            "", ACT_NOT_PRESENT, SIT_ANALOG, 2, OPA_LEFT, 1, -6.0f, 5, nullptr},
        MeterCase{"TrimHigh",
                  R"({"Source": {"Type": "Aes", "Channel": 1}, "Speaker": "Right", "VolumeDb": 20})", "",
                  ACT_NOT_PRESENT, SIT_AES, 1, OPA_RIGHT, 2, 12.0f, 0, RANGE},
        MeterCase{"TrimLow",
                  R"({"Source": {"Type": "Aes", "Channel": 1}, "Speaker": "Right", "VolumeDb": -99})", "",
                  ACT_NOT_PRESENT, SIT_AES, 1, OPA_RIGHT, 2, -70.0f, 0, RANGE},
        MeterCase{"DelayHigh",
                  R"({"Source": {"Type": "Aes", "Channel": 8}, "Speaker": "Center", "DelayMs": 50})", "",
                  ACT_NOT_PRESENT, SIT_AES, 8, OPA_BOTH, 3, 0.0f, 42, RANGE},
        MeterCase{
            "TrimAndDelayOneLine",
            R"({"Source": {"Type": "Aes", "Channel": 8}, "Speaker": "Center", "VolumeDb": 13, "DelayMs": -1})",
            "", ACT_NOT_PRESENT, SIT_AES, 8, OPA_BOTH, 3, 12.0f, 0, RANGE},
        MeterCase{"MadiWithoutMadi", R"({"Source": {"Type": "Madi", "Channel": 5}, "Speaker": "Left"})",
                  ", \"MadiExpectedType\": \"None\"", ACT_NOT_PRESENT, SIT_MUTE, 1, OPA_LEFT, 1, 0.0f, 0,
                  SRC_BAD},
        MeterCase{"MadiCoax64", R"({"Source": {"Type": "Madi", "Channel": 64}, "Speaker": "LeftSurround"})",
                  "", ACT_NOT_PRESENT, SIT_MADI, 64, OPA_LEFT, 5, 0.0f, 0, nullptr},
        MeterCase{"Sdi17", R"({"Source": {"Type": "Sfp-1", "Channel": 17}, "Speaker": "Left"})", "",
                  ACT_NOT_PRESENT, SIT_MUTE, 1, OPA_LEFT, 1, 0.0f, 0, SRC_BAD},
        MeterCase{"SdiB16", R"({"Source": {"Type": "Sfp-2", "Channel": 16}, "Speaker": "BackSurroundRight"})",
                  "", ACT_NOT_PRESENT, SIT_SDI_B, 16, OPA_RIGHT, 8, 0.0f, 0, nullptr},
        MeterCase{"AoipNoCard", R"({"Source": {"Type": "Aoip", "Channel": 1}, "Speaker": "Left"})", "",
                  ACT_NOT_PRESENT, SIT_MUTE, 1, OPA_LEFT, 1, 0.0f, 0, SRC_BAD},
        MeterCase{"AoipRavenna256",
                  R"({"Source": {"Type": "Aoip", "Channel": 256}, "Speaker": "MonoSurround"})", "",
                  ACT_RAVENNA, SIT_AOIP, 256, OPA_BOTH, 9, 0.0f, 0, nullptr},
        MeterCase{"AoipDante65", R"({"Source": {"Type": "Aoip", "Channel": 65}, "Speaker": "Left"})", "",
                  ACT_DANTE, SIT_MUTE, 1, OPA_LEFT, 1, 0.0f, 0, SRC_BAD},
        MeterCase{"Decoder10",
                  R"({"Source": {"Type": "Cat1100", "Channel": 10}, "Speaker": "LowFrequencyEffects"})", "",
                  ACT_NOT_PRESENT, SIT_DOLBY, 10, OPA_BOTH, 4, 0.0f, 0, nullptr},
        MeterCase{"MadiAndAesIsAes", R"({"Source": {"Type": "MadiAes", "Channel": 3}, "Speaker": "None"})",
                  "", ACT_NOT_PRESENT, SIT_AES, 3, OPA_BOTH, 0, 0.0f, 0, nullptr},
        MeterCase{"NoneChannel0",
                  R"({"Source": {"Type": "None", "Channel": 0}, "Speaker": "RightSurround", "VolumeDb": 5})",
                  "", ACT_NOT_PRESENT, SIT_MUTE, 0, OPA_NONE, 6, 0.0f, 0, nullptr},
        MeterCase{"NoneHugeChannel",
                  R"({"Source": {"Type": "None", "Channel": 4294967297}, "Speaker": "Left"})", "",
                  ACT_NOT_PRESENT, SIT_MUTE, 1, OPA_LEFT, 1, 0.0f, 0, SRC_BAD},
        MeterCase{"NegativeChannel", R"({"Source": {"Type": "Aes", "Channel": -1}, "Speaker": "Left"})", "",
                  ACT_NOT_PRESENT, SIT_MUTE, 1, OPA_LEFT, 1, 0.0f, 0, SRC_BAD},
        MeterCase{"NoSource", R"({"Speaker": "Left"})", "", ACT_NOT_PRESENT, SIT_MUTE, 1, OPA_LEFT, 1, 0.0f,
                  0, SRC_BAD},
        MeterCase{"UnknownType", R"({"Source": {"Type": "Tape", "Channel": 1}, "Speaker": "Left"})", "",
                  ACT_NOT_PRESENT, SIT_MUTE, 1, OPA_LEFT, 1, 0.0f, 0,
                  "Unrecognized input type: Tape.  Mute will be used."},
        MeterCase{"UnknownSpeaker", R"({"Source": {"Type": "Aes", "Channel": 2}, "Speaker": "Ceiling"})", "",
                  ACT_NOT_PRESENT, SIT_AES, 2, OPA_NONE, 0, 0.0f, 0,
                  "Output assignment string is unrecognized: Ceiling"},
        MeterCase{"NoSpeaker", R"({"Source": {"Type": "Aes", "Channel": 2}})", "", ACT_NOT_PRESENT, SIT_AES,
                  2, OPA_NONE, 0, 0.0f, 0, nullptr}),
    [](const testing::TestParamInfo<MeterCase>& Info) { return std::string(Info.param.pName); });

// Meters that the set leaves out must be filled in as muted rather than left unset, because a
// preset describes all routes.
TEST(PresetMeterSet, MissingMembersAreMutedAndDecoderMetersMarked) {
    Read R =
        ReadPreset(R"({"MeterSet": {"3": {"Source": {"Type": "Cat1100", "Channel": 1}, "Speaker": "Left"},
                                          "16": {"Source": {"Type": "Cat1100", "Channel": 2}, "Speaker": "Right"}},
                           "Clusters": []})");
    EXPECT_FALSE(R.S.Routes[0].Present);
    EXPECT_EQ(SIT_MUTE, R.S.Routes[0].Type);
    // A meter that is not in the set gets channel 0, unlike one with a refused source, which gets
    // channel 1.
    EXPECT_EQ(0, R.S.Routes[0].Channel);
    EXPECT_EQ(OPA_NONE, R.S.Routes[0].Output);
    // Bit n - 1 stands for meter n, so meters 3 and 16 give 0x0004 | 0x8000 = 0x8004. The decoder
    // channels 1 and 2 play no part in the mask.
    EXPECT_EQ((1u << 2) | (1u << 15), R.S.DolbyChannels);
}

TEST(PresetMeterSet, NoMeterSetMutesEveryRoute) {
    Read R = ReadPreset(R"({"Clusters": []})");
    EXPECT_NE(std::string::npos, R.Out.find("Preset contained no meter set.  All routes muted."));
    // Goes through the whole array, since without a meter set there is no member that could have
    // filled in any entry.
    for (const auto& Route : R.S.Routes) {
        EXPECT_EQ(SIT_MUTE, Route.Type);
        EXPECT_EQ(OPA_NONE, Route.Output);
    }
}

// One row: the cluster array, then the mute mask, the cluster numbers and the message expected
// from it.
struct ClusterCase {
    const char* pName;
    std::string Clusters;  // the value of "Clusters", or "" for none
    // Bit n - 1 set means that meter n is muted on recall. Meters that no valid cluster covers
    // stay muted, so a cluster can only be seen here by the bits it clears: in StereoAndFiveOne
    // meters 1 and 2 clear two bits, which leaves 0xFFFC.
    uint16_t Mutes;
    std::string Numbers;  // cluster number of each meter as hex digits
    const char* pDiagnostic;
};

class PresetClusters : public testing::TestWithParam<ClusterCase> {};

TEST_P(PresetClusters, NumbersAndRecallMutes) {
    const ClusterCase& C = GetParam();
    // An empty string leaves the key out altogether, which the parser reports differently from an
    // array with no elements; the rows Missing and Empty keep the two apart.
    std::string Text = C.Clusters.empty() ? "{}" : "{\"Clusters\": " + C.Clusters + "}";
    Read R = ReadPreset(Text);
    EXPECT_EQ(C.Mutes, R.S.RecallMutes);
    std::string Numbers;
    // One character per meter makes a mismatch readable at a glance. The digits run from 0, for no
    // cluster, to g, for cluster 16; a higher number has no digit, so the parser must never store
    // one.
    for (uint8_t N : R.S.ClusterNumbers) Numbers += "0123456789abcdefg"[N];
    EXPECT_EQ(C.Numbers, Numbers);
    // A null diagnostic makes no claim about the output here, because these presets have no meter
    // set or clock source and so print other messages anyway.
    if (C.pDiagnostic) {
        EXPECT_NE(std::string::npos, R.Out.find(C.pDiagnostic)) << R.Out;
    }
}

// A cluster that fails a check is dropped whole: PastTheEnd would end at 15 + 3 - 1 = 17, so
// meters 15 and 16 stay at 0 and muted too. Where valid clusters overlap, the later one wins for
// both results: in OverlapTakesLast meters 3 and 4 move to cluster 2 and lose their mute, which
// gives 1122 and 0xFFF3.
INSTANTIATE_TEST_SUITE_P(
    Table, PresetClusters,
    testing::Values(
        ClusterCase{"Missing", "", 0xFFFF, "0000000000000000",
                    "Preset contained no cluster data.  All channels muted."},
        ClusterCase{"Empty", "[]", 0xFFFF, "0000000000000000",
                    "Cluster array is empty.  All channels muted."},
        ClusterCase{"StereoAndFiveOne",
                    R"([{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": false},
                                             {"FirstMeter": 3, "NumberOfMeters": 6, "MuteOnPresetRecall": true}])",
                    0xFFFC, "1122222200000000", nullptr},
        ClusterCase{"PastTheEnd", R"([{"FirstMeter": 15, "NumberOfMeters": 3, "MuteOnPresetRecall": false}])",
                    0xFFFF, "0000000000000000",
                    "Cluster object contained invalid number of meters.  Last meter is 17."},
        ClusterCase{"FirstTooHigh",
                    R"([{"FirstMeter": 17, "NumberOfMeters": 1, "MuteOnPresetRecall": false}])", 0xFFFF,
                    "0000000000000000", "Cluster object contained invalid first meter: 17"},
        ClusterCase{"FirstTooHighNoCount",
                    R"([{"FirstMeter": 17, "NumberOfMeters": 0, "MuteOnPresetRecall": false}])", 0xFFFF,
                    "0000000000000000", "Cluster object contained invalid first meter: 17"},
        ClusterCase{"NoFirst", R"([{"NumberOfMeters": 1, "MuteOnPresetRecall": false}])", 0xFFFF,
                    "0000000000000000", "Cluster object contained no first meter object."},
        ClusterCase{"NoCount", R"([{"FirstMeter": 1, "MuteOnPresetRecall": false}])", 0xFFFF,
                    "0000000000000000", "Cluster object contained no Number of meters object."},
        ClusterCase{"NoMute", R"([{"FirstMeter": 1, "NumberOfMeters": 1}])", 0xFFFF, "0000000000000000",
                    "Cluster object contained no mute object."},
        ClusterCase{
            "HugeNumbers",
            R"([{"FirstMeter": 1, "NumberOfMeters": 9223372036854775807, "MuteOnPresetRecall": false}])",
            0xFFFF, "0000000000000000", "invalid number of meters"},
        // The asan build stops on the signed overflow these once caused.
        ClusterCase{"FirstMinusOne",
                    R"([{"FirstMeter": -1, "NumberOfMeters": 2, "MuteOnPresetRecall": false}])", 0xFFFF,
                    "0000000000000000", "Cluster object contained no first meter object."},
        ClusterCase{
            "FirstMostNegative",
            R"([{"FirstMeter": -9223372036854775808, "NumberOfMeters": 9223372036854775807, "MuteOnPresetRecall": false}])",
            0xFFFF, "0000000000000000", "Cluster object contained no first meter object."},
        ClusterCase{"NoFirstMostNegativeCount",
                    R"([{"NumberOfMeters": -9223372036854775808, "MuteOnPresetRecall": false}])", 0xFFFF,
                    "0000000000000000", "Cluster object contained no Number of meters object."},
        ClusterCase{"OverlapTakesLast",
                    R"([{"FirstMeter": 1, "NumberOfMeters": 4, "MuteOnPresetRecall": true},
                                             {"FirstMeter": 3, "NumberOfMeters": 2, "MuteOnPresetRecall": false}])",
                    0xFFF3, "1122000000000000", nullptr},
        ClusterCase{"SeventeenClusters",
                    "[" +
                        [] {
                            std::string A;
                            // The first 16 clusters take one meter each, and the 17th points back
                            // at meter 1. If it were applied, the first digit would no longer be
                            // 1, so the expected string proves that it was ignored.
                            for (int i = 1; i <= 17; i++)
                                A += std::string(i > 1 ? "," : "") +
                                     "{\"FirstMeter\": " + std::to_string(i > 16 ? 1 : i) +
                                     ", \"NumberOfMeters\": 1, \"MuteOnPresetRecall\": false}";
                            return A;
                        }() +
                        "]",
                    0x0000, "123456789abcdefg", "clusters; those after the 16th are ignored"}),
    [](const testing::TestParamInfo<ClusterCase>& Info) { return std::string(Info.param.pName); });

// One row: the clock source object, or an empty string to leave the key out, and the type, channel
// and message expected from it.
struct ClockCase {
    const char* pName;
    std::string Source;
    SystemClockType_e Type;
    // The expected values fit a count from 0 to the first channel of an AES pair: pair 2 gives 2,
    // and channel 6, which lies in the third pair, gives 4. It is 0 for the other types.
    uint8_t Channel;
    const char* pDiagnostic;
};

class PresetClock : public testing::TestWithParam<ClockCase> {};

TEST_P(PresetClock, SourceAndChannel) {
    const ClockCase& C = GetParam();
    Read R = ReadPreset("{\"Clusters\": []" +
                        (C.Source.empty() ? std::string() : ", \"SystemClockSource\": " + C.Source) + "}");
    // A bad pair does not change the type: pairs 5 and -3 keep SCT_AES and fall back to channel 0.
    // A type that cannot be a clock falls back to SCT_INTERNAL.
    EXPECT_EQ(C.Type, R.S.ClockType);
    EXPECT_EQ(C.Channel, R.S.ClockChannel);
    if (C.pDiagnostic) {
        EXPECT_NE(std::string::npos, R.Out.find(C.pDiagnostic)) << R.Out;
    }
}

// AesFromChannel gives "Pair" as 0, which counts as not given, so that "Channel" decides. The rows
// with a bad pair have no "Channel" to fall back on.
INSTANTIATE_TEST_SUITE_P(
    Table, PresetClock,
    testing::Values(ClockCase{"Missing", "", SCT_INTERNAL, 0,
                              "Preset did not contain a system clock source.  Internal will be used."},
                    ClockCase{"Madi", R"({"Type": "Madi"})", SCT_MADI, 0, nullptr},
                    ClockCase{"SdiA", R"({"Type": "Sfp-1"})", SCT_SDI_A, 0, nullptr},
                    ClockCase{"SdiB", R"({"Type": "Sfp-2"})", SCT_SDI_B, 0, nullptr},
                    ClockCase{"Aoip", R"({"Type": "Aoip"})", SCT_AOIP, 0, nullptr},
                    ClockCase{"Internal", R"({"Type": "Internal"})", SCT_INTERNAL, 0, nullptr},
                    ClockCase{"AesPair2", R"({"Type": "Aes", "Pair": 2})", SCT_AES, 2, nullptr},
                    ClockCase{"AesFromChannel", R"({"Type": "Aes", "Pair": 0, "Channel": 6})", SCT_AES, 4,
                              nullptr},
                    ClockCase{"AesPair5", R"({"Type": "Aes", "Pair": 5})", SCT_AES, 0,
                              "AES system clock pair is not present or invalid. Using AES input 1."},
                    ClockCase{"AesNegativePair", R"({"Type": "Aes", "Pair": -3})", SCT_AES, 0,
                              "AES system clock pair is not present or invalid."},
                    ClockCase{"Analog", R"({"Type": "Analog"})", SCT_INTERNAL, 0,
                              "Illegal system clock type: 6. Internal will be used."}),
    [](const testing::TestParamInfo<ClockCase>& Info) { return std::string(Info.param.pName); });

// One row for the sections that a preset may leave out. Extra is appended after "Clusters" and so
// starts with a comma, or is empty.
struct SectionCase {
    const char* pName;
    std::string Extra;
    MadiType_e Madi;
    SysInputTypes_e DolbyInput;
    // Counts from 0 while "Pair" in the JSON counts from 1: pair 3 gives 2. A pair outside the
    // limits gives 0, and DolbyInput still keeps its type.
    uint8_t DolbyPair;
    // Three states: -1 when the preset does not mention the setting, 0 for disabled and 1 for
    // enabled. A value that is not text, such as true, counts as disabled, not as absent.
    int NonAudio, Pa;
    const char* pDiagnostic;
};

class PresetSections : public testing::TestWithParam<SectionCase> {};

TEST_P(PresetSections, MadiDecoderAndDetection) {
    const SectionCase& C = GetParam();
    Read R = ReadPreset("{\"Clusters\": []" + C.Extra + "}");
    EXPECT_EQ(C.Madi, R.S.MadiType);
    EXPECT_EQ(C.DolbyInput, R.S.DolbyInput);
    EXPECT_EQ(C.DolbyPair, R.S.DolbyPairIndex);
    EXPECT_EQ(C.NonAudio, R.S.NonAudioDetect);
    EXPECT_EQ(C.Pa, R.S.PaDetect);
    if (C.pDiagnostic) {
        EXPECT_NE(std::string::npos, R.Out.find(C.pDiagnostic)) << R.Out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresetSections,
    testing::Values(SectionCase{"Nothing", "", MADI_INPUT_NONE, SIT_MUTE, 0, -1, -1, nullptr},
                    SectionCase{"Optical", R"(, "MadiExpectedType": "Optical")", MADI_INPUT_OPTICAL, SIT_MUTE,
                                0, -1, -1, nullptr},
                    SectionCase{"BadMadi", R"(, "MadiExpectedType": "Fibre")", MADI_INPUT_NONE, SIT_MUTE, 0,
                                -1, -1, "Unrecognized MADI input type: Fibre"},
                    SectionCase{"DecoderSdiB3", R"(, "DolbySetup": {"Type": "Sfp-2", "Pair": 3})",
                                MADI_INPUT_NONE, SIT_SDI_B, 2, -1, -1, nullptr},
                    SectionCase{"DecoderAes5", R"(, "DolbySetup": {"Type": "Aes", "Pair": 5})",
                                MADI_INPUT_NONE, SIT_AES, 0, -1, -1,
                                "Dolby input pair 5 is invalid. Limit is 4."},
                    SectionCase{"DecoderPair0", R"(, "DolbySetup": {"Type": "Sfp-1"})", MADI_INPUT_NONE,
                                SIT_SDI_A, 0, -1, -1, "Starts at 1."},
                    SectionCase{"DecoderNegativePair", R"(, "DolbySetup": {"Type": "Sfp-1", "Pair": -2})",
                                MADI_INPUT_NONE, SIT_SDI_A, 0, -1, -1, "Dolby input pair -2 is invalid."},
                    SectionCase{"DecoderAnalog", R"(, "DolbySetup": {"Type": "Analog", "Pair": 1})",
                                MADI_INPUT_NONE, SIT_MUTE, 0, -1, -1, "Invalid Dolby decoder source type: 6"},
                    SectionCase{"Detection",
                                R"(, "DolbyDetection": {"NonAudio": "Enabled", "PaHeader": "Disabled"})",
                                MADI_INPUT_NONE, SIT_MUTE, 0, 1, 0, nullptr},
                    SectionCase{"DetectionNotText", R"(, "DolbyDetection": {"NonAudio": true})",
                                MADI_INPUT_NONE, SIT_MUTE, 0, 0, -1, nullptr}),
    [](const testing::TestParamInfo<SectionCase>& Info) { return std::string(Info.param.pName); });

// This plain test belongs to the suite PresetSections and the table above to Table/PresetSections,
// so GoogleTest does not see two fixture classes in one suite.
TEST(PresetSections, SpeakerAndReferenceSectionsArePassedOn) {
    // Held by the test itself and not by ReadPreset, so that the tree is still alive when the
    // pointers in S are followed below.
    JsonPtr Root = ParseJson(
        R"({"Clusters": [], "SpeakerOptions": {"DelayMs": 3}, "HwConfiguration": {"ReferenceLevel": {}}})");
    PresetSettings_s S;
    Captured([&] { PresetReadSettings(Root.get(), &S); });
    // Stops the test on null, because the next check reads through this pointer.
    ASSERT_NE(nullptr, S.pSpeakerOptions);
    EXPECT_EQ(3, json_integer_value(json_object_get(S.pSpeakerOptions, "DelayMs")));
    EXPECT_NE(nullptr, S.pHwConfiguration);
}

// Which of the two messages appears first depends on what has been set up in the process by then,
// so either one is accepted. The null text is checked just for the common error prefix.
TEST(PresetText, UnparsableOrEarlyPresetChangesNothing) {
    std::string Out = Captured([] { ParsePreset("{not json"); });
    EXPECT_TRUE(Out.find("Got a preset before FPGA or device class was set up.") != std::string::npos ||
                Out.find("Preset string could not be parsed.") != std::string::npos)
        << Out;
    Out = Captured([] { ParsePreset(nullptr); });
    EXPECT_NE(std::string::npos, Out.find("PRESET ERR: ")) << Out;
}

}  // namespace
