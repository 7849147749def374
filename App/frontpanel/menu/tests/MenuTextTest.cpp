// The Qt-free readers of the web server's, daemons' and meter boards'
// messages: what each hands on, what it drops and what it prints.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MenuText.h"

namespace {
// Feeds literal JSON texts to the MenuText readers and checks the result, the output arguments and
// the printed notices. Captured runs a call with stdout redirected and returns what was printed;
// some tests compare that text, others only keep the log quiet. Calls must not be nested, since
// gtest allows one stdout capture at a time. Output arguments often start from an unlikely value
// such as -99, so that an untouched one can be told from one that was written. Readers with many
// similar inputs are run as parameterised tests over small case structs.
std::string Captured(const std::function<void()>& Run) {
    ::testing::internal::CaptureStdout();
    Run();
    return ::testing::internal::GetCapturedStdout();
}

// Each search starts one character after the last hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& Text, const std::string& Line) {
    size_t N = 0;
    for (size_t At = Text.find(Line); At != std::string::npos; At = Text.find(Line, At + 1)) ++N;
    return N;
}
}  // namespace

TEST(SysInfo, LastElementWinsAndMissingMembersAreReportedPerElement) {
    SysInfo_s Info{};
    std::string Out = Captured(
        [&] { EXPECT_TRUE(MenuText::ReadSysInfo(R"([{"QORdhcp": "N"}, {"QORdhcp": "Y"}])", &Info)); });
    // The first element says "N" and the second "Y", so true can only come from the last one.
    EXPECT_TRUE(Info.IsDhcp);
    // Neither element has an address or a model, so each notice is printed once per element, twice
    // in all.
    EXPECT_EQ(2u, Count(Out, "LAN IP Address not found."));
    EXPECT_EQ(2u, Count(Out, "Sys Info Object contained no Audio Model."));
}

TEST(SysInfo, FieldsAreCutToTheirSizeAndKeptWhenMissing) {
    SysInfo_s Info{};
    Captured([&] {
        // An ASSERT inside the lambda leaves only the lambda, so the comparisons below run even
        // when a read has failed. The model is given as a number here and is expected as the text
        // "1101".
        ASSERT_TRUE(MenuText::ReadSysInfo(R"([{"QORmodel": 1101, "QORserial": "123456789", "QORip_address":
            "10.1.2.3", "QORmask_address": "255.255.255.0", "QORgateway_address": "10.1.2.1", "QORdns": "10.1.2.9",
            "QORversion": "1.2.3.4.5.6.7", "QORdhcp": "N"}])",
                                          &Info));
        // Read into the same record: only the address is replaced. The members missing here keep
        // their values, and a model of 0 does not overwrite "1101".
        ASSERT_TRUE(MenuText::ReadSysInfo(R"([{"QORip_address": "10.1.2.4", "QORmodel": 0}])", &Info));
    });
    EXPECT_STREQ("1101", Info.Model);
    // Nine digits are cut to six, and the version text below is cut to its first eight characters,
    // ending in a dot.
    EXPECT_STREQ("123456", Info.Serial);
    EXPECT_STREQ("1.2.3.4.", Info.Version);
    EXPECT_STREQ("10.1.2.4", Info.IpAddress);
    EXPECT_STREQ("255.255.255.0", Info.Netmask);
    EXPECT_STREQ("10.1.2.1", Info.Gateway);
    EXPECT_FALSE(Info.IsDhcp);
}

TEST(SysInfo, NoArrayOrAnEmptyOneIsDropped) {
    // An object, a broken text and an empty text end the same way as an empty array, with the same
    // notice. The record is new in each round, so nothing carries over.
    for (const char* pText : {"[]", R"({"QORdhcp": "Y"})", "not json", ""}) {
        SysInfo_s Info{};
        const std::string Out = Captured([&] { EXPECT_FALSE(MenuText::ReadSysInfo(pText, &Info)) << pText; });
        EXPECT_NE(std::string::npos, Out.find("SysInfo  array is empty.")) << pText;
        EXPECT_FALSE(Info.IsDhcp);
    }
}

struct StopCase {
    const char* pText;
    bool Stops;
};

class ServiceStop : public ::testing::TestWithParam<StopCase> {};

// The content of the text does not matter: an empty one stops the service just as "update" does.
TEST_P(ServiceStop, OnlyAnArrayWithTheKeyAsATextStops) {
    Captured([&] {
        EXPECT_EQ(GetParam().Stops, MenuText::ReadServiceStop(GetParam().pText)) << GetParam().pText;
    });
}

// The key may sit in a later element, as in the first case. It has to be a member of an object
// inside an array, so a bare object or the key as an array element does not count.
INSTANTIATE_TEST_SUITE_P(Texts, ServiceStop,
                         ::testing::Values(StopCase{R"([{"Other": 1}, {"HwMgrFPGA": ""}])", true},
                                           StopCase{R"([{"HwMgrFPGA": "update"}, {"HwMgrFPGA": ""}])", true},
                                           // Only a text stops.
                                           StopCase{R"([{"HwMgrFPGA": 1}])", false},
                                           StopCase{R"([{"HwMgrFPGA": null}])", false},
                                           StopCase{R"([{"HwMgrFPGA": true}, {"HwMgrFPGA": {}}])", false},
                                           StopCase{R"([{"Other": 1}])", false}, StopCase{"[]", false},
                                           StopCase{R"({"HwMgrFPGA": ""})", false},
                                           StopCase{R"(["HwMgrFPGA"])", false},
                                           StopCase{"[{HwMgrFPGA", false}));

TEST(SystemUpdate, TaskIsAMessageOnly) {
    char Message[32] = "old";
    SystemUpdate_t Offer{};
    // A marker: a message with a task must leave the offer alone, even though the text below also
    // carries a passcode.
    Offer.PackageCount = 9;
    EXPECT_EQ(MenuText::Update::Message,
              MenuText::ReadSystemUpdate(R"({"task": "Downloading", "passcode": 5})", Message, sizeof Message,
                                         &Offer));
    EXPECT_STREQ("Downloading", Message);
    EXPECT_EQ(9, Offer.PackageCount);
    Captured([&] {
        // A task that is not a text gives None; it does not make the message an offer.
        EXPECT_EQ(MenuText::Update::None,
                  MenuText::ReadSystemUpdate(R"({"task": 3})", Message, sizeof Message, &Offer));
        EXPECT_EQ(MenuText::Update::None, MenuText::ReadSystemUpdate("{", Message, sizeof Message, &Offer));
    });
}

TEST(SystemUpdate, OfferKeepsFivePackagesAndTheLowByteOfThePasscode) {
    std::string Text = R"({"versionOnUnit": {"version": "2.1.0", "version_float": 2.1}, "passcode": 300,
        "message": "Update ready", "availablePackages": [)";
    // Seven packages are announced, two more than are kept. The comma goes before each package
    // except the first, which keeps the array valid JSON.
    for (int i = 1; i <= 7; ++i) {
        Text += (i > 1 ? "," : "") + std::string(R"({"packageDesc": "Pkg )") + std::to_string(i) +
                R"(", "packageVersion": "1.)" + std::to_string(i) + R"(", "packageFileName": "pkg)" +
                std::to_string(i) + R"(.deb"})";
    }
    Text += "]}";
    char Message[8] = {};
    SystemUpdate_t Offer{};
    ASSERT_EQ(MenuText::Update::Offer,
              MenuText::ReadSystemUpdate(Text.c_str(), Message, sizeof Message, &Offer));
    // 300 does not fit in a byte: 300 - 256 = 44.
    EXPECT_EQ(44, Offer.Passcode);
    EXPECT_EQ(5, Offer.PackageCount);
    EXPECT_STREQ("2.1.0", Offer.VersionText);
    EXPECT_FLOAT_EQ(2.1f, Offer.Version);
    // Index 4 is the last one kept, so the first five packages stay and 6 and 7 are dropped.
    EXPECT_STREQ("pkg5.deb", Offer.Packages[4].FileName);
    EXPECT_STREQ("1.1", Offer.Packages[0].Version);
    // The text of an offer goes into the offer's own field. All 12 characters arrive, although the
    // separate Message buffer has room for only 8 bytes.
    EXPECT_STREQ("Update ready", Offer.Message);
}

// JSON tells 2 from 2.0: the first is an integer and is not taken as a float version. The version
// stays 0 with a notice, and the message still counts as an offer.
TEST(SystemUpdate, AWholeNumberIsNoFloatVersion) {
    char Message[8] = {};
    SystemUpdate_t Offer{};
    const std::string Out = Captured([&] {
        EXPECT_EQ(MenuText::Update::Offer,
                  MenuText::ReadSystemUpdate(R"({"versionOnUnit": {"version": "2", "version_float": 2}})",
                                             Message, sizeof Message, &Offer));
    });
    EXPECT_EQ(0.0f, Offer.Version);
    EXPECT_NE(std::string::npos, Out.find("ZQT ERROR : Version in Float is not proper.")) << Out;
}

TEST(WebRecall, NamesAreTakenOnlyWhenAllThreeAreThere) {
    PresetRecall_s Recall{};
    // The result does not say whether names were taken: here they are, and it is false.
    EXPECT_FALSE(
        MenuText::ReadWebRecall(R"({"Name": {"Group": "G", "Program": "P", "Preset": "Drama"}})", &Recall));
    // Room for 22 characters and the terminator.
    char Name[23];
    MenuText::NameText(Recall.Preset, Name);
    EXPECT_STREQ("Drama", Name);
    // The reverse case: the result is true, but Program is missing, so no name is taken and
    // "Drama" from the first text remains.
    EXPECT_TRUE(MenuText::ReadWebRecall(
        R"({"SourceSelect": true, "Name": {"Group": "G", "Preset": "Other"}})", &Recall));
    MenuText::NameText(Recall.Preset, Name);
    EXPECT_STREQ("Drama", Name);
}

TEST(WebRecall, AFullNameFillsItsFieldAndIsReadWithinIt) {
    PresetRecall_s Recall;
    // Filled with 'x' so that no zero byte is there by luck. A reader that ran past the end of a
    // name would bring back extra characters.
    memset(&Recall, 'x', sizeof Recall);
    MenuText::ReadWebRecall(
        R"({"Name": {"Group": "G", "Program": "P", "Preset": "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}})", &Recall);
    char Name[23];
    MenuText::NameText(Recall.Preset, Name);
    // The 26 letters are cut to 22, A to V, which take up the whole field; NameText adds the
    // terminator in the caller's buffer.
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRSTUV", Name);
    // The text has no Id, so the zero was written by the reader over the fill.
    EXPECT_EQ(0, Recall.Id);
    MenuText::NameText(Recall.Group, Name);
    EXPECT_STREQ("G", Name);
}

TEST(WebRecall, SoloAudioDefaultsToOffWithANotice) {
    std::string Out = Captured([] { EXPECT_FALSE(MenuText::ReadSoloAudio(R"({"Name": {}})")); });
    EXPECT_NE(std::string::npos, Out.find("BRX_ERROR : Solo Audio not found in Parse Web Recall."));
    Out = Captured([] { EXPECT_TRUE(MenuText::ReadSoloAudio(R"({"SoloAudio": true})")); });
    // With the member present nothing is printed at all.
    EXPECT_EQ("", Out);
}

TEST(ToneInfo, ReadsEveryMemberAndKeepsTheSpeakerMuteWhenMissing) {
    ToneControl_s Tone{};
    // Not in the text below, so it must survive the read.
    strcpy(Tone.SpeakerMute, "Keep");
    int Display = -1;
    ASSERT_TRUE(MenuText::ReadToneInfo(
        R"({"Display": 2, "BassDb": -3, "TrebleDb": 4, "DelayMs": 20, "AlwaysOn": true, "Save": true, "OriginFromFP": true})",
        &Tone, &Display));
    EXPECT_EQ(2, Display);
    EXPECT_EQ(-3, Tone.BassDb);
    EXPECT_EQ(4, Tone.TrebleDb);
    EXPECT_EQ(20, Tone.DelayMs);
    EXPECT_TRUE(Tone.AlwaysOn && Tone.Save && Tone.OriginFromFP);
    EXPECT_FALSE(Tone.LowCutOn);
    EXPECT_STREQ("Keep", Tone.SpeakerMute);
    // A null pointer and a text that is not an object are both refused.
    Captured([&] {
        EXPECT_FALSE(MenuText::ReadToneInfo(nullptr, &Tone, &Display));
        EXPECT_FALSE(MenuText::ReadToneInfo("[1]", &Tone, &Display));
    });
}

// Shared by the two suites below. Value is what the output must hold afterwards; for a message
// that is not handed on that is the starting value, -99.
struct LoudnessCase {
    const char* pText;
    bool Handed;
    int Value;
};

class LoudnessCluster : public ::testing::TestWithParam<LoudnessCase> {};
TEST_P(LoudnessCluster, IdIsHandedOnUnlessFromThePanel) {
    int32_t Id = -99;
    Captured([&] { EXPECT_EQ(GetParam().Handed, MenuText::ReadLoudnessCluster(GetParam().pText, &Id)); });
    EXPECT_EQ(GetParam().Value, Id) << GetParam().pText;
}
// Only a true OriginFromFP holds a message back. A missing id, an id given as text and even an
// unparsable message are handed on as cluster 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, LoudnessCluster,
    ::testing::Values(LoudnessCase{R"({"ClusterId": 3})", true, 3},
                      LoudnessCase{R"({"ClusterId": 0, "OriginFromFP": false})", true, 0},
                      LoudnessCase{R"({"ClusterId": 3, "OriginFromFP": true})", false, -99},
                      // No integer id: cluster 0.
                      LoudnessCase{R"({"OriginFromFP": false})", true, 0},
                      LoudnessCase{R"({"ClusterId": "3"})", true, 0}, LoudnessCase{"nonsense", true, 0},
                      LoudnessCase{R"({"OriginFromFP": true})", false, -99}));

class LoudnessCommand : public ::testing::TestWithParam<LoudnessCase> {};
TEST_P(LoudnessCommand, FiveWordsHaveTheirCodesAndAnyOtherIsZero) {
    int Code = -99;
    Captured([&] { EXPECT_EQ(GetParam().Handed, MenuText::ReadLoudnessCommand(GetParam().pText, &Code)); });
    EXPECT_EQ(GetParam().Value, Code) << GetParam().pText;
}
// Words are matched by case, so "play" is unknown and gives 0, the same code as "Play". Unlike the
// cluster reader above, a missing command or one that is not a text is not handed on.
INSTANTIATE_TEST_SUITE_P(
    Texts, LoudnessCommand,
    ::testing::Values(
        LoudnessCase{R"({"Command": "Play"})", true, 0}, LoudnessCase{R"({"Command": "Pause"})", true, 1},
        LoudnessCase{R"({"Command": "Stop"})", true, 2}, LoudnessCase{R"({"Command": "Reset"})", true, 3},
        LoudnessCase{R"({"Command": "Start"})", true, 4}, LoudnessCase{R"({"Command": "Rewind"})", true, 0},
        LoudnessCase{R"({"Command": "play"})", true, 0},
        LoudnessCase{R"({"Command": "Rewind", "OriginFromFP": true})", false, -99},
        LoudnessCase{R"({"Command": "Stop", "OriginFromFP": true})", false, -99},
        LoudnessCase{R"({})", false, -99}, LoudnessCase{R"({"Command": 1})", false, -99}));

TEST(LoudnessClusterId, AMissingIdIsZeroAndOnlyAnUnparsableTextIsDropped) {
    int32_t Id = -1;
    std::string Out = Captured([&] { EXPECT_FALSE(MenuText::ReadLoudnessClusterId("{", &Id)); });
    // An unparsable text leaves the id as it was.
    EXPECT_EQ(-1, Id);
    EXPECT_NE(std::string::npos, Out.find("ZQT ERROR : Loudness Info is not a JSON Object\n"
                                          "ZQT ERROR : Page Info object is null.\n"))
        << Out;
    EXPECT_TRUE(MenuText::ReadLoudnessClusterId(R"({"ClusterId": 5})", &Id));
    EXPECT_EQ(5, Id);
    EXPECT_TRUE(MenuText::ReadLoudnessClusterId("{}", &Id));
    EXPECT_EQ(0, Id);
    // Reset so that the 0 below must come from the reader.
    Id = -1;
    // "[7]" is valid JSON but not an object: the notice is printed, yet the result is true and the
    // id becomes 0.
    Out = Captured([&] { EXPECT_TRUE(MenuText::ReadLoudnessClusterId("[7]", &Id)); });
    EXPECT_EQ(0, Id);
    EXPECT_NE(std::string::npos, Out.find("Loudness Info is not a JSON Object")) << Out;
}

TEST(LoudnessConfig, FromThePanelIsReadButNotApplied) {
    LoudnessConfig_t Config{};
    Captured([&] {
        EXPECT_TRUE(MenuText::ReadLoudnessConfig(R"({"ClusterId": 2, "Mode": "Momentary"})", &Config));
        // The result is false, but the record has already been written: the cluster id goes from 2
        // to 4. Callers have to go by the result and not by the content of the record.
        EXPECT_FALSE(MenuText::ReadLoudnessConfig(R"({"ClusterId": 4, "OriginFromFP": true})", &Config));
        EXPECT_FALSE(MenuText::ReadLoudnessConfig(nullptr, &Config));
    });
    EXPECT_EQ(4, Config.ClusterId);
    // The second text has no Mode, so the one from the first text is kept.
    EXPECT_STREQ("Momentary", Config.Mode);
}

TEST(DecoderStatus, ReadsTheRecordAndTheLowByteOfTheProgrammeCount) {
    DecoderStatus_t Status;
    ASSERT_TRUE(MenuText::ReadDecoderStatus(
        R"({"DecoderState": "Decoding", "BitstreamType": "E", "NumEPrograms": 8, "AssocAudioPresent": false})",
        &Status));
    EXPECT_STREQ("Decoding", Status.DecoderState);
    EXPECT_STREQ("E", Status.BitstreamType);
    EXPECT_EQ(8, Status.NumEPrograms);
    EXPECT_FALSE(Status.AssocAudioPresent);
    ASSERT_TRUE(MenuText::ReadDecoderStatus(
        R"({"NumEPrograms": 260, "DecoderState": "A very long state text"})", &Status));
    // 260 - 256 = 4, as only the low byte is kept.
    EXPECT_EQ(4, Status.NumEPrograms);
    // Cut to 15 characters.
    EXPECT_STREQ("A very long sta", Status.DecoderState);
    const std::string Out = Captured([&] { EXPECT_FALSE(MenuText::ReadDecoderStatus("[]", &Status)); });
    EXPECT_NE(std::string::npos, Out.find("Dolby Decoder Status is not a JSON Object"));
}

TEST(PeerMute, ValuesAreCopiedFromTheFirstEntryWithTheirIndexes) {
    uint8_t Mutes[16];
    // 7 marks the entries that the reader must not touch.
    memset(Mutes, 7, sizeof Mutes);
    int Start = -1, End = -1;
    ASSERT_TRUE(MenuText::ReadPeerMute(R"({"StartIndex": 8, "EndIndex": 16, "MuteArray": [0, 1, 256, 3]})",
                                       Mutes, &Start, &End));
    EXPECT_EQ(8, Start);
    EXPECT_EQ(16, End);
    // The four values land in entries 0 to 3, although StartIndex is 8: the indexes are reported
    // and not used as an offset. 256 becomes 0 in a byte, and the entries after the fourth keep
    // their 7.
    const uint8_t Want[16] = {0, 1, 0, 3, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(0, memcmp(Want, Mutes, 16));
    // An array instead of an object still gives true, with a start index of 0 and the values left
    // alone.
    Captured([&] { EXPECT_TRUE(MenuText::ReadPeerMute("[1, 2]", Mutes, &Start, &End)); });
    EXPECT_EQ(0, Start);
    EXPECT_EQ(0, memcmp(Want, Mutes, 16));
}

// Id and Solo are compared only when Handed is true. An empty pLine matches whatever was printed,
// since an empty string is found in any text.
struct SoloCase {
    const char* pText;
    bool Handed;
    int Id;
    bool Solo;
    const char* pLine;
};

class ChannelSolo : public ::testing::TestWithParam<SoloCase> {};
TEST_P(ChannelSolo, NeedsAnIdAndAFlag) {
    int Id = -9, Route = -9, Meter = -9;
    bool Solo = false;
    const std::string Out = Captured([&] {
        EXPECT_EQ(GetParam().Handed, MenuText::ReadChannelSolo(GetParam().pText, &Id, &Solo, &Route, &Meter));
    });
    if (GetParam().Handed) {
        EXPECT_EQ(GetParam().Id, Id);
        EXPECT_EQ(GetParam().Solo, Solo);
    }
    EXPECT_NE(std::string::npos, Out.find(GetParam().pLine)) << Out;
}
// A missing ChannelId counts as channel 0 and is handed on, while a negative one is refused. The
// flag has no such default: without it the message is dropped.
INSTANTIATE_TEST_SUITE_P(
    Texts, ChannelSolo,
    ::testing::Values(
        SoloCase{R"({"ChannelId": 4, "ChannelSolo": true, "RouteInfo": 2, "MeterNumber": 5})", true, 4, true,
                 ""},
        SoloCase{R"({"ChannelSolo": false})", true, 0, false, ""},
        SoloCase{R"({"ChannelId": -1, "ChannelSolo": true})", false, 0, false, "Channel ID not found."},
        SoloCase{R"({"ChannelId": 2})", false, 0, false, "Channel object contained no soloed object."},
        SoloCase{"{", false, 0, false, "Channel object is null."}));

TEST(ClusterSolo, NeedsAnIdAndAFlag) {
    int Id = -1;
    bool Solo = false;
    EXPECT_TRUE(MenuText::ReadClusterSolo(R"({"ClusterId": 2, "ClusterSolo": true})", &Id, &Solo));
    EXPECT_EQ(2, Id);
    EXPECT_TRUE(Solo);
    const std::string Out =
        Captured([&] { EXPECT_FALSE(MenuText::ReadClusterSolo(R"({"ClusterId": -3})", &Id, &Solo)); });
    // Both notices come from one text, so a bad id does not keep the reader from checking the flag
    // as well.
    EXPECT_NE(std::string::npos, Out.find("Cluster ID not found."));
    EXPECT_NE(std::string::npos, Out.find("Cluster object contained no soloed object."));
}

TEST(HwMgrConfig, OnlyANonEmptyArrayCounts) {
    Captured([] {
        EXPECT_TRUE(MenuText::ReadHwMgrConfig(R"([{"Cluster": 1}])"));
        EXPECT_FALSE(MenuText::ReadHwMgrConfig("[]"));
        // An array inside an object does not count; it has to be the outermost value.
        EXPECT_FALSE(MenuText::ReadHwMgrConfig(R"({"Clusters": []})"));
    });
}
