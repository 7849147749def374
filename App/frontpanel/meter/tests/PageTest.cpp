// The audio meter page fed over real ZeroMQ, as on the unit: meter data,
// encoder, relayed presets and peer actions in; its own messages out.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FpTestBench.h"
#include "JsonParseMenuInfo.h"
#include "JsonParseMeterData.h"
#include "JsonParsePeerBase.h"
#include "JsonParseRotaryEncoder.h"
#include "MeterTestUtil.h"
#include "PageAudioMeter.h"
#include "ZmqQtPublisher.h"
#include "videometer.h"

using namespace MeterTest;

namespace {
// Topics the subscriber on the page's own port takes. NextMessage reads whichever of them comes
// next, so an unexpected message with one of these topics makes a test fail instead of passing
// unseen.
const QList<QByteArray> PeerTopics = {
    "PeerMute",   "SoloCluster",          "SoloChannel",         "PeerPageModule",
    "PeerDBPair", "FpSetLoudPeerCluster", "EventLoudnessCluster"};

// Runs the page between four test publishers that stand for its sources and one subscriber on its
// own output port. Members are destroyed in reverse order, so the subscriber goes first, the
// listeners before the page they signal, and the test publishers last.
struct PageFixture : ::testing::Test {
    FpTest::PeerPublisher MainBoardMeters;   // "MeterData"
    FpTest::PeerPublisher MainBoardEncoder;  // "EncoderState"
    FpTest::PeerPublisher MainBoardMenu;     // relayed messages
    FpTest::PeerPublisher OtherBoard;        // the peer's port 5591
    std::unique_ptr<cPageAudioMeter> pPage;
    cJsonParseMeterData MeterListener;
    cJsonParseRotaryEncoder EncoderListener;
    cJsonParseMenuInfo MenuListener;
    cJsonParsePeerBase PeerListener;
    cZmqQtPublisher Publisher;
    QByteArray PublisherEndpoint;
    std::unique_ptr<FpTest::PeerSubscriber> pOwnPort;

    void SetUp() override {
        pPage = std::make_unique<cPageAudioMeter>();
        // The page must be visible: a hidden one publishes no mutes, and Recall waits for them.
        pPage->show();
        const QByteArray Port = QByteArray::number(FpTest::FreeTcpPort());
        Publisher.InitSocket("127.0.0.1", Port.constData());
        PublisherEndpoint = "tcp://127.0.0.1:" + Port;
        pPage->InitClusterChannelPublisher(&Publisher);

        MeterListener.SetupAndRun("127.0.0.1", MainBoardMeters.PortText().constData());
        EncoderListener.SetupAndRun("127.0.0.1", MainBoardEncoder.PortText().constData());
        MenuListener.SetupAndRun("127.0.0.1", MainBoardMenu.PortText().constData());
        PeerListener.SetupAndRun("127.0.0.1", OtherBoard.PortText().constData());
        QObject::connect(&MeterListener, &cJsonParseMeterData::sigNewMeterData, pPage.get(),
                         &cPageAudioMeter::sltPullMeterData);
        QObject::connect(&EncoderListener, &cJsonParseRotaryEncoder::sigRotaryEncoderEvent, pPage.get(),
                         &cPageAudioMeter::sltRotaryEncoderEvent);
        QObject::connect(&MenuListener, &cJsonParseMenuInfo::sigNewChanConfig, pPage.get(),
                         &cPageAudioMeter::sltSetChanConfig);
        QObject::connect(&MenuListener, &cJsonParseMenuInfo::sigWebRecalledPreset, pPage.get(),
                         &cPageAudioMeter::sltPresetRecalled);
        QObject::connect(&MenuListener, &cJsonParseMenuInfo::sigSetLoudnessClusterBar, pPage.get(),
                         &cPageAudioMeter::sltUpdateLoudnessCluster);
        QObject::connect(&PeerListener, &cJsonParsePeerBase::sigUpdateClusterSolo, pPage.get(),
                         &cPageAudioMeter::sltUpdateSoloCluster);
        // A ZeroMQ publisher drops messages that nobody has subscribed to yet. Each wait covers a
        // topic on one of the four links; without it the first message of a test could be lost.
        ASSERT_TRUE(MainBoardMeters.WaitForSubscription("MeterData"));
        ASSERT_TRUE(MainBoardEncoder.WaitForSubscription("EncoderState"));
        ASSERT_TRUE(MainBoardMenu.WaitForSubscription("WebHwConfigFromMenu"));
        ASSERT_TRUE(OtherBoard.WaitForSubscription("SoloCluster"));
        pOwnPort = std::make_unique<FpTest::PeerSubscriber>(PublisherEndpoint,
                                                            PeerTopics + QList<QByteArray>{"Probe"});
        ASSERT_TRUE(pOwnPort->SyncWith(&Publisher));
    }

    void Recall(const std::vector<ClusterDef>& Clusters, unsigned PhasePairs = 0) {
        QSignalSpy Layout(&MenuListener, &cJsonParseMenuInfo::sigNewChanConfig);
        MainBoardMenu.Send("WebHwConfigFromMenu", PresetText(Clusters, PhasePairs));
        ASSERT_TRUE(FpTest::PumpUntil([&] { return Layout.count() > 0; }));
        // Taking this message off the port lets the next one a test reads come from its own
        // action. A failed ASSERT here ends only Recall, not the calling test.
        QJsonObject Mute;
        ASSERT_TRUE(NextMessage("PeerMute", &Mute));  // every layout publishes its mutes
    }

    void SendLevels(const int16_t Peak[16], const int16_t Average[16], uint32_t Phase) {
        // Frames of a wrong size raise no signal, so the wait below would fail for them. The test
        // of such frames sends them directly instead.
        QSignalSpy Data(&MeterListener, &cJsonParseMeterData::sigNewMeterData);
        MainBoardMeters.SendFrames(MeterFrames(Peak, Average, Phase));
        ASSERT_TRUE(FpTest::PumpUntil([&] { return Data.count() > 0; }));
    }

    // The next message of the board's own port, which must have this topic.
    bool NextMessage(const QByteArray& Topic, QJsonObject* pObject) {
        QList<QByteArray> Frames;
        // A message is a topic frame and a JSON frame. Nothing received, or a lone frame, fails
        // without touching the object.
        if (!pOwnPort->Receive(&Frames) || Frames.size() < 2) return false;
        EXPECT_EQ(Frames.at(0), Topic);
        *pObject = QJsonDocument::fromJson(Frames.at(1)).object();
        // No message is skipped: one with another topic is used up and fails the call, so tests
        // fix the order of publishing as well as the content.
        return Frames.at(0) == Topic;
    }

    // Counts along the middle of the meter's bar (which stands inset in its column).
    int CountInColumn(const QImage& Image, int MeterNumber, const QColor& Color, int From, int To) const {
        const CompositeMeter& M = pPage->Meters()->MeterByNumber(MeterNumber);
        // The middle between BarInset and width, not the middle of the column. With an inset of 4
        // and a width of 30 the offset is 17, halfway along 4 to 30.
        const int x = M.x + (MeterGeom::BarInset + M.width) / 2;
        int n = 0;
        // Both ends count, so From equal to To probes a single pixel and gives 0 or 1, as the
        // strip checks use it.
        for (int y = From; y <= To; ++y) n += Near(Image.pixelColor(x, y), Color) ? 1 : 0;
        return n;
    }
    // sendEvent runs the page's handlers before it returns, so the tap is complete when Tap ends.
    // The release carries NoButton as its state because Qt reports the buttons still held after
    // the event.
    void Tap(const QPoint& Point) {
        QMouseEvent Press(QEvent::MouseButtonPress, Point, pPage->mapToGlobal(Point), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent Release(QEvent::MouseButtonRelease, Point, pPage->mapToGlobal(Point), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pPage.get(), &Press);
        QCoreApplication::sendEvent(pPage.get(), &Release);
    }
    // Cluster counts from 0 here, while ClusterId in the messages counts from 1.
    QPoint ClusterCentre(int Cluster) const {
        const ChannelCluster& C = pPage->Meters()->Cluster(Cluster);
        return QPoint((C.XStart + C.XEnd) / 2, (C.Top + C.Bottom) / 2);
    }
    // A missing MuteArray gives an empty list. Entries must be JSON numbers, since toInt turns
    // true into 0.
    static std::vector<int> MuteArray(const QJsonObject& Object) {
        std::vector<int> Mutes;
        for (const QJsonValue& V : Object.value("MuteArray").toArray()) Mutes.push_back(V.toInt());
        return Mutes;
    }
};

// Readings are in hundredths of a dB, so this is -99 dB on every channel. Tests that change a
// reading copy the array first, as it is shared.
int16_t Quiet[16] = {-9900, -9900, -9900, -9900, -9900, -9900, -9900, -9900,
                     -9900, -9900, -9900, -9900, -9900, -9900, -9900, -9900};
}  // namespace

TEST_F(PageFixture, BarsPeakMarkersAndPhaseStandWhereTheReadingsPutThem) {
    Recall(Stereo(), 0x1);  // one pair with its phase strip
    int16_t Peak[16], Average[16];
    std::copy(Quiet, Quiet + 16, Peak);
    std::copy(Quiet, Quiet + 16, Average);
    Average[0] = -500;               // meter 1 near full scale: all ranges up to red
    Peak[1] = -50;                   // meter 2: empty bar, peak just below full scale
    SendLevels(Peak, Average, 0x1);  // the pair out of phase
    QImage Image = Panel(pPage.get());
    const int Top = Bottom - BarHeight;
    // Green reaches up to -30 dB, four sixths of the bar, so at -5 dB the lower half is green.
    // Asking for only a third leaves some slack.
    EXPECT_GT(CountInColumn(Image, 1, PanelColor("Green"), Bottom - BarHeight / 2, Bottom - 1),
              BarHeight / 3);
    EXPECT_GT(CountInColumn(Image, 1, PanelColor("Red"), Top, Bottom - 1), 4);
    EXPECT_EQ(CountInColumn(Image, 2, PanelColor("Green"), Top, Bottom - 1), 0);
    EXPECT_GE(CountInColumn(Image, 2, PanelColor("Red"), Top, Top + 16), BarHeight / 40);
    const int Strip = Bottom + MeterGeom::PhaseStripDy + 4;
    EXPECT_EQ(CountInColumn(Image, 1, PanelColor("Red"), Strip, Strip), 1);

    // One quiet message must clear the peak marker at once and turn the strip back, as a set phase
    // bit means out of phase and a cleared one in phase.
    SendLevels(Quiet, Quiet, 0x0);
    Image = Panel(pPage.get());
    EXPECT_EQ(CountInColumn(Image, 2, PanelColor("Red"), Top, Bottom - 1), 0);
    EXPECT_EQ(CountInColumn(Image, 1, PanelColor("DarkOliveGreen"), Strip, Strip), 1);
}

TEST_F(PageFixture, WrongSizeMeterFramesAreDropped) {
    Recall(Stereo());
    int16_t Average[16];
    std::copy(Quiet, Quiet + 16, Average);
    Average[0] = -1000;
    QList<QByteArray> Bad = MeterFrames(Quiet, Average, 0);
    // Frame 0 is the topic, 1 the peaks, 2 the averages and 3 the phase word.
    Bad[2].chop(2);  // 30-byte average frame
    QList<QByteArray> Short = MeterFrames(Quiet, Average, 0);
    Short[3] = "\x01";
    QSignalSpy Data(&MeterListener, &cJsonParseMeterData::sigNewMeterData);
    MainBoardMeters.SendFrames(Bad);
    MainBoardMeters.SendFrames(Short);
    // The good message carries its own value. Messages on one link arrive in order, so a bad one
    // let through would come first and show as -1000 or as a second signal.
    Average[0] = -2000;
    MainBoardMeters.SendFrames(MeterFrames(Quiet, Average, 0));
    ASSERT_TRUE(FpTest::PumpUntil([&] { return Data.count() > 0; }));
    EXPECT_EQ(Data.count(), 1);
    EXPECT_EQ(MeterListener.Data().Average[0], -2000);
    EXPECT_EQ(pPage->Meters()->MeterByNumber(1).Bar.Level, -20.0f);
}

TEST_F(PageFixture, LoudnessBarStandsOverItsClusterThroughLaterLayouts) {
    Recall(FivePointOnePlusStereo());
    MainBoardMenu.Send("LoudnessCluster", R"({"ClusterId": 2})");
    ASSERT_TRUE(FpTest::PumpUntil([&] { return pPage->Meters()->LoudnessClusterIndex() == 1; }));
    // The bar over each cluster's middle, and whether it must be there: the
    // cluster with id 2 carries it whatever layout comes next.
    const struct {
        const char* pWhat;
        std::vector<ClusterDef> Clusters;
        std::vector<bool> Marked;
    } Steps[] = {
        {"the chosen layout", {}, {false, true}},
        {"the same layout again", FivePointOnePlusStereo(), {false, true}},
        {"id 2 further right",
         {{"Mono", 1, 1, false}, {"Quad", 2, 4, false}, {"Stereo", 6, 2, false}},
         {false, true, false}},
        {"no id 2", Stereo(), {false}},
    };
    // The mark follows the id, not the meters: id 2 first covers meters 7 and 8, then 2 to 5. With
    // one cluster left the mark must vanish and not fall back to that cluster.
    for (const auto& Step : Steps) {
        if (!Step.Clusters.empty()) Recall(Step.Clusters);
        const QImage Image = Panel(pPage.get());
        ASSERT_EQ(pPage->Meters()->NumClusters(), int(Step.Marked.size())) << Step.pWhat;
        for (int c = 0; c < int(Step.Marked.size()); ++c) {
            const ChannelCluster& C = pPage->Meters()->Cluster(c);
#ifdef PANELMETER_B
            const int Line = C.Top - 33;
#else
            const int Line = C.Top - 43;
#endif
            // Comparing the two truth values checks that the bar is there and equally that it is
            // absent elsewhere.
            EXPECT_EQ(Near(Image.pixelColor((C.XStart + C.XEnd) / 2, Line), PanelColor("TanOrange")),
                      Step.Marked[c])
                << Step.pWhat << ", cluster " << c;
        }
    }
}

TEST_F(PageFixture, TapAndHoldPublishMutesAndClusterSolo) {
    Recall({{"A", 1, 2, false}, {"B", 3, 2, false}});
    Tap(ClusterCentre(0));  // mute cluster A
    QJsonObject Solo, Mute;
    // A tap publishes the solo state first and then the mutes; the hold further down does it the
    // other way round. NextMessage makes the test insist on that order.
    ASSERT_TRUE(NextMessage("SoloCluster", &Solo));
    EXPECT_EQ(Solo.value("ClusterId").toInt(), 1);
    EXPECT_FALSE(Solo.value("ClusterSolo").toBool());
    ASSERT_TRUE(NextMessage("PeerMute", &Mute));
    // A's meters 1 and 2 are muted, B's 3 and 4 heard, and 5 to 16 are muted because the layout
    // leaves them unused.
    EXPECT_EQ(MuteArray(Mute), (std::vector<int>{1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Mute.value("StartIndex").toInt(), 0);
    EXPECT_EQ(Mute.value("EndIndex").toInt(), 16);
    // Pink frame around the muted cluster.
    const ChannelCluster& A = pPage->Meters()->Cluster(0);
    EXPECT_TRUE(Near(Panel(pPage.get()).pixelColor(A.XStart, (A.Top + A.Bottom) / 2), PanelColor("Pink")));

    // Hold on cluster B: it alone is heard.
    const QPoint B = ClusterCentre(1);
    QMouseEvent Press(QEvent::MouseButtonPress, B, pPage->mapToGlobal(B), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(pPage.get(), &Press);
    // No release has been sent, so the press still stands. Calling the slot directly saves waiting
    // for the timer.
    pPage->sltEventHeldMouse();  // the hold time-out
    ASSERT_TRUE(NextMessage("PeerMute", &Mute));
    // The array equals the one after the tap, since A was already muted. Only the solo message
    // below tells the two states apart.
    EXPECT_EQ(MuteArray(Mute), (std::vector<int>{1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    ASSERT_TRUE(NextMessage("SoloCluster", &Solo));
    EXPECT_EQ(Solo.value("ClusterId").toInt(), 2);
    EXPECT_TRUE(Solo.value("ClusterSolo").toBool());
    const ChannelCluster& BC = pPage->Meters()->Cluster(1);
    EXPECT_TRUE(Near(Panel(pPage.get()).pixelColor(BC.XStart, (BC.Top + BC.Bottom) / 2),
                     PanelColor(MeterGeom::ScreenWidth == 480 ? "Blue" : "Orange")));
}

TEST_F(PageFixture, EncoderPressSolosTheFocusedChannel) {
    Recall(FivePointOnePlusStereo());
    // Two steps move the focus to meter 3. The wait matters because the press acts on whichever
    // meter has the focus when it arrives.
    MainBoardEncoder.Send(
        "EncoderState",
        R"({"CountAbsolute":"2","CountChange":"2","SwitchAbsolute":"SwitchReleased","SwitchChange":"SwitchNoAction"})");
    ASSERT_TRUE(FpTest::PumpUntil([&] { return pPage->Meters()->FocusedMeterNumber() == 3; }));
    MainBoardEncoder.Send(
        "EncoderState",
        R"({"CountAbsolute":"2","CountChange":"0","SwitchAbsolute":"SwitchPressed","SwitchChange":"SwitchPressed"})");
    QJsonObject Solo, Mute;
    ASSERT_TRUE(NextMessage("SoloChannel", &Solo));
    EXPECT_TRUE(Solo.value("ChannelSolo").toBool());
    EXPECT_EQ(Solo.value("ChannelId").toInt(), 4);  // third meter, fifth column
    ASSERT_TRUE(NextMessage("PeerMute", &Mute));
    std::vector<int> Expected(16, 1);
    Expected[2] = 0;
    EXPECT_EQ(MuteArray(Mute), Expected);
}

TEST_F(PageFixture, TheOtherBoardsClusterSoloIsApplied) {
    Recall({{"A", 1, 2, false}, {"B", 3, 2, false}});
    OtherBoard.Send("SoloCluster", R"({"ClusterId": 1, "ClusterSolo": true})");
    QJsonObject Mute;
    // The first answer must be the mutes. A page that passed the solo on to its peer before them
    // would fail here.
    ASSERT_TRUE(NextMessage("PeerMute", &Mute));
    EXPECT_EQ(MuteArray(Mute), (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(pPage->Meters()->IsClusterSoloOn());
}

TEST_F(PageFixture, AHiddenPageDoesNotOverwriteTheMutes) {
    pPage->hide();
    // Recall cannot be used, as it waits for the mutes that a hidden page must not send.
    QSignalSpy Layout(&MenuListener, &cJsonParseMenuInfo::sigNewChanConfig);
    MainBoardMenu.Send("WebHwConfigFromMenu", PresetText(Stereo()));
    ASSERT_TRUE(FpTest::PumpUntil([&] { return Layout.count() > 0; }));
    // Probe goes through the same publisher, so anything the page had sent would arrive before it
    // and fail the topic check. This shows silence without waiting for a time-out.
    Publisher.sltZmqPublish("Probe", "{}");
    QJsonObject Object;
    EXPECT_TRUE(NextMessage("Probe", &Object));  // nothing was published before it
    pPage->show();                               // back in charge: its mutes go out
    ASSERT_TRUE(NextMessage("PeerMute", &Object));
    // Meter 1 belongs to the stereo cluster recalled while the page was hidden, so that layout was
    // taken in even though nothing was published.
    EXPECT_EQ(MuteArray(Object)[0], 0);
}

TEST_F(PageFixture, PresetNameIsShown) {
    Recall(Stereo());
    EXPECT_EQ(pPage->SourceLabel()->text(), QStringLiteral("Test Preset"));
}

// The menu program forwards the web server's cluster array as it is: no
// layout, an empty recall and the audio meter page.
TEST_F(PageFixture, AForwardedClusterArrayKeepsTheLayoutAndRecallsNoName) {
    Recall(Stereo());
    QObject Context;  // ends the counting with the test
    int Layouts = 0, Recalls = 0;
    std::vector<int> Pages;
    QObject::connect(&MenuListener, &cJsonParseMenuInfo::sigNewChanConfig, &Context, [&] { ++Layouts; });
    QObject::connect(&MenuListener, &cJsonParseMenuInfo::sigWebRecalledPreset, &Context, [&] { ++Recalls; });
    QObject::connect(&MenuListener, &cJsonParseMenuInfo::sigExitToPage, &Context,
                     [&](PageIndex_e Page) { Pages.push_back(Page); });
#ifdef PANELMETER_B
    std::vector<bool> Solo;
    QObject::connect(&MenuListener, &cJsonParseMenuInfo::sigSoloAudio, &Context,
                     [&](bool On) { Solo.push_back(On); });
#endif
    testing::internal::CaptureStdout();
    MainBoardMenu.Send("WebHwConfigFromMenu", R"([{"Cluster": 1}])");
    // The result is kept and tested only after the capture has ended. An ASSERT here would leave
    // the function with stdout still captured.
    const bool Taken = FpTest::PumpUntil([&] { return !Pages.empty(); });
    fflush(stdout);
    const std::string Out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(Taken);
    EXPECT_EQ(Layouts, 0);
    EXPECT_EQ(Recalls, 1);
    EXPECT_EQ(Pages, std::vector<int>{PI_AUDIO_METER});
    // The one recall carries an empty name, which clears the label the earlier preset had set.
    EXPECT_EQ(pPage->SourceLabel()->text(), QString());
    EXPECT_NE(Out.find("ZQT ERROR : Preset json string did not contain a valid Meter set.\n"),
              std::string::npos)
        << Out;
    EXPECT_NE(
        Out.find(
            "BRX_ERROR : Source Select not found in Parse Web Recall. Will set the default as preset.\n"),
        std::string::npos)
        << Out;
#ifdef PANELMETER_B
    EXPECT_EQ(Solo, std::vector<bool>{false});
#endif
    // The layout of the preset before stays: its mutes are not sent again.
    Publisher.sltZmqPublish("Probe", "{}");
    QJsonObject Object;
    EXPECT_TRUE(NextMessage("Probe", &Object));
}

// Pictures of the page as the panel shows it, for people to look at; each
// picture shows the preset, the readings, the phase strips and the names.
TEST_F(PageFixture, ScreenshotsShowTheLayoutAndTheReadings) {
    const char* const OutOfPhase = "Red";
    const char* const InPhase = "DarkOliveGreen";
    const struct {
        const char* pName;
        std::vector<ClusterDef> Clusters;
        // Bit n gives strips to meters 2n + 1 and 2n + 2.
        unsigned Phase;
        std::map<int, const char*> Strips;  // meter number -> strip colour; others have none
    } Layouts[] = {
        {"stereo", Stereo(), 0x1, {{1, InPhase}, {2, InPhase}}},
        {"5.1-stereo",
         FivePointOnePlusStereo(),
         0xF,
         {{1, InPhase},
          {2, InPhase},
          {3, InPhase},
          {4, InPhase},
          {5, InPhase},
          {6, InPhase},
          {7, OutOfPhase},
          {8, OutOfPhase}}},
        {"16-mono", SixteenMono(), 0, {}},
    };
    // The colour of the scale range that holds a level (whole dB).
    auto RangeColour = [](int Db) { return PanelColor(Db > -20 ? "Red" : Db > -30 ? "Yellow" : "Green"); };
    for (const auto& L : Layouts) {
        Recall(L.Clusters, L.Phase);
        int16_t Peak[16], Average[16];
        for (int i = 0; i < 16; ++i) {
            // Averages fall by 4.5 dB a meter, from -6 to -73.5 dB, and peaks stand 4 dB above,
            // from -2 to -69.5 dB. The readings thus run through all three colours and stay below
            // full scale, where the marker would vanish.
            Average[i] = int16_t(-600 - 450 * i);
            Peak[i] = int16_t(Average[i] + 400);
        }
        SendLevels(Peak, Average, 0x8);  // readings 7 and 8 out of phase
        const QString Name = QStringLiteral("audio-meter-%1-%2x%3")
                                 .arg(QLatin1String(L.pName))
                                 .arg(MeterGeom::ScreenWidth)
                                 .arg(MeterGeom::ScreenHeight);
        const QString Path = FpTest::Screenshot(pPage.get(), Name);
        ASSERT_FALSE(Path.isEmpty());
        // The checks read the written file back, not the widget, so a picture that was saved
        // wrongly fails too.
        const QImage Written(Path);
        ASSERT_EQ(Written.size(), QSize(MeterGeom::ScreenWidth, MeterGeom::ScreenHeight)) << L.pName;

        // The recalled preset on its pink-sand label, the loudness unit in yellow.
        const QLabel* pPreset = pPage->SourceLabel();
        EXPECT_EQ(pPreset->text(), QStringLiteral("Test Preset"));
        const QRect PresetBox = pPreset->geometry();
        EXPECT_TRUE(
            Near(Written.pixelColor(PresetBox.left() + 6, PresetBox.center().y()), PanelColor("PinkSand")))
            << L.pName;
        auto Count = [&](const QRect& Box, const QColor& Colour) {
            int n = 0;
            for (int y = Box.top(); y <= Box.bottom(); ++y) {
                for (int x = Box.left(); x <= Box.right(); ++x)
                    n += Near(Written.pixelColor(x, y), Colour) ? 1 : 0;
            }
            return n;
        };
        EXPECT_GT(Count(PresetBox, PanelColor("Black")), 20) << L.pName << ": no preset name";
        // The loudness unit in yellow where the page shows it (the smaller panel hides it on a layout).
        const QLabel* pUnit = pPage->UnitLabel();
        // Fails both ways: a visible unit without yellow, and yellow where the unit is hidden.
        EXPECT_EQ(Count(pUnit->geometry(), PanelColor("Yellow")) > 10, pUnit->isVisible()) << L.pName;

        // Every meter stands in the colours of its reading, up to its peak's range and no further.
        const videometer* pMeters = pPage->Meters();
        const int Top = Bottom - BarHeight;
        const int Strip = Bottom + MeterGeom::PhaseStripDy + 4;
        int Placed = 0;
        for (int Slot = 0; Slot < MeterGeom::MaxSlots; ++Slot) {
            const int m = pMeters->SlotMeterNumber(Slot);
            if (m == 0) continue;
            // Readings go to the meters in slot order, and empty slots use none up. The layouts
            // number their meters from 1 without gaps, so this equals m - 1.
            const int Reading = Placed++;
            // This division cuts towards zero, so -650 gives -6 where HundredthsToWholeDb gives
            // -7. With these readings both fall in the same range.
            const int PeakDb = Peak[Reading] / 100;
            const QColor Highest = RangeColour(PeakDb);
            EXPECT_GT(CountInColumn(Written, m, PanelColor("Green"), Bottom - 4, Bottom - 1), 0)
                << L.pName << " meter " << m;
            // The colour may come from the marker alone: the seventh meter averages -33 dB, in
            // green, but peaks at -29 dB, in yellow.
            EXPECT_GT(CountInColumn(Written, m, Highest, Top, Bottom - 1), 0) << L.pName << " meter " << m;
            if (PeakDb <= -30) {
                EXPECT_EQ(CountInColumn(Written, m, PanelColor("Yellow"), Top, Bottom - 1), 0) << m;
            }
            if (PeakDb <= -20) {
                EXPECT_EQ(CountInColumn(Written, m, PanelColor("Red"), Top, Bottom - 1), 0) << m;
            }
            const auto It = L.Strips.find(m);
            for (const char* pColour : {InPhase, OutOfPhase}) {
                // Compares pointers, not text. This holds because the table and the loop both use
                // InPhase and OutOfPhase; a literal written into the table could fail to match.
                const bool Expected = It != L.Strips.end() && It->second == pColour;
                EXPECT_EQ(CountInColumn(Written, m, PanelColor(pColour), Strip, Strip), Expected ? 1 : 0)
                    << L.pName << " meter " << m << " strip " << pColour;
            }
        }
        EXPECT_EQ(Placed, [&] {
            int n = 0;
            for (const ClusterDef& C : L.Clusters) n += C.Count;
            return n;
        }()) << L.pName;

        // Each cluster's name stands in orange in the column after it: thin text,
        // so its pixels are orange faded into the black ground.
        const QColor Orange = PanelColor("Orange");
        auto OrangeInk = [&](const QColor& P) {
            // Text faded by k has every channel scaled by k. k is read from red, and green and
            // blue must follow it within 20. The floor of 0.3 keeps out the black ground, which
            // would fit with a k near 0.
            const double k = double(P.red()) / Orange.red();
            return k > 0.3 && qAbs(P.green() - k * Orange.green()) < 20 &&
                   qAbs(P.blue() - k * Orange.blue()) < 20;
        };
        const int S = pMeters->SlotWidth();
        for (int c = 0; c < pMeters->NumClusters(); ++c) {
            const ChannelCluster& C = pMeters->Cluster(c);
            int Ink = 0;
            for (int y = Top; y < Bottom; ++y) {
                // With LastSlot 1 this runs over x from 2S to 3S - 1, so the last cluster needs a
                // free column after it too.
                for (int x = (C.LastSlot + 1) * S; x < (C.LastSlot + 2) * S; ++x) {
                    Ink += OrangeInk(Written.pixelColor(x, y)) ? 1 : 0;
                }
            }
            EXPECT_GT(Ink, 3) << L.pName << " cluster " << c;
        }
        EXPECT_EQ(Written.pixelColor(1, Bottom - 3), QColor(Qt::black)) << L.pName;
    }
}
