// Push buttons and knobs: which screen and mute entry a button stands for,
// toggling, solo, the master, and the master volume.
#include "DispMgrTestBed.h"

namespace dmtest {
namespace {

// One row per push: the unit's screen count and master setting, the raw knob position, and the
// results wanted. Button 0 is MASTER, the other buttons count from 1, and Entry is the index into
// System_MuteStatus.
struct MappingCase {
    int Screens;
    bool Master;
    // Wider than int so that 1LL << 40 can be passed. Cut to 32 bits it would become 0, a valid
    // position, and the row expecting PB_NONE would prove nothing.
    long long Position;
    int Button;  // PB_NONE: outside the screens
    int Entry;
};

class Mapping : public Bed, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(Mapping, PositionGivesButtonAndEntry) {
    const MappingCase& C = GetParam();
    MADI_screens = C.Screens;
    savedMasterEnable = C.Master;
    EXPECT_EQ(C.Button, DispMgr_ButtonOfPosition(C.Position));
    // Entry means nothing for a position outside the screens, so those rows carry a filler 0 that
    // is not compared.
    if (C.Button != PB_NONE) {
        EXPECT_EQ(C.Entry, DispMgr_EntryOfScreen(C.Button));
    }
}

// On 16 screens position p is button p + 1 and entry p. On 8 screens two positions share a button:
// position 5 gives 5 / 2 + 1 = 3, whose entry is (3 - 1) * 2 = 4. With the master enabled position
// 15 becomes button 0 but keeps entry 15, while without it on 8 screens it is button 8, entry 14.
INSTANTIATE_TEST_SUITE_P(
    Screens, Mapping,
    ::testing::Values(MappingCase{16, true, 15, 0, 15}, MappingCase{16, false, 15, 16, 15},
                      MappingCase{8, false, 15, 8, 14}, MappingCase{8, true, 15, 0, 15},
                      MappingCase{16, false, 0, 1, 0}, MappingCase{16, true, 3, 4, 3},
                      MappingCase{8, false, 0, 1, 0}, MappingCase{8, false, 1, 1, 0},
                      MappingCase{8, true, 5, 3, 4}, MappingCase{16, false, 16, PB_NONE, 0},
                      MappingCase{8, false, 16, PB_NONE, 0}, MappingCase{16, false, 1LL << 40, PB_NONE, 0},
                      MappingCase{0, false, 3, PB_NONE, 0}));

// Entries start out muted (1), so the first press on position 3 unmutes screen 4 and the second
// mutes it again. The event repeats the changed screen and also carries all 16 entries.
TEST_F(Bed, PressTogglesItsEntryAndReportsMuteStatus) {
    Configure(16, false);
    Button(3);
    auto Mutes = Only(Display(), "DispCmdMute");
    ASSERT_EQ(1u, Mutes.size());
    EXPECT_EQ(4, Mutes[0].Int("QORscreen"));
    EXPECT_EQ(0, Mutes[0].Int("QORmute"));
    auto Status = Only(Events(), "MuteStatus");
    ASSERT_EQ(1u, Status.size());
    EXPECT_EQ(4, Status[0].Int("pb_id"));
    EXPECT_EQ(0, Status[0].Int("QORmute"));
    json_t* pRoot = Status[0].Json();
    // Borrowed from pRoot, so only the root is released, and only after the last element has been
    // read.
    json_t* pAll = json_object_get(pRoot, "QORmute_status");
    ASSERT_EQ(16u, json_array_size(pAll));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(i == 3 ? 0 : 1, json_integer_value(json_array_get(pAll, i))) << i;
    json_decref(pRoot);
    Button(3);
    EXPECT_EQ(1, System_MuteStatus[3]);
    EXPECT_EQ(1, Only(Display(), "DispCmdMute").at(0).Int("QORmute"));
}

TEST_F(Bed, HoldSolosOneChannel) {
    Configure(16, false);
    for (int& Mute : System_MuteStatus) Mute = 0;
    // A hold is sent as the complement of the position: ~3 is -4. Position 0 held is then -1 and
    // cannot be mistaken for position 0 pressed.
    Button(~3);  // held, position 3
    auto Mutes = Only(Display(), "DispCmdMute");
    // Solo sends a mute for each of the 16 screens in order and then one unmute for the held
    // screen, hence 17. The unmute must come last or the screen would stay muted.
    ASSERT_EQ(17u, Mutes.size());
    for (int s = 1; s <= 16; ++s) {
        EXPECT_EQ(s, Mutes[s - 1].Int("QORscreen"));
        EXPECT_EQ(1, Mutes[s - 1].Int("QORmute"));
    }
    EXPECT_EQ(4, Mutes[16].Int("QORscreen"));
    EXPECT_EQ(0, Mutes[16].Int("QORmute"));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(i == 3 ? 0 : 1, System_MuteStatus[i]) << i;
}

TEST_F(Bed, HoldOnEightScreensMutesEveryOtherEntry) {
    Configure(8, false);
    for (int& Mute : System_MuteStatus) Mute = 0;
    Button(~4);  // position 4 is screen 3, entry 4
    // Eight mutes plus the unmute of screen 3. Only even entries belong to screens here, so the
    // odd ones keep the 0 set above.
    EXPECT_EQ(9u, Only(Display(), "DispCmdMute").size());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(i % 2 == 0 && i != 4 ? 1 : 0, System_MuteStatus[i]) << i;
}

TEST_F(Bed, MasterButtonTogglesEntryFifteen) {
    Configure(16, true);
    ASSERT_EQ(0, System_MuteStatus[15]);  // enabling the master unmutes it
    Button(15);
    auto Mutes = Only(Display(), "DispCmdMute");
    ASSERT_EQ(1u, Mutes.size());
    EXPECT_EQ(0, Mutes[0].Int("QORscreen"));
    EXPECT_EQ(1, Mutes[0].Int("QORmute"));
    auto Status = Only(Events(), "MuteStatus");
    ASSERT_EQ(1u, Status.size());
    EXPECT_EQ(0, Status[0].Int("pb_id"));
    EXPECT_EQ(1, Status[0].Int("QORmute"));
}

TEST_F(Bed, ButtonOutsideTheScreensIsDroppedNotFatal) {
    Configure(16, false);
    int Before[16];
    std::copy(System_MuteStatus, System_MuteStatus + 16, Before);
    // The list covers presses and holds just past the end, then both ends of int. The complement
    // of the smallest int is the largest, so that hold also lands outside the screens.
    for (int PbId : {16, 40, ~40, 2147483647, -2147483647 - 1}) Button(PbId);
    // Too large for the int that Button takes, so the text is sent by hand. The dispatcher must
    // still report success, as for the other dropped pushes.
    Send(SRC_PB, {"PbPot", "{\"pb_id\": 99999999999}"});
    EXPECT_EQ(-1, Dispatch());
    EXPECT_TRUE(Display().empty());
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(std::equal(Before, Before + 16, System_MuteStatus));
    Button(0);  // still serves the next one
    EXPECT_EQ(1u, Only(Display(), "DispCmdMute").size());
}

TEST_F(Bed, PbIdThatIsNotAnIntegerReadsAsPositionZero) {
    for (const char* pText : {"{\"pb_id\": \"3\"}", "{\"pb_id\": 2.5}", "{\"pb_id\": null}", "{}"}) {
        Configure(16, false);
        // Set to muted so that the toggle of position 0 shows up as a change to 0.
        System_MuteStatus[0] = 1;
        Send(SRC_PB, {"PbPot", pText});
        EXPECT_EQ(-1, Dispatch()) << pText;
        EXPECT_EQ(0, System_MuteStatus[0]) << pText;
        auto Mutes = Only(Display(), "DispCmdMute");
        ASSERT_EQ(1u, Mutes.size()) << pText;
        EXPECT_EQ(1, Mutes[0].Int("QORscreen")) << pText;
        EXPECT_EQ(0, Mutes[0].Int("QORmute")) << pText;
        Events();
    }
}

// Cut-off JSON, a topic without its message and an unknown topic each end the dispatcher, which
// names the source. This differs from a well-formed push outside the screens, which is merely
// dropped.
TEST_F(Bed, MalformedButtonMessagesEndTheDispatcher) {
    struct {
        std::vector<std::string> Frames;
    } Cases[] = {{{"PbPot", "{\"pb_id\": "}}, {{"PbPot"}}, {{"PbSomething", "{}"}}};
    for (auto& C : Cases) {
        Configure(16, false);
        Send(SRC_PB, C.Frames);
        EXPECT_EQ(SRC_PB, Dispatch()) << C.Frames[0];
    }
}

// Configure is left out because startup itself has to read the queued SysInfo, which gives the 16
// checked at the end. The push is already waiting when startup begins, yet the entries keep their
// initial 1.
TEST_F(Bed, PushDuringStartupWaitChangesNoMute) {
    Send(SRC_PB, {"PbPot", "{\"pb_id\": 2}"});
    Send(SRC_HB, {"SysStatus", "Ok"});
    Send(SRC_WB, {"SysInfo", "[{\"QORmodel\": 16}]"});
    EXPECT_FALSE(DispMgr_Startup());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(1, System_MuteStatus[i]);
    EXPECT_TRUE(Only(Display(), "DispCmdMute").empty());
    EXPECT_FALSE(Beats().empty());
    EXPECT_EQ(16, MADI_screens);
}

// A frame past the message is read as the next topic, which ends the dispatcher.
TEST_F(Bed, AnExtraFrameEndsTheDispatcherAtTheNextRead) {
    struct {
        int Source;
        std::vector<std::string> Frames;
    } Cases[] = {
        {SRC_HB, {"SysStatus", "Ok", "stray"}},
        {SRC_PB, {"PbPot", "{\"pb_id\": 1}", "stray"}},
        {SRC_VL, {"FpVolume", "{\"VolumePots\": [1]}", "stray"}},
        {SRC_WB, {"SysWords", "[]", "stray"}},
    };
    for (auto& C : Cases) {
        Configure(16, false);
        Send(C.Source, C.Frames);
        // The message proper is handled well; only the following read trips over the stray frame.
        EXPECT_EQ(-1, Dispatch()) << C.Frames[0];
        EXPECT_EQ(C.Source, Dispatch()) << C.Frames[0];
    }
}

struct KnobCase {
    int Screens;
    bool Master;
    // False only for 16 screens with the master off, the one setup here that has no MASTER screen.
    bool Sent;
};

class Knob : public Bed, public ::testing::WithParamInterface<KnobCase> {};

TEST_P(Knob, MasterVolumeIsTheLowByteOfTheSixteenthKnob) {
    Configure(GetParam().Screens, GetParam().Master);
    std::vector<int> Volume(16, 7);
    Volume[15] = 300;  // low byte 44
    Knobs(Volume, std::vector<int>(16, 5));
    auto Master = Only(Display(), "DispCmdMaster");
    // The value is remembered even when no DispCmdMaster goes out: 300 is 256 + 44, so 44 is kept
    // in all three cases.
    EXPECT_EQ(44, gtx->lastMasterVol);
    if (!GetParam().Sent) {
        EXPECT_TRUE(Master.empty());
        return;
    }
    ASSERT_EQ(1u, Master.size());
    ASSERT_EQ(1u, Master[0].Frames[1].size());
    // The volume travels as one raw byte. char may be signed, so the cast keeps values above 127
    // from reading as negative.
    EXPECT_EQ(44, static_cast<uint8_t>(Master[0].Frames[1][0]));
}

INSTANTIATE_TEST_SUITE_P(Screens, Knob,
                         ::testing::Values(KnobCase{16, false, false}, KnobCase{16, true, true},
                                           KnobCase{8, false, true}));

TEST_F(Bed, KnobArraysKeepOldValuesPastTheirEndOrABadElement) {
    Configure(16, true);
    Knobs(std::vector<int>(16, 9), std::vector<int>(16, 9));
    // Reading an array stops at the first element that is not an integer: the 4 after "x" is not
    // taken, so dx[3] stays 9. The short LinearPots changes dxL[0] alone.
    Send(SRC_VL, {"FpVolume", R"({"VolumePots": [1, 2, "x", 4], "LinearPots": [3]})"});
    EXPECT_EQ(-1, Dispatch());
    EXPECT_EQ(1, dx[0]);
    EXPECT_EQ(2, dx[1]);
    EXPECT_EQ(9, dx[2]);
    EXPECT_EQ(9, dx[3]);
    EXPECT_EQ(3, dxL[0]);
    EXPECT_EQ(9, dxL[1]);
    Send(SRC_VL, {"FpVolume", "{\"VolumePots\": [1,"});
    EXPECT_EQ(SRC_VL, Dispatch());
}

}  // namespace
}  // namespace dmtest
