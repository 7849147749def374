// The meter widget's layout, readings and mute/solo state, driven directly.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <cstring>

#include "MeterTestUtil.h"
#include "videometer.h"

using namespace MeterTest;

namespace {
// Drives a videometer with no page or publisher around it, so its effects are read from its
// getters or caught with signal spies.
struct WidgetFixture : ::testing::Test {
    videometer Widget;
    // The table size is passed as eight bits, so a table has to stay below 256 entries.
    void Apply(const std::vector<DisplaySlotConfig_t>& Table) {
        Widget.SetChanConfig(uint8_t(Table.size()), Table.data(), 0, 16);
    }
    // Scans up to MaxSlots and not just NumColumns(), so a meter left behind by an earlier, wider
    // layout would be found as well.
    std::vector<int> OccupiedColumns() const {
        std::vector<int> Columns;
        for (int s = 0; s < MeterGeom::MaxSlots; ++s) {
            if (Widget.SlotMeterNumber(s) != 0) Columns.push_back(s);
        }
        return Columns;
    }
    // Returns a copy, which lets a test keep the mutes from before an action and compare them
    // afterwards.
    std::vector<uint8_t> Mutes() const {
        return std::vector<uint8_t>(Widget.PublishedMutes(), Widget.PublishedMutes() + 16);
    }
    // Takes the cluster's index in the layout, counted from 0, and not its id. The point is valid
    // only for the current layout.
    QPoint CentreOf(int Cluster) const {
        const ChannelCluster& C = Widget.Cluster(Cluster);
        return QPoint((C.XStart + C.XEnd) / 2, (C.Top + C.Bottom) / 2);
    }
};

// Builds one table entry by hand, for layouts where meter order and cluster ids must differ from
// what Layout() gives. The source channel simply repeats the meter number.
DisplaySlotConfig_t Entry(int Meter, int Cluster, const char* pName, bool Muted = false) {
    DisplaySlotConfig_t E;
    memset(&E, 0, sizeof E);
    E.MuteFlag = Muted ? 1 : 0;
    E.MeterNumber = uint8_t(Meter);
    CopyBounded(E.ClusterName, pName, 15);
    E.ClusterIndex = uint8_t(Cluster);
    E.SourceChannel = uint8_t(Meter);
    return E;
}
}  // namespace

// The first meter stands in column 2 and one column stays free between clusters: 2 to 5, 7 to 10,
// 12 to 15 and 17 to 20.
TEST_F(WidgetFixture, FourClustersOfFourTakeTheirColumns) {
    Apply(Layout({{"A", 1, 4, false}, {"B", 5, 4, false}, {"C", 9, 4, false}, {"D", 13, 4, false}}));
    // Clusters + the spare columns, but at least up to the last name column (21).
    const int N = std::max(4 + MeterGeom::SlotExtraColumns, 22);
    EXPECT_EQ(Widget.NumColumns(), N);
    EXPECT_EQ(Widget.SlotWidth(), MeterGeom::ScreenWidth / N);
    EXPECT_EQ(OccupiedColumns(), (std::vector<int>{2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15, 17, 18, 19, 20}));
}

TEST_F(WidgetFixture, AnOddColumnCountIsRoundedUp) {
    Apply(Layout({{"A", 1, 2, false}, {"B", 3, 2, false}, {"C", 5, 2, false}}));
    EXPECT_EQ(Widget.NumColumns() % 2, 0);
    // Three clusters and the spare columns make an odd sum, so one more is added. This expectation
    // holds only while SlotExtraColumns is even; the check above does not depend on it.
    EXPECT_EQ(Widget.NumColumns(), 3 + MeterGeom::SlotExtraColumns + 1);
}

TEST_F(WidgetFixture, EmptyEntriesTakeNoColumn) {
    // Meters 1-2 and 9-10 with eight empty entries between them.
    Apply(Layout({{"A", 1, 2, false}, {"B", 9, 2, false}}));
    // The gap between the clusters is still one column, number 4, however many entries lie unused
    // between them.
    EXPECT_EQ(OccupiedColumns(), (std::vector<int>{2, 3, 5, 6}));
    // Sixteen entries with only the last one placed: it still starts at the third column.
    std::vector<DisplaySlotConfig_t> Sparse = Layout({{"Last", 16, 1, false}});
    Apply(Sparse);
    EXPECT_EQ(OccupiedColumns(), (std::vector<int>{2}));
    EXPECT_LT(Widget.MeterByNumber(16).x + Widget.MeterByNumber(16).width, MeterGeom::ScreenWidth);
}

// Table order decides only where a meter stands. Readings and published mutes are indexed by meter
// number minus one, so Mutes()[0] belongs to meter 1 although it is the third entry here.
TEST_F(WidgetFixture, ReadingsAndMutesFollowTheMeterNumber) {
    // Meters 3-4 (audible) stand left of meters 1-2 (muted).
    std::vector<DisplaySlotConfig_t> Table = {Entry(3, 1, "Right"), Entry(4, 1, "Right"),
                                              Entry(1, 2, "Left", true), Entry(2, 2, "Left", true)};
    Widget.SetChanConfig(uint8_t(Table.size()), Table.data(), 0, 4);
    MeterData_s Data;
    for (int i = 0; i < 16; ++i) {
        // Meter 3 gets an average of -300 and must show -3.0, a hundredth of it. The peaks are
        // half as large, so a bar fed from the wrong array would fail.
        Data.Average[i] = int16_t(-100 * (i + 1));
        Data.Peak[i] = int16_t(-50 * (i + 1));
    }
    // Bit 0 stands for meters 1 and 2 and bit 1 for meters 3 and 4; a set bit means out of phase.
    Data.PhaseWord = 0x2;  // pair of meters 3 and 4 out of phase
    Widget.SetMeterData(&Data);
    for (int m = 1; m <= 4; ++m) {
        EXPECT_EQ(Widget.MeterByNumber(m).Bar.Level, float(-m)) << m;
        EXPECT_EQ(Widget.MeterByNumber(m).Phase.InPhase, m <= 2) << m;
    }
    EXPECT_EQ(Mutes()[0], 1);
    EXPECT_EQ(Mutes()[1], 1);
    EXPECT_EQ(Mutes()[2], 0);
    EXPECT_EQ(Mutes()[3], 0);
}

// The widget has to remember the id and not the index. A layout without that id gives -1 but must
// not forget it, as the last step shows, so the order of the steps matters.
TEST_F(WidgetFixture, EveryLayoutFindsTheLoudnessClusterAgainByItsId) {
    // Cluster id 2 alone, standing first.
    const std::vector<DisplaySlotConfig_t> IdTwoFirst = {Entry(1, 2, "Stereo"), Entry(2, 2, "Stereo")};
    const struct {
        const char* pWhat;
        std::vector<DisplaySlotConfig_t> Table;
        int Index;  // of the cluster with id 2, -1 = none in this layout
    } Steps[] = {
        {"the same layout again", Layout(FivePointOnePlusStereo()), 1},
        {"the id in another place", IdTwoFirst, 0},
        {"a layout without the id", Layout(Stereo()), -1},
        {"the id back", Layout(FivePointOnePlusStereo()), 1},
    };
    Apply(Layout(FivePointOnePlusStereo()));
    Widget.UpdateLoudnessCluster(2);
    ASSERT_EQ(Widget.LoudnessClusterIndex(), 1);
    for (const auto& Step : Steps) {
        Apply(Step.Table);
        EXPECT_EQ(Widget.LoudnessClusterIndex(), Step.Index) << Step.pWhat;
    }
}

TEST_F(WidgetFixture, ALoudnessClusterChosenByTouchOutlivesALayout) {
    Apply(Layout(FivePointOnePlusStereo()));
    // In this mode a tap chooses the loudness cluster.
    Widget.SetLoudnessMode(true);
    QSignalSpy Chosen(&Widget, &videometer::sigUpdateLoudnessCluster);
    Widget.ProcessMeterTouch(CentreOf(0), TOUCH_TAP);
    ASSERT_EQ(Chosen.count(), 1);
    // The signal carries the cluster's id, 1, although the tap was on index 0.
    EXPECT_EQ(Chosen.at(0).at(0).toInt(), 1);
    // Cluster id 1 now stands second.
    Apply({Entry(1, 3, "Front"), Entry(2, 3, "Front"), Entry(3, 1, "5.1"), Entry(4, 1, "5.1")});
    EXPECT_EQ(Widget.LoudnessClusterIndex(), 1);
    Apply({Entry(1, 3, "Front"), Entry(2, 3, "Front")});
    EXPECT_EQ(Widget.LoudnessClusterIndex(), -1);
}

// A new layout must not pick its first cluster by default.
TEST_F(WidgetFixture, NoLoudnessClusterBeforeOneIsChosen) {
    for (const auto& Clusters : {Stereo(), FivePointOnePlusStereo(), SixteenMono()}) {
        Apply(Layout(Clusters));
        EXPECT_EQ(Widget.LoudnessClusterIndex(), -1);
    }
}

// Positions count from 0 and position p holds meter p + 1. From 0 the turns lead to 3, 1 and 7;
// then 7 - 9 = -2 wraps to 14, which is beyond the eight meters, and 14 - 14 = 0 is meter 1 again.
TEST_F(WidgetFixture, AFastTurnMovesByEveryStep) {
    Apply(Layout(FivePointOnePlusStereo()));  // eight meters, focus count 16
    EXPECT_TRUE(Widget.ParseRotaryEvent(3));
    EXPECT_EQ(Widget.FocusedMeterNumber(), 4);
    EXPECT_TRUE(Widget.ParseRotaryEvent(-2));
    EXPECT_EQ(Widget.FocusedMeterNumber(), 2);
    EXPECT_TRUE(Widget.ParseRotaryEvent(6));
    EXPECT_EQ(Widget.FocusedMeterNumber(), 8);
    EXPECT_TRUE(Widget.ParseRotaryEvent(-9));   // wraps past the first position
    EXPECT_EQ(Widget.FocusedMeterNumber(), 0);  // a position without a meter
    EXPECT_TRUE(Widget.ParseRotaryEvent(-14));
    EXPECT_EQ(Widget.FocusedMeterNumber(), 1);
}

// Soloing makes meters 3 and 4 audible even though B was muted, and mutes the other 14, those
// without a column included. Releasing it brings back the earlier mutes, so B is muted again.
TEST_F(WidgetFixture, HoldSolosAClusterAndTapRestoresTheMutes) {
    Apply(Layout({{"A", 1, 2, false}, {"B", 3, 2, true}, {"C", 5, 2, false}}));
    const std::vector<uint8_t> Before = Mutes();
    QSignalSpy Solo(&Widget, &videometer::sigUpdateClusterSolo);
    ASSERT_TRUE(Widget.ProcessMeterTouch(CentreOf(1), TOUCH_HOLD));
    EXPECT_EQ(Mutes(), (std::vector<uint8_t>{1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    ASSERT_EQ(Solo.count(), 1);
    EXPECT_EQ(Solo.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(Solo.at(0).at(1).toBool());
    ASSERT_TRUE(Widget.ProcessMeterTouch(CentreOf(1), TOUCH_TAP));
    EXPECT_EQ(Mutes(), Before);
    EXPECT_FALSE(Solo.at(1).at(1).toBool());
}

TEST_F(WidgetFixture, ApiSoloOfAMissingOrUnknownNameChangesNothing) {
    Apply(Layout({{"A", 1, 2, false}, {"B", 3, 2, true}}));
    const std::vector<uint8_t> Before = Mutes();
    QSignalSpy Published(&Widget, &videometer::sigSetPublishMute);
    // The cast gives the list one element type; a bare nullptr beside the texts would not compile.
    for (const char* pName : {static_cast<const char*>(nullptr), "", "Nobody", "A very long cluster name"}) {
        Widget.SetClusterSolo(pName);
    }
    // The mutes must not even be published again with the same values.
    EXPECT_EQ(Published.count(), 0);
    EXPECT_EQ(Mutes(), Before);
    EXPECT_FALSE(Widget.IsClusterSoloOn());
    Widget.SetClusterSolo("B");
    EXPECT_TRUE(Widget.IsClusterSoloOn());
    EXPECT_EQ(Mutes(), (std::vector<uint8_t>{1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST_F(WidgetFixture, ApiChannelSoloNeedsAPlacedMeter) {
    Apply(Layout(Stereo()));
    QSignalSpy Channel(&Widget, &videometer::sigUpdateChannelSolo);
    // Numbers below 1, beyond 16, and 9, which is a possible meter but has no place in this
    // layout.
    for (int Meter : {0, -3, 9, 17, 300}) Widget.UpdateChannelSolo(Meter);
    EXPECT_EQ(Channel.count(), 0);
    EXPECT_FALSE(Widget.IsChannelSoloOn());
    Widget.UpdateChannelSolo(2);
    EXPECT_TRUE(Widget.IsChannelSoloOn());
    EXPECT_EQ(Mutes()[1], 0);
    EXPECT_EQ(Mutes()[0], 1);
}

// With a zoomable pair in focus, a press leads to the Dolby page instead of soloing the channel.
// Meters 5 and 6 have codes 4 and 5 and form the third pair, which is the number sent.
TEST_F(WidgetFixture, EncoderPressOnAZoomablePairAsksForTheDolbyPage) {
    Apply(Layout({{"Dolby", 5, 2, false}}));
    uint8_t Codes[16];
    memset(Codes, DETECT_PCM, sizeof Codes);
    Codes[4] = Codes[5] = DETECT_ZOOMABLE;
    Widget.SetDolbyDetectInfo(Codes, 0);
    EXPECT_TRUE(Widget.MeterByNumber(6).PairSecond);
    QSignalSpy Pair(&Widget, &videometer::sigSetDolbyZoomPair);
    QSignalSpy Page(&Widget, &videometer::sigSetPublishSwitchPage);
    QSignalSpy Channel(&Widget, &videometer::sigUpdateChannelSolo);
    // A count of 0 is the press of the knob, not a turn.
    Widget.ParseRotaryEvent(0);  // focus on the first meter, 5
    ASSERT_EQ(Pair.count(), 1);
    EXPECT_EQ(Pair.at(0).at(0).toInt(), 3);
    ASSERT_EQ(Page.count(), 1);
    EXPECT_EQ(Page.at(0).at(0).toInt(), 3);
    EXPECT_EQ(Channel.count(), 0);
}

TEST_F(WidgetFixture, SixteenMonoClustersStayOnTheScreen) {
    Apply(Layout(SixteenMono()));
    for (int m = 1; m <= 16; ++m) {
        const CompositeMeter& M = Widget.MeterByNumber(m);
        EXPECT_LE(M.x + M.width, MeterGeom::ScreenWidth) << m;
    }
    const ChannelCluster& Last = Widget.Cluster(Widget.NumClusters() - 1);
    // LastSlot counts from 0, so LastSlot + 1 columns reach the right edge of the last meter; the
    // 2 demands room for one more column beside it.
    EXPECT_LE((Last.LastSlot + 2) * Widget.SlotWidth(), MeterGeom::ScreenWidth);
}
