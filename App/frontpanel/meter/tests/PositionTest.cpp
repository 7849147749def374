// Where the board sits: the display type and the board's address decide its
// position, and the position decides which meters it shows, which mutes it
// owns and, in solo-audio mode, what it solos.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <memory>
#include <set>

#include "FpTestBench.h"
#include "MeterTestUtil.h"
#include "PageAudioMeter.h"
#include "SingletonGlobal.h"
#include "ZmqQtPublisher.h"
#include "videometer.h"

using namespace MeterTest;
using MeterTest::Placed;

namespace {

#ifdef PANELMETER_B
constexpr bool Build43 = false;
#else
constexpr bool Build43 = true;
#endif

TEST(BoardPosition, DisplayAndAddressDecide) {
    const struct {
        const char* pDisplay;
        const char* pAddress;
        int PositionB;  // the 320x240 build; the 480x272 build is always 3
    } Cases[] = {{"1", "169.254.2.3", 3},     {nullptr, "169.254.2.3", 1},
                 {nullptr, "169.254.2.4", 2}, {"0", "169.254.2.4", 2},
                 {"11", "169.254.2.3", 1},    {nullptr, "169.254.2.5", 0},
                 {"1", "169.254.2.5", 3},     {nullptr, "", 0}};
    for (const auto& C : Cases) {
        Placed Board(C.pDisplay, C.pAddress);
        const int Expected = Build43 ? 3 : C.PositionB;
        EXPECT_EQ(Board.pGlobal->BoardPosition, Expected)
            << (C.pDisplay ? C.pDisplay : "unset") << " " << C.pAddress;
        EXPECT_EQ(Board.pGlobal->IsDisplay43, Expected == 3);
        // Later calls keep the first decision.
        EXPECT_EQ(cSingletonGlobal::GetInstance("169.254.2.4"), Board.pGlobal);
        EXPECT_EQ(Board.pGlobal->BoardPosition, Expected);
    }
}

#ifdef PANELMETER_B
// One page of a board of a two-board unit, its own port listened to.
struct TwoBoardFixture : ::testing::TestWithParam<int> {
    std::unique_ptr<Placed> pBoard;
    std::unique_ptr<cPageAudioMeter> pPage;
    cZmqQtPublisher Publisher;
    std::unique_ptr<FpTest::PeerSubscriber> pOwnPort;

    void SetUp() override {
        pBoard = std::make_unique<Placed>(nullptr, GetParam() == 1 ? "169.254.2.3" : "169.254.2.4");
        pPage = std::make_unique<cPageAudioMeter>();
        pPage->show();
        const QByteArray Port = QByteArray::number(FpTest::FreeTcpPort());
        Publisher.InitSocket("127.0.0.1", Port.constData());
        pPage->InitClusterChannelPublisher(&Publisher);
        pOwnPort = std::make_unique<FpTest::PeerSubscriber>(
            "tcp://127.0.0.1:" + Port,
            QList<QByteArray>{"PeerMute", "SoloCluster", "EventLoudnessCluster", "Probe"});
        ASSERT_TRUE(pOwnPort->SyncWith(&Publisher));
    }
    void TearDown() override {
        pPage.reset();
        pBoard.reset();
    }
    // The next message with this topic (others are passed over).
    QJsonObject Next(const QByteArray& Topic) {
        QList<QByteArray> Frames;
        while (pOwnPort->Receive(&Frames, 3000)) {
            if (Frames.size() >= 2 && Frames.at(0) == Topic)
                return QJsonDocument::fromJson(Frames.at(1)).object();
        }
        ADD_FAILURE() << "no " << Topic.constData();
        return QJsonObject();
    }
    static std::vector<int> Mutes(const QJsonObject& Object) {
        std::vector<int> Values;
        for (const QJsonValue& V : Object.value("MuteArray").toArray()) Values.push_back(V.toInt());
        return Values;
    }
    std::set<int> ShownMeters() const {
        std::set<int> Shown;
        for (int Slot = 0; Slot < pPage->Meters()->NumColumns(); ++Slot) {
            if (pPage->Meters()->SlotMeterNumber(Slot) > 0)
                Shown.insert(pPage->Meters()->SlotMeterNumber(Slot));
        }
        return Shown;
    }
};

TEST_P(TwoBoardFixture, EachBoardShowsAndOwnsItsHalf) {
    auto Table = Layout(SixteenMono());
    pPage->sltSetChanConfig(16, Table.data());
    const QJsonObject Mute = Next("PeerMute");
    const bool First = GetParam() == 1;
    EXPECT_EQ(Mute.value("StartIndex").toInt(), First ? 0 : 8);
    EXPECT_EQ(Mute.value("EndIndex").toInt(), First ? 8 : 16);
    EXPECT_EQ(Mutes(Mute).size(), 16u);
    std::set<int> Expected;
    for (int m = First ? 1 : 9; m <= (First ? 8 : 16); ++m) Expected.insert(m);
    EXPECT_EQ(ShownMeters(), Expected);
}

TEST_P(TwoBoardFixture, SoloAudioSolosTheFirstClusterOnTheFirstBoardOnly) {
    pPage->sltSoloAudio(true);
    EXPECT_TRUE(Next("EventLoudnessCluster").value("Next").toBool());
    // Two clusters on each board; the first one of each muted on recall, which the solo overrides.
    auto Table = Layout({{"A", 1, 2, true}, {"B", 3, 2, false}, {"C", 9, 2, true}, {"D", 11, 2, false}});
    pPage->sltSetChanConfig(16, Table.data());
    const std::vector<int> Published = Mutes(Next("PeerMute"));
    std::vector<int> Expected(16, 1);
    if (GetParam() == 1) {
        Expected[0] = Expected[1] = 0;  // A, the cluster of the first entry
    }
    EXPECT_EQ(Published, Expected);
    EXPECT_TRUE(pPage->Meters()->IsClusterSoloOn());
    if (GetParam() != 1) return;

    // A tap on the soloed cluster keeps it; a tap on another moves the solo there.
    const ChannelCluster& A = pPage->Meters()->Cluster(0);
    const ChannelCluster& B = pPage->Meters()->Cluster(1);
    // The soloed cluster is framed in orange, as the panel shows it.
    EXPECT_TRUE(Near(Panel(pPage.get()).pixelColor(A.XStart, (A.Top + A.Bottom) / 2), PanelColor("Orange")));
    EXPECT_TRUE(pPage->Meters()->ProcessMeterTouch(QPoint((A.XStart + A.XEnd) / 2, (A.Top + A.Bottom) / 2),
                                                   TOUCH_TAP));
    EXPECT_TRUE(pPage->Meters()->IsClusterSoloOn());
    EXPECT_EQ(std::vector<uint8_t>(pPage->Meters()->PublishedMutes(), pPage->Meters()->PublishedMutes() + 16),
              std::vector<uint8_t>(Expected.begin(), Expected.end()));
    pPage->Meters()->ProcessMeterTouch(QPoint((B.XStart + B.XEnd) / 2, (B.Top + B.Bottom) / 2), TOUCH_TAP);
    EXPECT_EQ(pPage->Meters()->PublishedMutes()[0], 1);
    EXPECT_EQ(pPage->Meters()->PublishedMutes()[2], 0);
    EXPECT_TRUE(pPage->Meters()->IsClusterSoloOn());
}

INSTANTIATE_TEST_SUITE_P(Positions, TwoBoardFixture, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& Info) {
                             return "Position" + std::to_string(Info.param);
                         });
#endif

}  // namespace
