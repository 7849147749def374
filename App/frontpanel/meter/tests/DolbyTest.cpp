// The Dolby meter widget and the two Dolby pages: layout columns, mutes and
// solos by touch and encoder, the CRC count, the metadata list, and the
// messages the meter page publishes on the board's own port.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <memory>

#include "ButtonStyle.h"
#include "DolbyMessageDataModel.h"
#include "DolbyMeter.h"
#include "FpTestBench.h"
#include "LayoutText.h"
#include "MeterTestUtil.h"
#include "PageDolbyMetaData.h"
#include "PageDolbyMeter.h"
#include "ZmqQtPublisher.h"
#include "videometer.h"

using namespace MeterTest;

namespace {

// Copies the flags into a vector, so that gtest can compare and print them and a saved state
// survives later changes in the widget. Count must not exceed the widget's array.
std::vector<int> Mutes(const uint8_t* pMutes, int Count) { return std::vector<int>(pMutes, pMutes + Count); }

// The middle of a cluster's frame, a point certain to hit that cluster. It is computed from the
// current layout, so call it after SetChanConfig.
QPoint Centre(const cDolbyMeter& W, int Cluster) {
    const ChannelCluster& C = W.Cluster(Cluster);
    return QPoint((C.XStart + C.XEnd) / 2, (C.Top + C.Bottom) / 2);
}

}  // namespace

// ---- widget: layout ----------------------------------------------------------------------

TEST(DolbyMeterLayout, ColumnsFollowTheClusters) {
    // Meters start at column 2 and one column stays empty between clusters: with pairs A and B, A
    // takes 2 and 3, column 4 is the gap, and B takes 5 and 6.
    const struct {
        std::vector<ClusterDef> Clusters;
        int Shown;
        int Columns;
        std::vector<int> MeterColumns;
    } Cases[] = {
        {{{"5.1", 1, 6, false}}, 6, 14, {2, 3, 4, 5, 6, 7}},
        {{{"A", 1, 2, false}, {"B", 3, 2, false}}, 4, 14, {2, 3, 5, 6}},
        {{{"A", 1, 2, false}, {"B", 3, 2, false}, {"C", 5, 2, false}}, 6, 16, {2, 3, 5, 6, 8, 9}},
    };
    for (const auto& C : Cases) {
        cDolbyMeter W;
        const auto Table = Layout(C.Clusters);
        int Slots = 0;
        // The slot count is the highest meter number in use; for C, starting at 5 with two meters,
        // 5 + 2 - 1 = 6.
        for (const auto& D : C.Clusters) Slots = std::max(Slots, D.FirstMeter + D.Count - 1);
        W.SetChanConfig(Slots, Table.data(), 0, Slots);
        EXPECT_EQ(W.NumMeters(), C.Shown);
        EXPECT_EQ(W.NumColumns(), C.Columns);
        std::vector<int> Columns;
        for (int Col = 0; Col < cDolbyMeter::MaxColumns; ++Col) {
            // A column without a meter answers 0, which is how the gaps drop out of the list.
            if (W.ColumnMeterNumber(Col) != 0) Columns.push_back(Col);
        }
        EXPECT_EQ(Columns, C.MeterColumns);
    }
}

// The clusters ask for 4 + 8 + 4 = 16 meters. Ten are shown, so B is cut after its sixth and C
// vanishes. A is muted on recall, which gives four ones and six zeros, sent in a single signal.
TEST(DolbyMeterLayout, NoMoreThanTenMetersAndTheRecallMutesPublished) {
    cDolbyMeter W;
    QSignalSpy Published(&W, &cDolbyMeter::sigSetPublishMute);
    const auto Table = Layout({{"A", 1, 4, true}, {"B", 5, 8, false}, {"C", 13, 4, false}});
    W.SetChanConfig(16, Table.data(), 0, 16);
    EXPECT_EQ(W.NumMeters(), 10);
    EXPECT_EQ(Published.count(), 1);
    EXPECT_EQ(Mutes(W.PublishedMutes(), 10), (std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(DolbyMeterLayout, LevelsComeFromTheFirstChannelOn) {
    cDolbyMeter W;
    const auto Table = Layout({{"A", 1, 2, false}});
    // The third argument is the zero-based first channel. Channel index 4 holds -100 * 5 = -500,
    // shown as -5.0 dB, and the next one gives -6.0.
    W.SetChanConfig(2, Table.data(), 4, 2);
    MeterData_s Data;
    for (int i = 0; i < 16; ++i) Data.Average[i] = Data.Peak[i] = int16_t(-100 * (i + 1));
    W.SetMeterData(&Data);
    EXPECT_EQ(W.MeterAt(0).Bar.Level, -5.0f);
    EXPECT_EQ(W.MeterAt(1).Bar.Level, -6.0f);
}

// ---- widget: touch and encoder ----------------------------------------------------------------

struct DolbyTouch : ::testing::Test {
    cDolbyMeter W;
    // Three pairs of which A alone is muted on recall, so the tests start from 1, 1, 0, 0, 0, 0.
    void SetUp() override {
        const auto Table = Layout({{"A", 1, 2, true}, {"B", 3, 2, false}, {"C", 5, 2, false}});
        W.SetChanConfig(6, Table.data(), 0, 6);
    }
    std::vector<int> Now() const { return Mutes(W.PublishedMutes(), 6); }
};

// A tap toggles the mute of one cluster. A hold mutes all the others instead, and the solo signal
// carries the cluster's id and whether the solo is on.
TEST_F(DolbyTouch, TapUnmutesAMutedClusterAndHoldSolosIt) {
    ASSERT_EQ(Now(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    EXPECT_TRUE(W.ProcessMeterTouch(Centre(W, 0), TOUCH_TAP));
    EXPECT_EQ(Now(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    QSignalSpy Solo(&W, &cDolbyMeter::sigUpdateClusterSolo);
    EXPECT_TRUE(W.ProcessMeterTouch(Centre(W, 1), TOUCH_HOLD));
    EXPECT_EQ(Now(), (std::vector<int>{1, 1, 0, 0, 1, 1}));
    ASSERT_EQ(Solo.count(), 1);
    EXPECT_EQ(Solo.at(0).at(0).toInt(), W.Cluster(1).ClusterId);
    EXPECT_TRUE(Solo.at(0).at(1).toBool());
}

// The mutes to restore are those from before the first solo. When B takes over from A, the mutes
// that A's solo imposed must not replace them, or the last tap would bring back the wrong state.
TEST_F(DolbyTouch, EndingAHoldRestoresTheMutesOfBefore) {
    W.ProcessMeterTouch(Centre(W, 2), TOUCH_TAP);  // C muted by hand
    const auto Before = Now();
    ASSERT_EQ(Before, (std::vector<int>{1, 1, 0, 0, 1, 1}));
    W.ProcessMeterTouch(Centre(W, 0), TOUCH_HOLD);
    EXPECT_EQ(Now(), (std::vector<int>{0, 0, 1, 1, 1, 1}));
    // Another cluster takes the solo over; a tap on the soloed one ends it.
    W.ProcessMeterTouch(Centre(W, 1), TOUCH_TAP);
    EXPECT_EQ(Now(), (std::vector<int>{1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(W.SoloedClusterId(), W.Cluster(1).ClusterId);
    W.ProcessMeterTouch(Centre(W, 1), TOUCH_TAP);
    EXPECT_FALSE(W.IsClusterSoloOn());
    EXPECT_EQ(Now(), Before);
}

// Checks a corner of the widget and a point one column right of the last cluster. Both must return
// false and publish nothing.
TEST_F(DolbyTouch, TouchOutsideEveryClusterChangesNothing) {
    QSignalSpy Published(&W, &cDolbyMeter::sigSetPublishMute);
    EXPECT_FALSE(W.ProcessMeterTouch(QPoint(1, 1), TOUCH_TAP));
    EXPECT_FALSE(
        W.ProcessMeterTouch(QPoint(W.Cluster(2).XEnd + W.ColumnWidth(), Centre(W, 2).y()), TOUCH_TAP));
    EXPECT_EQ(Published.count(), 0);
}

// Turning by -1 from the start wraps to meter 6, +1 wraps back to 1 and +3 reaches 4. An event of
// 0 is the press: it solos meter 4 and mutes the other five, in its own pair too.
TEST_F(DolbyTouch, EncoderWrapsAndSolosOneMeter) {
    EXPECT_TRUE(W.ParseRotaryEvent(-1));
    EXPECT_EQ(W.FocusedMeterNumber(), 6);
    EXPECT_FALSE(W.IsHighlightHidden());
    EXPECT_TRUE(W.ParseRotaryEvent(+1));
    EXPECT_EQ(W.FocusedMeterNumber(), 1);
    EXPECT_TRUE(W.ParseRotaryEvent(+3));
    EXPECT_EQ(W.FocusedMeterNumber(), 4);

    QSignalSpy Channel(&W, &cDolbyMeter::sigUpdateChannelSolo);
    EXPECT_TRUE(W.ParseRotaryEvent(0));
    EXPECT_TRUE(W.IsChannelSoloOn());
    EXPECT_EQ(Now(), (std::vector<int>{1, 1, 1, 0, 1, 1}));
    EXPECT_TRUE(W.ParseRotaryEvent(0));  // the same meter again: solo ends
    EXPECT_FALSE(W.IsChannelSoloOn());
    EXPECT_EQ(Now(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    ASSERT_EQ(Channel.count(), 2);
    EXPECT_TRUE(Channel.at(0).at(1).toBool());
    EXPECT_FALSE(Channel.at(1).at(1).toBool());
    W.sltHideRotaryHighlighter();
    EXPECT_TRUE(W.IsHighlightHidden());
}

// The point lies outside the clusters, yet the touch counts as handled here because it ends the
// meter solo. The mutes return to the recall state, and the signal carries CURRENT_SOLO_CLUSTER
// instead of a cluster's id.
TEST_F(DolbyTouch, AnyTouchEndsAMeterSolo) {
    W.ParseRotaryEvent(0);
    ASSERT_TRUE(W.IsChannelSoloOn());
    QSignalSpy Cluster(&W, &cDolbyMeter::sigUpdateClusterSolo);
    EXPECT_TRUE(W.ProcessMeterTouch(QPoint(1, 1), TOUCH_TAP));
    EXPECT_FALSE(W.IsChannelSoloOn());
    EXPECT_EQ(Now(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    ASSERT_EQ(Cluster.count(), 1);
    EXPECT_EQ(Cluster.at(0).at(0).toInt(), CURRENT_SOLO_CLUSTER);
}

// ---- the decoder's layout text ------------------------------------------------------------------

TEST(DolbyLayoutText, CountIsTheLastMeterOfTheLayout) {
    // The expected count is FirstMeter + NumberOfMeters - 1 of the last cluster: 1 + 6 - 1 = 6 and
    // 3 + 8 - 1 = 10. The speaker list has one entry per meter.
    const struct {
        const char* pText;
        int Count;
    } Cases[] = {
        {R"({"Clusters": [{"Name": "5.1", "FirstMeter": 1, "NumberOfMeters": 6, "MuteOnPresetRecall": false}],
             "Speaker": ["Left", "Right", "Center", "LowFrequencyEffects", "LeftSurround", "RightSurround"]})",
         6},
        {R"({"Clusters": [{"Name": "A", "FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": false},
                          {"Name": "B", "FirstMeter": 3, "NumberOfMeters": 8, "MuteOnPresetRecall": true}],
             "Speaker": ["L/R", "L/R", "Left", "Right", "Left", "Right", "Left", "Right", "Left", "Right"]})",
         10},
    };
    for (const auto& C : Cases) {
        // Ten slots are exactly what the second case fills, so a longer layout needs a larger
        // array.
        DisplaySlotConfig_t Slots[10];
        uint8_t Count = 0;
        ASSERT_TRUE(LayoutText::ReadDolbyLayout(C.pText, Slots, &Count)) << C.pText;
        EXPECT_EQ(Count, C.Count) << C.pText;
        // Meter numbers start at 1, so the last filled slot carries the count itself.
        EXPECT_EQ(Slots[Count - 1].MeterNumber, Count);
    }
}

// ---- the meter page over real ZeroMQ ----------------------------------------------------------

struct DolbyPage : ::testing::Test {
    std::unique_ptr<cPageDolbyMeter> pPage;
    cZmqQtPublisher Publisher;
    std::unique_ptr<FpTest::PeerSubscriber> pOwnPort;

    void SetUp() override {
        pPage = std::make_unique<cPageDolbyMeter>();
        // The page has to be visible, since a hidden one publishes no mutes.
        pPage->show();
        const QByteArray Port = QByteArray::number(FpTest::FreeTcpPort());
        Publisher.InitSocket("127.0.0.1", Port.constData());
        pPage->InitClusterChannelPublisher(&Publisher);
        pOwnPort = std::make_unique<FpTest::PeerSubscriber>(
            "tcp://127.0.0.1:" + Port, QList<QByteArray>{"PeerMute", "DolbyFpControl", "Probe"});
        // ZeroMQ drops what is published before a subscription has arrived. Without this wait a
        // test could miss its first message.
        ASSERT_TRUE(pOwnPort->SyncWith(&Publisher));
    }
    // Gives false on a time-out, on fewer than two frames or on another topic; the last also
    // records a failure. Tests that expect silence call it with a short wait, so even a stray
    // message of another topic is noticed.
    bool Next(const QByteArray& Topic, QJsonObject* pObject, int MaxWaitMs = 5000) {
        QList<QByteArray> Frames;
        if (!pOwnPort->Receive(&Frames, MaxWaitMs) || Frames.size() < 2) return false;
        EXPECT_EQ(Frames.at(0), Topic);
        *pObject = QJsonDocument::fromJson(Frames.at(1)).object();
        return Frames.at(0) == Topic;
    }
    // Sends the event straight to the page and returns after it has been handled. As in Qt's own
    // events, the pressed-button state includes the left button on press and is empty on release.
    void Press(QEvent::Type Type, const QPoint& Point) {
        QMouseEvent Event(Type, Point, pPage->mapToGlobal(Point), Qt::LeftButton,
                          Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pPage.get(), &Event);
    }
    // A missing "MuteArray" yields an empty vector, which then fails the comparison.
    static std::vector<int> MuteArray(const QJsonObject& Object) {
        std::vector<int> Out;
        for (const QJsonValue& V : Object.value("MuteArray").toArray()) Out.push_back(V.toInt());
        return Out;
    }
};

TEST_F(DolbyPage, StartsWithTheSimpleLayoutOfTenMeters) {
    const cDolbyMeter* pW = pPage->Meters();
    EXPECT_EQ(pW->NumMeters(), 10);
    EXPECT_EQ(pW->NumClusters(), 5);
    EXPECT_EQ(pW->MeterAt(2).SpeakerKind, SK_DOLBY);
    EXPECT_EQ(pW->MeterAt(0).SpeakerKind, SK_CENTRE);
    MeterData_s Data;
    // Levels are in hundredths of a dB and fall by 5 dB per channel: the average is -1000 for i =
    // 0 and -5500 for i = 9, with the peaks 4 dB higher.
    for (int i = 0; i < 16; ++i) {
        Data.Average[i] = int16_t(-1000 - 500 * i);
        Data.Peak[i] = int16_t(-600 - 500 * i);
    }
    Data.PhaseWord = 0;
    pPage->sltPullMeterData(&Data);
    const QImage Image = Panel(pPage.get());
    // The first meter reads -10 dB: lit up into the red range, the tenth at -55 dB only in green.
    const CompositeMeter& First = pW->MeterAt(0);
    const int x = First.x + First.width / 2;
    EXPECT_TRUE(Near(Image.pixelColor(x, Bottom - 2), PanelColor("Green")));
    EXPECT_TRUE(Near(Image.pixelColor(x, Bottom - BarHeight * 5 / 6 - 2), PanelColor("Red")));
    const CompositeMeter& Tenth = pW->MeterAt(9);
    EXPECT_FALSE(
        Near(Image.pixelColor(Tenth.x + Tenth.width / 2, Bottom - BarHeight / 2), PanelColor("Green")));
    Shot(pPage.get(), "dolby-meter");
}

// Twelve slots are announced, but the clusters cover meters 1 to 8. In the 16 flags sent, 7 and 8
// are muted by recall and 9 to 16 because no cluster holds them.
TEST_F(DolbyPage, DecoderLayoutOfTwelveShowsTenAndTheMutesGoOut) {
    std::vector<DisplaySlotConfig_t> Table = Layout({{"5.1", 1, 6, false}, {"Stereo", 7, 2, true}});
    pPage->sltSetChanConfig(12, Table.data());
    EXPECT_EQ(pPage->Meters()->NumMeters(), 8);
    QJsonObject Mute;
    ASSERT_TRUE(Next("PeerMute", &Mute));
    EXPECT_EQ(MuteArray(Mute), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Mute.value("StartIndex").toInt(), 0);
    EXPECT_EQ(Mute.value("EndIndex").toInt(), 10);  // the slot count, at most 10
}

TEST_F(DolbyPage, HeldTouchSolosOnceAndItsReleaseIsNoTap) {
    std::vector<DisplaySlotConfig_t> Table = Layout({{"A", 1, 2, false}, {"B", 3, 2, false}});
    pPage->sltSetChanConfig(4, Table.data());
    QJsonObject Mute;
    // The new layout publishes its own mutes. They must be taken off the queue first, or the next
    // read would return them instead of the solo's.
    ASSERT_TRUE(Next("PeerMute", &Mute));
    const QPoint Point = Centre(*pPage->Meters(), 1);
    Press(QEvent::MouseButtonPress, Point);
    // Calling the slot directly spares the test the real waiting time.
    pPage->sltEventHeldMouse();  // the hold timer's time-out
    ASSERT_TRUE(Next("PeerMute", &Mute));
    const std::vector<int> Held = MuteArray(Mute);
    EXPECT_EQ(std::vector<int>(Held.begin(), Held.begin() + 4), (std::vector<int>{1, 1, 0, 0}));
    // Had the release counted as a tap on the soloed cluster, it would have ended the solo and
    // published again; hence the check for 300 ms of silence.
    Press(QEvent::MouseButtonRelease, Point);
    EXPECT_TRUE(pPage->Meters()->IsClusterSoloOn());
    EXPECT_FALSE(Next("PeerMute", &Mute, 300));
}

// The same kind of layout, with a cluster muted on recall, does publish from a visible page, so
// the silence here comes from hiding it.
TEST_F(DolbyPage, HiddenPagePublishesNoMutes) {
    pPage->hide();
    std::vector<DisplaySlotConfig_t> Table = Layout({{"A", 1, 2, true}});
    pPage->sltSetChanConfig(2, Table.data());
    QJsonObject Mute;
    EXPECT_FALSE(Next("PeerMute", &Mute, 300));
}

// Runs through the life of the count: 3 appears in red, the timer's slot turns it to sand, and 0
// hides label and number.
TEST_F(DolbyPage, CrcCountShowsRedThenSandAndZeroHides) {
    pPage->sltSetCrcError(3);
    EXPECT_TRUE(pPage->CrcLabel()->isVisible());
    EXPECT_TRUE(pPage->CrcReset()->isVisible());
    EXPECT_EQ(pPage->CrcCount()->text(), QStringLiteral("3"));
    EXPECT_EQ(pPage->CrcCount()->styleSheet(), cButtonStyle::Get(QStringLiteral("RedWhite")));
    pPage->sltSetCrcErrorChange();  // the colour timer's time-out
    EXPECT_EQ(pPage->CrcCount()->styleSheet(), cButtonStyle::Get(QStringLiteral("SandYellow")));
    Shot(pPage.get(), "dolby-meter-crc");
    pPage->sltSetCrcError(0);
    EXPECT_FALSE(pPage->CrcLabel()->isVisible());
    EXPECT_FALSE(pPage->CrcCount()->isVisible());
}

// The page hides the count and sets it to 0 by itself, without an answer from the decoder. The
// whole object is compared, so an additional member in the message would fail the test.
TEST_F(DolbyPage, ResetButtonHidesTheCountAndAsksTheDecoder) {
    pPage->sltSetCrcError(5);
    FpTest::Tap(pPage->CrcReset());
    QJsonObject Control;
    ASSERT_TRUE(Next("DolbyFpControl", &Control));
    EXPECT_EQ(Control, QJsonObject({{"CrcReset", true}}));
    EXPECT_FALSE(pPage->CrcLabel()->isVisible());
    EXPECT_EQ(pPage->CrcCount()->text(), QStringLiteral("0"));
}

TEST_F(DolbyPage, PinkFramesMutedClustersBlueFramesTheSolo) {
    std::vector<DisplaySlotConfig_t> Table = Layout({{"A", 1, 2, true}, {"B", 3, 2, false}});
    pPage->sltSetChanConfig(4, Table.data());
    const cDolbyMeter* pW = pPage->Meters();
    QImage Image = Panel(pPage.get());
    const ChannelCluster& A = pW->Cluster(0);
    const ChannelCluster& B = pW->Cluster(1);
    // Samples the frame line at the middle of the cluster's top edge. The image must be taken anew
    // after each change, since it is a snapshot.
    EXPECT_TRUE(Near(Image.pixelColor((A.XStart + A.XEnd) / 2, A.Top), PanelColor("Pink")));
    EXPECT_FALSE(Near(Image.pixelColor((B.XStart + B.XEnd) / 2, B.Top), PanelColor("Pink")));
    pPage->Meters()->ProcessMeterTouch(Centre(*pW, 1), TOUCH_HOLD);
    Image = Panel(pPage.get());
    EXPECT_TRUE(Near(Image.pixelColor((B.XStart + B.XEnd) / 2, B.Top), PanelColor("Blue")));
    // The solo mutes A as well, yet its frame is no longer pink: during a solo the blue frame
    // alone marks the state.
    EXPECT_FALSE(Near(Image.pixelColor((A.XStart + A.XEnd) / 2, A.Top), PanelColor("Pink")));
}

#ifndef PANELMETER_B
// Five entries fit without a scroll bar and the sixth brings it up. QHash has no fixed order, so
// the rows must be ordered by the page: "Dialnorm" comes before the "Item" names although it was
// inserted last.
TEST_F(DolbyPage, MetadataListScrollsFromSixRowsInAStableOrder) {
    QHash<QString, QString> Meta;
    for (int i = 0; i < 5; ++i)
        Meta.insert(QStringLiteral("Item %1").arg(i), QStringLiteral("Value %1").arg(i));
    pPage->sltSetDolbyMetaData(&Meta);
    EXPECT_FALSE(pPage->ListScrollBar()->isVisible());
    Meta.insert(QStringLiteral("Dialnorm"), QStringLiteral("-27 dB"));
    pPage->sltSetDolbyMetaData(&Meta);
    EXPECT_TRUE(pPage->ListScrollBar()->isVisible());
    EXPECT_EQ(pPage->ListScrollBar()->value(), 2);
    const cDolbyMessageDataModel* pModel = pPage->Model();
    ASSERT_EQ(pModel->rowCount(), 6);
    QStringList First;
    for (int r = 0; r < 6; ++r) First << pModel->data(pModel->index(r)).toString();
    EXPECT_EQ(First.at(0), QStringLiteral("Dialnorm\n-27 dB"));
    // Setting the same data again must neither add rows at the front nor shuffle them.
    pPage->sltSetDolbyMetaData(&Meta);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(pModel->data(pModel->index(r)).toString(), First.at(r));
    Shot(pPage.get(), "dolby-meter-metadata");
}
#endif

// Six placeholder rows stand in until data comes. Nine entries then give nine rows, not fifteen,
// so the placeholders are replaced; a row shows name and value on two lines.
TEST(DolbyMetaDataPage, PlaceholdersUntilTheFirstMetadata) {
    cPageDolbyMetaData Page;
    Page.show();
    ASSERT_EQ(Page.Model()->rowCount(), 6);
    QHash<QString, QString> Meta;
    for (int i = 0; i < 9; ++i)
        Meta.insert(QStringLiteral("Field %1").arg(i), QStringLiteral("Value %1").arg(i));
    Page.sltSetDolbyMetaData(&Meta);
    EXPECT_EQ(Page.Model()->rowCount(), 9);
    EXPECT_EQ(Page.Model()->data(Page.Model()->index(0)).toString(), QStringLiteral("Field 0\nValue 0"));
    EXPECT_TRUE(Page.ListScrollBar()->isVisible());
    Shot(&Page, "dolby-metadata");
}
