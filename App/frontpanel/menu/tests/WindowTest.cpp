// The whole window over real ZeroMQ, as on the unit: the web server, the
// daemons, the loudness calculation and two meter boards publish to it, and
// what it publishes on its three ports is read back; the page shown follows.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "FpFiles.h"
#include "FpTestBench.h"
#include "JsonParseDaemons.h"
#include "JsonParseLoudnessData.h"
#include "JsonParsePeerBase.h"
#include "JsonParseWebBase.h"
#include "LoudnessPages.h"
#include "LoudnessSettings.h"
#include "MainWindow.h"
#include "NetworkManageIp.h"
#include "PageAudioOptions.h"
#include "PageDolbyExit.h"
#include "PageMainMenu.h"
#include "PageNetwork.h"
#include "PagePresetSelect.h"
#include "PageSourceSelect.h"
#include "PageSystem.h"
#include "PeerCommHandler.h"
#include "Sim/SimBoard.h"
#include "ZmqQtPublisher.h"

namespace {
const QList<QByteArray> All = {""};

// Joins the window to both sides of its traffic. The six publishers play the senders it listens
// to, and the three subscribers read the ports it publishes on. A test sends on one side, reads
// the result with Next on the other, or waits for a page with ShowsPage.
struct WindowFixture : ::testing::Test {
    FpTest::PeerPublisher Web, Dolby, HwStatus, Loudness, Meter1, Meter2;
    std::unique_ptr<MainWindow> pWindow;
    std::unique_ptr<FpTest::PeerSubscriber> pWebPort, pMutePort, pMetersPort;
    QTemporaryDir Root;

    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        // Set before the window is made, so that paths resolved through FpFiles lead into the
        // temporary directory from the start.
        FpFiles::SetRootForTests(Root.path());
        for (const char* pDir : {"/root/qor_sysapp", "/root/qor_mb_qtmenu", "/etc/dhcp", "/etc/udev/rules.d"})
            QDir().mkpath(Root.path() + pDir);
        // Commands recorded by an earlier test would otherwise be counted by the tests on the
        // management address.
        Sim::Shell::ClearRecorded();
        pWindow = std::make_unique<MainWindow>();
        MenuEndpoints_s E;
        E.MainBoard = "127.0.0.1";
        E.WebPort = Web.PortText();
        E.DolbyPort = Dolby.PortText();
        E.HwStatusPort = HwStatus.PortText();
        E.LoudnessPort = Loudness.PortText();
        // Both boards share one address here and differ by their ports.
        E.Meter1 = E.Meter2 = "127.0.0.1";
        E.Meter1Port = Meter1.PortText();
        E.Meter2Port = Meter2.PortText();
        E.PublishAddress = "127.0.0.1";
        // This finds a free port but doesn't hold it. The window binds it in InitWith, and the
        // IsBound checks below catch a port that was taken in between.
        E.WebPubPort = QByteArray::number(FpTest::FreeTcpPort());
        E.MutePubPort = QByteArray::number(FpTest::FreeTcpPort());
        E.MetersPubPort = QByteArray::number(FpTest::FreeTcpPort());
        pWindow->InitWith(E);
        pWindow->show();
        ASSERT_TRUE(pWindow->WebPublisher()->IsBound());
        ASSERT_TRUE(pWindow->MutePublisher()->IsBound());
        ASSERT_TRUE(pWindow->MetersPublisher()->IsBound());
        // A ZeroMQ publisher drops messages nobody has subscribed to yet. Without these waits the
        // first Send of a test could vanish without a trace.
        ASSERT_TRUE(Web.WaitForSubscription("SetLoudnessConfiguration"));
        ASSERT_TRUE(Dolby.WaitForSubscription("DolbyDecodingStatus"));
        ASSERT_TRUE(HwStatus.WaitForSubscription("DolbyDetected"));
        ASSERT_TRUE(Loudness.WaitForSubscription("LoudnessCmd"));
        ASSERT_TRUE(Meter1.WaitForSubscription("FpSetLoudPeerCluster"));
        ASSERT_TRUE(Meter2.WaitForSubscription("FpSetLoudPeerCluster"));
        pWebPort = std::make_unique<FpTest::PeerSubscriber>("tcp://127.0.0.1:" + E.WebPubPort, All);
        pMutePort = std::make_unique<FpTest::PeerSubscriber>("tcp://127.0.0.1:" + E.MutePubPort, All);
        pMetersPort = std::make_unique<FpTest::PeerSubscriber>("tcp://127.0.0.1:" + E.MetersPubPort, All);
        // The same care in the other direction: the readers must be known to the window's
        // publishers before a test expects a message. The probes this needs may still be waiting
        // in the port, which is why Next skips them.
        ASSERT_TRUE(pWebPort->SyncWith(pWindow->WebPublisher()));
        ASSERT_TRUE(pMutePort->SyncWith(pWindow->MutePublisher()));
        ASSERT_TRUE(pMetersPort->SyncWith(pWindow->MetersPublisher()));
    }

    void TearDown() override {
        // The window goes first, while the peers and the temporary directory it uses still exist.
        // Then the file root is put back for the tests that follow.
        pWindow.reset();
        FpFiles::SetRootForTests(QString());
    }

    // The next message on a port, skipping the bench's probes.
    static QList<QByteArray> Next(FpTest::PeerSubscriber* pPort, int MaxWaitMs = 5000) {
        QList<QByteArray> Frames;
        // The wait applies to each receive, so a skipped probe starts it anew. When time runs out
        // the caller gets an empty list, and value(n) on that gives an empty text where an index
        // would fail.
        while (pPort->Receive(&Frames, MaxWaitMs)) {
            if (Frames.value(0) != "FpBenchSync") return Frames;
        }
        return {};
    }

    // A marker sent after a message that must publish nothing: the next
    // message on the port is the marker's relay.
    void ExpectNothingBefore(FpTest::PeerSubscriber* pPort, const QByteArray& MarkerTopic) {
        // If the earlier message had been published after all, it would come out first and its
        // topic would differ. This needs no waiting for silence. A marker from the same sender is
        // the surest, since ZeroMQ keeps the order of one publisher's messages.
        const QList<QByteArray> Frames = Next(pPort);
        ASSERT_EQ(2, Frames.size());
        EXPECT_EQ(MarkerTopic, Frames[0]);
    }

    bool ShowsPage(int Page) {
        // A message is handled some time after Send returns, so events are pumped until the page
        // changes or the wait runs out.
        return FpTest::PumpUntil([&] { return pWindow->CurrentPage() == Page; });
    }
};

// Builds a board's mute message. The array has sixteen equal entries whatever the range, so the
// receiver has to pick the entries by StartIndex and EndIndex. MutesText(8, 16, 0) gives the range
// 8 to 16 and sixteen zeros.
QByteArray MutesText(int Start, int End, int Value) {
    QByteArray Array;
    for (int i = 0; i < 16; ++i) Array += (i ? ", " : "") + QByteArray::number(Value);
    return "{\"StartIndex\": " + QByteArray::number(Start) + ", \"EndIndex\": " + QByteArray::number(End) +
           ", \"MuteArray\": [" + Array + "]}";
}

QByteArray MutesOf(const QList<QByteArray>& Frames) { return Frames.value(1); }
}  // namespace

TEST_F(WindowFixture, PresetFromTheWebReachesTheMeterBoardsUnchangedAndTheMainMenuIsShown) {
    // Leaves the main menu first, so that finding it at the end is a real change of page.
    pWindow->sltExitToPage(PI_LOUDNESS_METER);
    // The extra spaces are deliberate: a text that was parsed and written anew would lose them and
    // no longer be equal.
    const QByteArray Preset = R"({"Name":{"Group":"G","Program":"P","Preset":"Drama"},   "MeterSet":{}})";
    Web.Send("PresetConfiguration", Preset);
    const QList<QByteArray> Frames = Next(pMetersPort.get());
    EXPECT_EQ((QList<QByteArray>{"WebHwConfigFromMenu", Preset}), Frames);
    EXPECT_TRUE(ShowsPage(PI_MAIN_MENU));
}

TEST_F(WindowFixture, AClusterArrayReachesTheMeterBoardsUnchangedOnce) {
    const QByteArray Clusters = R"([{"Cluster": 1},  {"Cluster": 2}])";
    Web.Send("HwMgrConfig", Clusters);
    EXPECT_EQ((QList<QByteArray>{"WebHwConfigFromMenu", Clusters}), Next(pMetersPort.get()));
    // An empty array and anything but an array go no further.
    Web.Send("HwMgrConfig", "[]");
    Web.Send("HwMgrConfig", R"({"Cluster": 1})");
    Web.Send("ApiMuteCluster", R"({"cluster_name": "A"})");
    // Catches two things: a relay of the rejected texts, and a second copy of the cluster array
    // sent before them.
    ExpectNothingBefore(pMetersPort.get(), "ApiMuteCluster");
    EXPECT_EQ(PI_MAIN_MENU, pWindow->CurrentPage());
}

#ifndef PANELMENU_B
TEST_F(WindowFixture, SoloAudioMovesToTheAudioOptionsAndBackOnce) {
    Web.Send("PresetConfiguration", R"({"SoloAudio": true})");
    EXPECT_TRUE(ShowsPage(PI_AUDIO_OPTIONS));
    pWindow->sltExitToPage(PI_SYSTEM_INFO);
    // Solo already on: nothing moves.
    pWindow->sltSoloAudio(true);
    // Solo on a second time is no change, so an operator who has moved on isn't pulled back to the
    // audio options.
    EXPECT_EQ(PI_SYSTEM_INFO, pWindow->CurrentPage());
    // A recall while solo is on returns to the audio options.
    pWindow->sltWebRecalledPreset(nullptr);
    EXPECT_EQ(PI_AUDIO_OPTIONS, pWindow->CurrentPage());
    Web.Send("PresetConfiguration", R"({"SoloAudio": false})");
    EXPECT_TRUE(ShowsPage(PI_MAIN_MENU));
}

TEST_F(WindowFixture, ARecallAfterAPanelSelectionStaysOnTheSourcePageOnce) {
    pWindow->sltExitToPage(PI_SOURCE_SELECT);
    // Marks the next recall as the answer to a choice made on the panel itself.
    pWindow->sltSourcePresetSelectedFromFP(true);
    // The first recall uses up that mark and stays on the source page. The second finds no mark
    // and is treated as coming from the web, which leads to the main menu.
    pWindow->sltWebRecalledPreset(nullptr);
    EXPECT_EQ(PI_SOURCE_SELECT, pWindow->CurrentPage());
    pWindow->sltWebRecalledPreset(nullptr);
    EXPECT_EQ(PI_MAIN_MENU, pWindow->CurrentPage());
}
#endif

TEST_F(WindowFixture, PageIndexesOutOfRangeShowTheMainMenuOrNothing) {
    // A page other than the main menu, so that staying put and falling back can be told apart.
    pWindow->sltExitToPage(PI_NETWORK);
    EXPECT_EQ(PI_NETWORK, pWindow->CurrentPage());
    // A negative index is ignored and the page stays. One past the last page, tested next, falls
    // back to the main menu and is reported.
    pWindow->sltExitToPage(PageIndex_e(-1));
    EXPECT_EQ(PI_NETWORK, pWindow->CurrentPage());
    ::testing::internal::CaptureStdout();
    pWindow->sltExitToPage(PageIndex_e(PI_PAGE_COUNT));
    // Ends the capture before the checks, so that their own messages reach the console.
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(PI_MAIN_MENU, pWindow->CurrentPage());
    EXPECT_NE(std::string::npos, Out.find("BRX_ERROR : sltExitToPage got an invalid page index: " +
                                          std::to_string(PI_PAGE_COUNT)));
}

TEST_F(WindowFixture, MeterBoardMutesAreMergedAndSentAsSixteen) {
    // The end of the range is exclusive: entries 8 to 15 become 0. Entries 0 to 7 still read 1,
    // which is the state before a board has reported.
    Meter2.Send("PeerMute", MutesText(8, 16, 0));
    QByteArray Mutes = MutesOf(Next(pMutePort.get()));
    EXPECT_EQ(R"({"QORmute_status": [1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0]})", Mutes);
    // The range 0 to 0 holds no entry, so nothing changes, but the current sixteen are still sent.
    Meter1.Send("PeerMute", MutesText(0, 0, 0));
    EXPECT_EQ(Mutes, MutesOf(Next(pMutePort.get())));
    // The range runs past the array and is cut at sixteen: entries 4 to 15 become 1, and 0 to 3
    // were 1 already. The text sent keeps its length.
    Meter1.Send("PeerMute", MutesText(4, 40, 1));
    EXPECT_EQ(R"({"QORmute_status": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]})",
              MutesOf(Next(pMutePort.get())));
}

TEST_F(WindowFixture, ServiceStopSendsTheMeterBoardsToTheirStopPage) {
    // A "HwMgrFPGA" that is no text stops nothing.
    Web.Send("ServiceStop", R"([{"HwMgrFPGA": 1}])");
    // Goes the same way as the stop before it, so its relay proves that the stop was handled and
    // sent nothing.
    Web.Send("ApiSoloChannel", R"({"channel_number": 1})");
    ExpectNothingBefore(pMetersPort.get(), "ApiSoloChannel");
    EXPECT_EQ(PI_MAIN_MENU, pWindow->CurrentPage());
    // Two elements with the key: one stop.
    Web.Send("ServiceStop", R"([{"HwMgrFPGA": "update"}, {"Other": ""}, {"HwMgrFPGA": ""}])");
    EXPECT_EQ((QList<QByteArray>{"Page", R"({"PageId": 4})"}), Next(pMetersPort.get()));
    EXPECT_TRUE(ShowsPage(PI_SYSTEM_UPDATE));
    // The same key in a plain object, not in an array, causes no stop. The marker after it would
    // also reveal a second page message from the array with two keys.
    Web.Send("ServiceStop", R"({"HwMgrFPGA": ""})");
    Web.Send("ApiSoloChannel", R"({"channel_number": 2})");
    ExpectNothingBefore(pMetersPort.get(), "ApiSoloChannel");
}

TEST_F(WindowFixture, ToneFromAMeterBoardGoesToTheWebServerAndIsSavedOnce) {
    // AlwaysOn and SpeakerMute are set to values the expected text doesn't have, so a relay that
    // took over more than display 2 allows would show.
    Meter1.Send("PeerTone", R"({"Display": 2, "TrebleDb": 3, "BassDb": -2, "DelayMs": 12, "AlwaysOn": true,
        "SpeakerMute": "Never"})");
    QList<QByteArray> Frames = Next(pWebPort.get());
    ASSERT_EQ(2, Frames.size());
    EXPECT_EQ("Speakers", Frames[0]);
    // Display 2 takes treble, bass and delay; the rest stays as it was.
    EXPECT_EQ(
        R"({"TrebleDb": 3, "BassDb": -2, "DelayMs": 12, "LowCutOn": false, "AlwaysOn": false, "Save": false, "SpeakerMute": "Mute with Headphone Insertion"})",
        Frames[1]);
    // Sends the tone kept from the board's message again, this time with Save set.
    pWindow->Relay()->sltSaveToneControl();
    Frames = Next(pWebPort.get());
    EXPECT_NE(-1, Frames.value(1).indexOf(R"("Save": true)"));
    // Nothing has changed since the last save, so this one sends nothing. The Dolby pair sent next
    // has to be the following message on the web port.
    pWindow->Relay()->sltSaveToneControl();
    Meter1.Send("PeerDBPair", R"({"Pair": 2})");
    EXPECT_EQ((QList<QByteArray>{"DolbyZoomPair", R"({"Pair": 2})"}), Next(pWebPort.get()));
}

TEST_F(WindowFixture, ToneFromTheWebGoesToTheMeterBoardsUnlessItCameFromThePanel) {
    // Marked as coming from the panel, so sending it to the boards would be an echo. The first
    // message read below is already the one with TrebleDb 5.
    Web.Send("Speakers", R"({"TrebleDb": 1, "OriginFromFP": true, "SpeakerMute": "x"})");
    Web.Send("Speakers", R"({"TrebleDb": 5, "Display": 9, "SpeakerMute": "Always"})");
    const QList<QByteArray> Frames = Next(pMetersPort.get());
    ASSERT_EQ(2, Frames.size());
    EXPECT_EQ("Speakers", Frames[0]);
    EXPECT_NE(-1, Frames[1].indexOf(R"("TrebleDb": 5)"));
    // The tone is written anew from the known fields, so Display and the origin mark don't reach
    // the boards.
    EXPECT_EQ(-1, Frames[1].indexOf("Display"));
    EXPECT_EQ(-1, Frames[1].indexOf("OriginFromFP"));
    // Display 0 without OriginFromFP goes to the meter boards only.
    Meter2.Send("PeerTone", R"({"Display": 0, "TrebleDb": 7, "SpeakerMute": "y"})");
    EXPECT_EQ("Speakers", Next(pMetersPort.get()).value(0));
    // Same board, sent after its tone, so it would come second if the tone had gone to the web
    // port as well.
    Meter2.Send("PeerDBPair", "{}");
    ExpectNothingBefore(pWebPort.get(), "DolbyZoomPair");
}

TEST_F(WindowFixture, DaemonAndApiTextsAreRelayedByteForByte) {
    // Odd spacing, a line break and a text that isn't JSON: parsing and rewriting any of these
    // would change or lose them. The last row carries the origin mark and still has to pass.
    struct {
        FpTest::PeerPublisher* pFrom;
        QByteArray Topic;
        QByteArray Text;
    } const Cases[] = {
        {&Dolby, "DolbyMeta", "{ \"ProgramConfig\" :\"5.1+2\",\n \"A\":1 }"},
        {&Dolby, "DolbyCrc", "not even json"},
        {&Dolby, "DolbyZoomCluster", R"({"Cluster": [1,2]})"},
        {&HwStatus, "DolbyDetected", R"({"Status": ["PCM", "Dolby"]})"},
        {&Web, "ApiSoloCluster", R"({"cluster_name":"Main"})"},
        {&Web, "SetLoudnessConfiguration", R"({"ClusterId": 1, "OriginFromFP": true})"},
    };
    for (const auto& C : Cases) {
        C.pFrom->Send(C.Topic, C.Text);
        EXPECT_EQ((QList<QByteArray>{C.Topic, C.Text}), Next(pMetersPort.get())) << C.Topic.constData();
    }
}

TEST_F(WindowFixture, LoudnessClustersFromTheWebAndTheCalculationReachTheMeterBoards) {
    Web.Send("LoudnessCluster", R"({"ClusterId": 3})");
    EXPECT_EQ((QList<QByteArray>{"LoudnessCluster", R"({"ClusterId": 3})"}), Next(pMetersPort.get()));
    // Unlike the texts above, a cluster is written anew with the id alone, so the origin mark is
    // gone on the other side.
    Loudness.Send("LoudnessCluster", R"({"ClusterId": 5, "OriginFromFP": false})");
    EXPECT_EQ((QList<QByteArray>{"LoudnessCluster", R"({"ClusterId": 5})"}), Next(pMetersPort.get()));
    // Without an id: cluster 0, from either sender.
    Loudness.Send("LoudnessCluster", R"({"OriginFromFP": false})");
    EXPECT_EQ((QList<QByteArray>{"LoudnessCluster", R"({"ClusterId": 0})"}), Next(pMetersPort.get()));
    // An id given as text counts as no id, so "7" becomes cluster 0 and not cluster 7.
    Web.Send("LoudnessCluster", R"({"ClusterId": "7"})");
    EXPECT_EQ((QList<QByteArray>{"LoudnessCluster", R"({"ClusterId": 0})"}), Next(pMetersPort.get()));
    // A cluster marked as coming from the panel isn't relayed again. The detection text has to be
    // the next message on the port.
    Web.Send("LoudnessCluster", R"({"ClusterId": 1, "OriginFromFP": true})");
    HwStatus.Send("DolbyDetected", "{}");
    ExpectNothingBefore(pMetersPort.get(), "DolbyDetected");
    // The way back, from a board to the web server: the topic changes to FpSetLoudnessCluster, and
    // a lacking id again means cluster 0.
    Meter2.Send("FpSetLoudPeerCluster", "{}");
    EXPECT_EQ((QList<QByteArray>{"FpSetLoudnessCluster", R"({"ClusterId": 0})"}), Next(pWebPort.get()));
    // Broken JSON sends nothing, unlike an empty object. The next message read is the one for
    // cluster 2.
    Meter2.Send("FpSetLoudPeerCluster", "{");
    Meter2.Send("FpSetLoudPeerCluster", R"({"ClusterId": 2})");
    EXPECT_EQ((QList<QByteArray>{"FpSetLoudnessCluster", R"({"ClusterId": 2})"}), Next(pWebPort.get()));
}

TEST_F(WindowFixture, TheServersLoudnessSettingsReachTheLoudnessMeterPage) {
    // Collects the labels of the whole window, hidden pages included, whose text is one of the
    // candidates. Comparing with a list of one also fails when two labels show a candidate.
    auto Shown = [&](const QStringList& Of) {
        QStringList Texts;
        for (const QLabel* pLabel : pWindow->findChildren<QLabel*>())
            if (Of.contains(pLabel->text())) Texts << pLabel->text();
        return Texts;
    };
    const QStringList Units{"LKFS", "LUFS"}, Windows{"LU-M", "LU-ST"};
    // The texts shown before settings arrive. They differ from the ones expected later, so the
    // change can be seen.
    EXPECT_EQ(QStringList{"LKFS"}, Shown(Units));
    EXPECT_EQ(QStringList{"LU-M"}, Shown(Windows));
    // The delimiter x is needed because the standard ends in a bracket followed by a quote, which
    // would close a plain raw string.
    Web.Send("SetLoudnessConfiguration", R"x({"LoudnessStandard": "EBU R128 (+9)", "Alarm": "Both", )x"
                                         R"x("Mode": "Continuous", "LoudnessWindow": "Short Term", )x"
                                         R"x("ReferenceLevel": -23, "AlarmTolerance": 1})x");
    // The relay shows that the web listener has taken the message, so the labels can be read after
    // it.
    EXPECT_EQ("SetLoudnessConfiguration", Next(pMetersPort.get()).value(0));
    EXPECT_EQ(QStringList{"LUFS"}, Shown(Units));
    EXPECT_EQ(QStringList{"LU-ST"}, Shown(Windows));
}

TEST_F(WindowFixture, TheLoudnessCalculationsStopMakesTheNextPlayAStart) {
    Web.Send("SetLoudnessConfiguration", R"({"Mode": "Manual"})");
    // Waits until the mode has been handled and also clears the port for the checks below.
    ASSERT_EQ("SetLoudnessConfiguration", Next(pMetersPort.get()).value(0));
    pWindow->sltExitToPage(PI_LOUDNESS_METER);
    // The cast relies on the page at this index being a cLoudnessMeter, which the test of the
    // stack order checks.
    auto* pMeter = static_cast<cLoudnessMeter*>(pWindow->Page(PI_LOUDNESS_METER));
    QAbstractButton* pPlay = pMeter->Buttons()->Controls()->Button(0);
    // One press of Play and the command it sent. Each call moves the page's run state on, so the
    // order of the calls below matters.
    auto PlaySends = [&] {
        FpTest::Tap(pPlay);
        const QList<QByteArray> Frames = Next(pWebPort.get());
        EXPECT_EQ("FpLoudnessCmd", Frames.value(0));
        return Frames.value(1);
    };
    // A command the panel asked for itself comes back marked and changes
    // nothing; the cluster after it shows the listener has taken it.
    Loudness.Send("LoudnessCmd", R"({"Command": "Stop", "OriginFromFP": true})");
    Loudness.Send("LoudnessCluster", R"({"ClusterId": 4})");
    ASSERT_EQ("LoudnessCluster", Next(pMetersPort.get()).value(0));
    // Still "Play": had the marked stop been obeyed, this press would send "Start" like the one
    // further down.
    EXPECT_EQ(R"({"Command": "Play"})", PlaySends());
    Loudness.Send("LoudnessCmd", R"({"Command": "Stop"})");
    // A stop from the calculation is relayed to no port that could be read here, so the test
    // watches the page's own state, where 2 stands for stopped.
    ASSERT_TRUE(FpTest::PumpUntil([&] { return pMeter->RunState() == 2; }));
    EXPECT_TRUE(pMeter->Buttons()->Controls()->Button(2)->isChecked());
    // The first press after a stop begins a new measurement with "Start". The press after that is
    // a plain "Play" again.
    EXPECT_EQ(R"({"Command": "Start"})", PlaySends());
    EXPECT_EQ(R"({"Command": "Play"})", PlaySends());
}

TEST_F(WindowFixture, AnUnknownLoudnessCommandReachesTheMeterPageAsPlay) {
    Web.Send("SetLoudnessConfiguration", R"({"Mode": "Manual"})");
    ASSERT_EQ("SetLoudnessConfiguration", Next(pMetersPort.get()).value(0));
    auto* pMeter = static_cast<cLoudnessMeter*>(pWindow->Page(PI_LOUDNESS_METER));
    // Stops first, so that the state 0 expected after the unknown command is a change and not what
    // was there before.
    Loudness.Send("LoudnessCmd", R"({"Command": "Stop"})");
    ASSERT_TRUE(FpTest::PumpUntil([&] { return pMeter->RunState() == 2; }));
    Loudness.Send("LoudnessCmd", R"({"Command": "Rewind"})");
    ASSERT_TRUE(FpTest::PumpUntil([&] { return pMeter->RunState() == 0; }));
    // The buttons have to follow the state: Play is checked and Stop released, though no button
    // was pressed.
    EXPECT_TRUE(pMeter->Buttons()->Controls()->Button(0)->isChecked());
    EXPECT_FALSE(pMeter->Buttons()->Controls()->Button(2)->isChecked());
}

TEST_F(WindowFixture, LoudnessReadingsReachTheLoudnessMeterPage) {
    auto Shows = [&](const QString& Text) {
        for (const QLabel* pLabel : pWindow->findChildren<QLabel*>())
            if (pLabel->text() == Text) return true;
        return false;
    };
    // The signal is emitted from the window's own listener. That passes over the socket and the
    // parsing and tests the connection and the page.
    cJsonParseLoudnessData* pListener = pWindow->findChild<cJsonParseLoudnessData*>();
    ASSERT_NE(nullptr, pListener);
    LoudnessRawData_t Data{};
    // Readings are in tenths: -231 shows as "-23.1" and -245 as "-24.5".
    Data.Momentary = -231;
    Data.Programme = -245;
    // Makes sure the text isn't on some label already, which would let the check after the signal
    // pass for nothing.
    EXPECT_FALSE(Shows("-23.1"));
    // The labels are read right after this without pumping events, so the page has to be updated
    // within the call. Data needs to live no longer than that.
    emit pListener->sigNewLoudnessData(&Data);
    EXPECT_TRUE(Shows("-23.1"));
    EXPECT_TRUE(Shows("-24.5"));
}

TEST_F(WindowFixture, AMeterBoardsPageRequestIsRelayedAndOnlyTheDolbyPageIsFollowed) {
    Meter1.Send("PeerPageModule", R"({"PageId": 2})");
    EXPECT_EQ((QList<QByteArray>{"Page", R"({"PageId": 2})"}), Next(pMetersPort.get()));
    // The relay has been read by now, so the request was handled and the window chose to stay.
    EXPECT_EQ(PI_MAIN_MENU, pWindow->CurrentPage());
    Meter2.Send("PeerPageModule", R"({"PageId": 3})");
    // Page 3 is relayed like page 2, but here the window follows to its Dolby page as well.
    EXPECT_EQ((QList<QByteArray>{"Page", R"({"PageId": 3})"}), Next(pMetersPort.get()));
    EXPECT_TRUE(ShowsPage(PI_DOLBY_EXIT));
    Meter2.Send("DolbyFpControl", R"({"DeProgramSelect": 3})");
    EXPECT_EQ((QList<QByteArray>{"DolbyFpControl", R"({"DeProgramSelect": 3})"}), Next(pWebPort.get()));
}

// Every SysInfo is applied, the same values again too.
TEST_F(WindowFixture, SysInfoAppliesTheManagementAddressEachTime) {
    const QByteArray Info = R"([{"QORip_address": "10.20.30.40", "QORmask_address": "255.255.255.0",
        "QORgateway_address": "10.20.30.1", "QORdns": "10.20.30.2", "QORdhcp": "N"}])";
    Web.Send("SysInfo", Info);
    cPageNetwork* pNetwork = static_cast<cPageNetwork*>(pWindow->Page(PI_NETWORK));
    ASSERT_TRUE(
        FpTest::PumpUntil([&] { return strcmp(pNetwork->Settings().IpAddress, "10.20.30.40") == 0; }));
    auto Applies = [] {
        const std::vector<std::string> List = Sim::Shell::Recorded();
        // rfind with position 0 looks at the start of the command only, so this counts commands
        // that begin with the address setting and not those that mention the interface later on.
        return std::count_if(List.begin(), List.end(),
                             [](const std::string& C) { return C.rfind("ifconfig eth0:0 ", 0) == 0; });
    };
    EXPECT_EQ(1, Applies());
    // The same values again, then a marker the web listener handles after them.
    Web.Send("SysInfo", Info);
    Web.Send("ApiMuteCluster", "{}");
    ExpectNothingBefore(pMetersPort.get(), "ApiMuteCluster");
    // Two for the same values twice: the address is set again without comparing it with the one
    // before. The marker ensures that the second message has been handled when the count is taken.
    EXPECT_EQ(2, Applies());
    // Works on a copy. Only the unit's own address contains this text, so mask, gateway and name
    // server stay as they were.
    QByteArray Changed = Info;
    Changed.replace("10.20.30.40", "10.20.30.41");
    Web.Send("SysInfo", Changed);
    ASSERT_TRUE(
        FpTest::PumpUntil([&] { return strcmp(pNetwork->Settings().IpAddress, "10.20.30.41") == 0; }));
    EXPECT_EQ(3, Applies());
}

TEST_F(WindowFixture, SysInfoWithABadAddressAppliesNothing) {
    // A shell would take what follows the semicolon as a command of its own. One bad address
    // rejects the whole message, although mask and gateway are well formed.
    Web.Send("SysInfo", R"([{"QORip_address": "10.20.30.4;ls", "QORmask_address": "255.255.255.0",
        "QORgateway_address": "10.20.30.1", "QORdns": "10.20.30.2", "QORdhcp": "N"}])");
    Web.Send("ApiMuteCluster", "{}");
    ExpectNothingBefore(pMetersPort.get(), "ApiMuteCluster");
    const std::vector<std::string> List = Sim::Shell::Recorded();
    // Looks for the interface anywhere in a command, which also rules out a partial change such as
    // the mask alone.
    EXPECT_TRUE(std::none_of(List.begin(), List.end(),
                             [](const std::string& C) { return C.find("eth0:0") != std::string::npos; }));
}

TEST_F(WindowFixture, MainMenuButtonsOpenTheirPagesAndPicturesAreWritten) {
#ifdef PANELMENU_B
    // Keeps the pictures of the two builds apart under their own names.
    const char* const Prefix = "panelmenu-b";
#else
    const char* const Prefix = "panelmenu";
#endif
    EXPECT_FALSE(FpTest::Screenshot(pWindow.get(), QString("%1-main-menu").arg(Prefix)).isEmpty());
    // The texts have to match the buttons exactly, line breaks included. The way back is named
    // "Menu" on two of the pages and "Main Menu" on the system options.
    struct {
        const char* pButton;
        int Page;
        const char* pBack;
    } const Cases[] = {
        {"Audio \nPreset", PI_PRESET_SELECT, "Menu"},
        {"Source \nSelect", PI_SOURCE_SELECT, "Menu"},
        {"System \nOptions", PI_SYSTEM_OPTIONS, "Main Menu"},
    };
    for (const auto& C : Cases) {
        QAbstractButton* pButton = FpTest::FindButton(pWindow.get(), C.pButton);
        ASSERT_NE(nullptr, pButton) << C.pButton;
        FpTest::Tap(pButton);
        // Stops at the first page that doesn't open, because the back button is then looked up on
        // that page.
        ASSERT_TRUE(ShowsPage(C.Page)) << C.pButton;
        FpTest::Tap(FpTest::FindButton(pWindow->Page(C.Page), C.pBack));
        ASSERT_TRUE(ShowsPage(PI_MAIN_MENU)) << C.pButton;
    }
    pWindow->sltExitToPage(PI_NETWORK);
    EXPECT_FALSE(FpTest::Screenshot(pWindow.get(), QString("%1-network").arg(Prefix)).isEmpty());
}

TEST_F(WindowFixture, EachStackIndexHoldsItsPage) {
    // The names stand in the order of the page indexes. A build without the audio options has one
    // page less, and the indexes after it move down by one. Casts from Page() to a page class in
    // this file depend on this order, so a new page has to be entered here at its index.
    const char* const Classes[PI_PAGE_COUNT] = {
        "cMainMenuPage",  "cPresetSelect",     "cSourceSelect", "cSysOptions",
        "cLoudnessMenu",  "cDolbyExit",        "cResetFactory", "cPageNetwork",
        "cSystemUpdate",  "cSystemReboot",     "cSysInfoMenu",
#ifndef PANELMENU_B
        "cAudioOptions",
#endif
        "cLoudnessMeter", "cLoudnessSettings",
    };
    for (int i = 0; i < PI_PAGE_COUNT; ++i) {
        // Has to stop the test, since the next check calls through the pointer.
        ASSERT_NE(nullptr, pWindow->Page(i)) << i;
        EXPECT_STREQ(Classes[i], pWindow->Page(i)->metaObject()->className()) << i;
    }
}

TEST_F(WindowFixture, TopicsAreComparedWholeAndMessagesWithoutTextAreReported) {
    ::testing::internal::CaptureStdout();
    // "SysInfoX" passes the subscription to "SysInfo" but is no topic of the web server's.
    Web.Send("SysInfoX", "[]");
    // One frame alone: a topic with no text after it. It has to be reported and the listener must
    // go on, or the marker below would not arrive.
    Web.SendFrames({"PresetConfiguration"});
    // The same for a board's listener. ZeroMQ matches subscriptions by prefix, so "PeerMute" lets
    // this topic through and the listener has to compare the whole name.
    Meter1.Send("PeerMuteAll", "{}");
    Web.Send("ApiMuteCluster", "{}");
    Meter1.Send("PeerDBPair", "{}");
    // One marker for each of the two listeners. Once both have come through, the reports of the
    // messages before them have been printed and the capture can be read.
    ExpectNothingBefore(pMetersPort.get(), "ApiMuteCluster");
    ExpectNothingBefore(pWebPort.get(), "DolbyZoomPair");
    const std::string Out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, Out.find("WEBBASE_ERROR: WEB BASE - Unhandled topic: SysInfoX"));
    EXPECT_NE(std::string::npos, Out.find("ZQT ERROR : Metadata message returned null elements."));
    EXPECT_NE(std::string::npos,
              Out.find("WEBBASE_ERROR: Peer Communication  - Unhandled topic: PeerMuteAll"));
}

namespace {
// True when the window connected this signal to this slot: disconnecting
// reports whether there was a connection.
template <typename From, typename Signal, typename To, typename Slot>
std::function<bool()> Wired(From* pFrom, Signal Sig, To* pTo, Slot Slt) {
    // Puts the test off until the function is called, so building the table disconnects nothing.
    // Calling it uses up the connection, and a second call would give false. A null object counts
    // as not wired, so a listener that isn't found fails its row and doesn't crash. A connection
    // made to a lambda isn't found this way.
    return [=] { return pFrom != nullptr && pTo != nullptr && QObject::disconnect(pFrom, Sig, pTo, Slt); };
}
}  // namespace

TEST_F(WindowFixture, EveryRowOfTheWiringTableIsConnected) {
    MainWindow* W = pWindow.get();
    auto* pWeb = W->WebListener();
    auto* pDolby = W->findChild<cJsonParseDolby*>();
    auto* pHwStatus = W->findChild<cJsonParseHwStatus*>();
    auto* pLoudness = W->findChild<cJsonParseLoudnessBase*>();
    auto* pReadings = W->findChild<cJsonParseLoudnessData*>();
    const QList<cJsonParsePeerBase*> Meters = W->findChildren<cJsonParsePeerBase*>();
    // Both meter boards have a listener of the same class, so they are found as a list and each
    // gets its own rows further down.
    ASSERT_EQ(2, Meters.size());
    auto* pRelay = W->Relay();
    auto* pNetwork = W->AddressManager();
    auto* pMainMenu = static_cast<cMainMenuPage*>(W->Page(PI_MAIN_MENU));
    auto* pPreset = static_cast<cPresetSelect*>(W->Page(PI_PRESET_SELECT));
    auto* pSource = static_cast<cSourceSelect*>(W->Page(PI_SOURCE_SELECT));
    auto* pOptions = static_cast<cSysOptions*>(W->Page(PI_SYSTEM_OPTIONS));
    auto* pDolbyPage = static_cast<cDolbyExit*>(W->Page(PI_DOLBY_EXIT));
    auto* pNetworkPage = static_cast<cPageNetwork*>(W->Page(PI_NETWORK));
    auto* pUpdate = static_cast<cSystemUpdate*>(W->Page(PI_SYSTEM_UPDATE));
    auto* pInfo = static_cast<cSysInfoMenu*>(W->Page(PI_SYSTEM_INFO));
    auto* pMeter = static_cast<cLoudnessMeter*>(W->Page(PI_LOUDNESS_METER));
    auto* pSettings = static_cast<cLoudnessSettings*>(W->Page(PI_LOUDNESS_SETTINGS));
    // The name is there for the failure message, since the check itself yields just true or false.
    struct Row {
        const char* pName;
        std::function<bool()> IsWired;
    };
    // One row for each pair of signal and slot. A signal with several receivers, such as
    // sigNewSystemInfo, has a row for each, because every connection has to be found by itself. A
    // connection added to the window needs its row here to be covered.
    std::vector<Row> Rows = {
        {"main menu -> window",
         Wired(pMainMenu, &cMainMenuPage::sigSwitchScreen, W, &MainWindow::sltSwitchPage)},
        {"system info -> info page",
         Wired(pWeb, &cJsonParseWebBase::sigNewSystemInfo, pInfo, &cSysInfoMenu::sltRxUnitInfo)},
        {"system info -> relay",
         Wired(pWeb, &cJsonParseWebBase::sigNewSystemInfo, pRelay, &cPeerCommHandler::sltSetIpsset)},
        {"hardware configuration",
         Wired(pWeb, &cJsonParseWebBase::sigNewHwConfig, pRelay, &cPeerCommHandler::sltPublishHwConfig)},
        {"api commands",
         Wired(pWeb, &cJsonParseWebBase::sigApiInfo, pRelay, &cPeerCommHandler::sltPublishApiConfig)},
        {"update packages",
         Wired(pWeb, &cJsonParseWebBase::sigNewSUPackages, pUpdate, &cSystemUpdate::slotSetSUInfo)},
        {"update messages",
         Wired(pWeb, &cJsonParseWebBase::sigSUMessages, pUpdate, &cSystemUpdate::slotSetUpdateMessage)},
        {"service stop", Wired(pWeb, &cJsonParseWebBase::sigSUStop, pRelay, &cPeerCommHandler::sltSuStop)},
        {"decoder texts", Wired(pDolby, &cJsonParseDolby::sigDolbyMetaInfo, pRelay,
                                &cPeerCommHandler::sltPublishDolbyInfoMeters)},
        {"detection", Wired(pHwStatus, &cJsonParseHwStatus::sigDolbyDetectInfo, pRelay,
                            &cPeerCommHandler::sltPublishHwStatusInfoMeters)},
        {"web tone",
         Wired(pWeb, &cJsonParseWebBase::sigWebToneInfo, pRelay, &cPeerCommHandler::sltSetToneControlMeters)},
        {"address -> network page",
         Wired(pNetwork, &cNetworkManageIp::sigNewIpSet, pNetworkPage, &cPageNetwork::sltNewConfigReceived)},
        {"address -> info page",
         Wired(pNetwork, &cNetworkManageIp::sigNewIpSet, pInfo, &cSysInfoMenu::sltSetIp)},
        {"relay -> address manager", Wired(pRelay, &cPeerCommHandler::sigNewIpSetRecieved, pNetwork,
                                           &cNetworkManageIp::sltSetNetworkInfo)},
        {"save tone",
         Wired(pOptions, &cSysOptions::sigSaveToneInfo, pRelay, &cPeerCommHandler::sltSaveToneControl)},
        {"preset collection", Wired(pWeb, &cJsonParseWebBase::sigNewPresetCollection, pPreset,
                                    &cPresetSelect::sltCollectionArrived)},
        {"web recall -> window",
         Wired(pWeb, &cJsonParseWebBase::sigWebRecalledPreset, W, &MainWindow::sltWebRecalledPreset)},
        {"web recall -> preset page",
         Wired(pWeb, &cJsonParseWebBase::sigWebRecalledPreset, pPreset, &cPresetSelect::sltPresetRecalled)},
        {"web source",
         Wired(pWeb, &cJsonParseWebBase::sigWebRecalledSource, pSource, &cSourceSelect::sltSourceRecalled)},
        {"last source",
         Wired(pDolbyPage, &cDolbyExit::sigSetLastSource, pRelay, &cPeerCommHandler::sltPublishSource)},
        {"decoder status",
         Wired(pDolby, &cJsonParseDolby::sigDolbyDecStatus, pDolbyPage, &cDolbyExit::sltSetDecoderData)},
        {"relay -> window", Wired(pRelay, &cPeerCommHandler::sigExitToPage, W, &MainWindow::sltExitToPage)},
        {"web update notice",
         Wired(pRelay, &cPeerCommHandler::sigSUWebUpdate, pUpdate, &cSystemUpdate::slotSetUpdateMessage)},
        {"preset chosen",
         Wired(pPreset, &cPresetSelect::sigPresetRecalled, pRelay, &cPeerCommHandler::sltSetPresetSelected)},
        {"recall last preset",
         Wired(pRelay, &cPeerCommHandler::sigSetLastPreset, pPreset, &cPresetSelect::sltRecallPreset)},
        {"recall last source",
         Wired(pRelay, &cPeerCommHandler::sigSetLastInputSource, pSource, &cSourceSelect::sltRecallSource)},
        {"source chosen -> relay",
         Wired(pSource, &cSourceSelect::sigSourceSelected, pRelay, &cPeerCommHandler::sltSetSourceSelected)},
        {"source chosen -> window",
         Wired(pSource, &cSourceSelect::sigSourceSelected, W, &MainWindow::sltSourcePresetSelectedFromFP)},
        {"loudness cluster", Wired(pLoudness, &cJsonParseLoudnessBase::sigLoudnessCluster, pRelay,
                                   &cPeerCommHandler::sltSetLoudnessFromWeb)},
        {"loudness command", Wired(pLoudness, &cJsonParseLoudnessBase::sigLoudnessCommand, pMeter,
                                   &cLoudnessMeter::sltSetLoudnessCmdFromWeb)},
        {"loudness settings -> settings page", Wired(pWeb, &cJsonParseWebBase::sigLoudnessConfig, pSettings,
                                                     &cLoudnessSettings::sltLoudnessConfig)},
        {"loudness settings -> meter page",
         Wired(pWeb, &cJsonParseWebBase::sigLoudnessConfig, pMeter, &cLoudnessMeter::sltSetLoudnessConfig)},
        {"loudness readings", Wired(pReadings, &cJsonParseLoudnessData::sigNewLoudnessData, pMeter,
                                    &cLoudnessMeter::sltSetLoudnessData)},
        {"raw loudness settings",
         Wired(pWeb, &cJsonParseWebBase::sigRawLoudnessConfig, pRelay, &cPeerCommHandler::sltLoudnessConfig)},
        {"panel loudness settings", Wired(pSettings, &cLoudnessSettings::sigFpLoudConfig, pMeter,
                                          &cLoudnessMeter::sltSetLoudnessConfig)},
#ifndef PANELMENU_B
        {"solo -> window", Wired(pWeb, &cJsonParseWebBase::sigSoloAudio, W, &MainWindow::sltSoloAudio)},
        {"solo -> options",
         Wired(pWeb, &cJsonParseWebBase::sigSoloAudio, pOptions, &cSysOptions::sltSoloAudio)},
#endif
    };
    // These rows are built once for each board, so a connection made for the first board alone
    // fails for the second.
    for (cJsonParsePeerBase* pBoard : Meters) {
        const std::vector<Row> Board = {
            {"meter mutes", Wired(pBoard, &cJsonParsePeerBase::sigNewMutePublish, pRelay,
                                  &cPeerCommHandler::sltPublishMute)},
            {"meter tone", Wired(pBoard, &cJsonParsePeerBase::sigPeerToneInfo, pRelay,
                                 &cPeerCommHandler::sltSetToneControl)},
            {"meter page -> relay", Wired(pBoard, &cJsonParsePeerBase::sigSetMetersPage, pRelay,
                                          &cPeerCommHandler::sltSetMetersPage)},
            {"meter page -> window",
             Wired(pBoard, &cJsonParsePeerBase::sigSwitchPageModule, W, &MainWindow::sltSwitchPageModule)},
            {"meter Dolby pair", Wired(pBoard, &cJsonParsePeerBase::sigDolbyPair, pRelay,
                                       &cPeerCommHandler::sltPublishDolbyPair)},
            {"meter Dolby control", Wired(pBoard, &cJsonParsePeerBase::sigSetFPControl, pRelay,
                                          &cPeerCommHandler::sltPublishFpControl)},
            {"meter loudness cluster", Wired(pBoard, &cJsonParsePeerBase::sigSetLoudClusterToWeb, pRelay,
                                             &cPeerCommHandler::sltPubSetLoudCluster)},
#ifndef PANELMENU_B
            {"meter channel solo",
             Wired(pBoard, &cJsonParsePeerBase::sigChannelSolo,
                   static_cast<cAudioOptions*>(W->Page(PI_AUDIO_OPTIONS)), &cAudioOptions::sltChannelSolo)},
            {"meter cluster solo",
             Wired(pBoard, &cJsonParsePeerBase::sigClusterSolo,
                   static_cast<cAudioOptions*>(W->Page(PI_AUDIO_OPTIONS)), &cAudioOptions::sltClusterSolo)},
#endif
        };
        Rows.insert(Rows.end(), Board.begin(), Board.end());
    }
    // This takes the window's connections apart one by one, so nothing that needs a working window
    // may come after it in this test. The next test gets a new window from SetUp.
    for (const Row& R : Rows) EXPECT_TRUE(R.IsWired()) << R.pName;
}
