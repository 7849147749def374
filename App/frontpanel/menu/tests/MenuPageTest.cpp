// The main menu and the system options page: layout, the pages each button
// leads to, and the meter boards' speaker options page.

#include <QApplication>
#include <QSignalSpy>
#include <string>
#include <vector>

#include "ButtonStyled.h"
#include "MenuPages.h"
#include "PageBench.h"
#include "PageMainMenu.h"

// Taps the buttons of the main menu and the system options page and checks which signals come out,
// in what order, and what reaches the meter boards. The main menu test needs no publisher and
// stands alone. The other tests share a fixture that gives a fresh page the publisher of
// PortFixture and logs two of the page's signals in one list, so their order can be compared.
// Published texts are read back through Next(), in the order sent. The metatype declaration lets a
// QVariant carry PageIndex_e, which is how QSignalSpy stores a signal's arguments.
Q_DECLARE_METATYPE(PageIndex_e)

TEST(MainMenu, ButtonsFillTwoColumnsRowByRowAndReportTheirPage) {
    // No fixture does this here, and Qt needs the application object before the first widget is
    // built.
    FpTest::EnsureApplication();
    cMainMenuPage Page;
    const char* const Texts[4] = {"A", "B", "C", "D"};
    const uint8_t Ids[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) Page.AddButton(Texts[i], Ids[i]);
    Page.show();
    QAbstractButton* p[4];
    for (int i = 0; i < 4; ++i) ASSERT_NE(nullptr, p[i] = VisibleButton(&Page, Texts[i]));
    // A and B share a row, A and C share a column, so the filling order is across first and then
    // down.
    EXPECT_EQ(p[0]->y(), p[1]->y());
    EXPECT_LT(p[0]->x(), p[1]->x());
    EXPECT_EQ(p[0]->x(), p[2]->x());
    EXPECT_LT(p[0]->y(), p[2]->y());
    EXPECT_EQ(p[2]->y(), p[3]->y());
    QSignalSpy Spy(&Page, &cMainMenuPage::sigSwitchScreen);
    // Tapped from last to first, so the expected reports are 4, 3, 2, 1: entry i of the spy pairs
    // with Ids[3 - i]. The id must therefore come from the button tapped, not from the order of
    // taps.
    for (int i = 3; i >= 0; --i) FpTest::Tap(p[i]);
    ASSERT_EQ(4, Spy.count());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(int(Ids[3 - i]), Spy.at(i).at(0).toInt());
}

namespace {
// The page gets a plain pointer to the publisher that the base fixture owns. Members of a derived
// class are destroyed before those of its base, so the page goes first.
struct SysOptionsPage : PortFixture {
    std::unique_ptr<cSysOptions> pPage;
    std::vector<std::string> Events;
    void SetUp() override {
        // Must come first: it creates pPub, which the page is given below.
        PortFixture::SetUp();
        qRegisterMetaType<PageIndex_e>();
        pPage = std::make_unique<cSysOptions>();
        pPage->InitPublisher(pPub.get());
        QObject::connect(pPage.get(), &cPageBase::sigExitToMainMenu, [this] { Events.push_back("main"); });
        QObject::connect(pPage.get(), &cSysOptions::sigSaveToneInfo, [this] { Events.push_back("save"); });
        pPage->show();
    }
};
}  // namespace

TEST_F(SysOptionsPage, EachButtonLeadsToItsPage) {
    struct {
        const char* pText;
        PageIndex_e Page;
    } const Cases[] = {
        {"Network \nSettings", PI_NETWORK},       {"Factory \nReset", PI_RESET_FACTORY},
        {"System \nUpdate", PI_SYSTEM_UPDATE},    {"System \nReboot", PI_SYSTEM_REBOOT},
        {"System \nInformation", PI_SYSTEM_INFO},
#ifndef PANELMENU_B
        {"Audio \nOptions", PI_AUDIO_OPTIONS},
#endif
    };
    QSignalSpy Spy(pPage.get(), &cPageBase::sigExitToPage);
    for (const auto& C : Cases) {
        TapText(pPage.get(), C.pText);
        // takeLast() needs a non-empty list. It also removes the entry, so a silent button cannot
        // pass on the report of the one before.
        ASSERT_FALSE(Spy.isEmpty()) << C.pText;
        EXPECT_EQ(int(C.Page), int(Spy.takeLast().at(0).value<PageIndex_e>())) << C.pText;
    }
#ifdef PANELMENU_B
    EXPECT_EQ(nullptr, VisibleButton(pPage.get(), "Audio \nOptions"));
#endif
    EXPECT_FALSE(FpTest::Screenshot(pPage.get(), QString("system-options-%1").arg(SizeSuffix())).isEmpty());
    ExpectNothingPublished();
}

TEST_F(SysOptionsPage, MainMenuWithoutSpeakerOptionsPublishesNothing) {
    TapText(pPage.get(), "Main Menu");
    EXPECT_EQ(std::vector<std::string>{"main"}, Events);
    ExpectNothingPublished();
}

TEST_F(SysOptionsPage, SpeakerOptionsThenMainMenuSavesOnceAndReturnsTheMeterBoards) {
    TapText(pPage.get(), "Speaker \nOptions");
    TapText(pPage.get(), "Speaker \nOptions");
    EXPECT_EQ((QList<QByteArray>{"Page", R"({"PageId": 2})"}), Next());
    EXPECT_EQ((QList<QByteArray>{"Page", R"({"PageId": 2})"}), Next());
    EXPECT_EQ(2, pPage->MeterPage());
    // Opening the speaker options counts neither as leaving nor as saving. The second tap
    // published its page message again, though the boards were already on page 2.
    EXPECT_TRUE(Events.empty());
    // Leaving elsewhere keeps the meter boards where they are.
    TapText(pPage.get(), "System \nReboot");
    TapText(pPage.get(), "Main Menu");
    // The exit is signalled before the save.
    EXPECT_EQ((std::vector<std::string>{"main", "save"}), Events);
    // This is the next message after the two for page 2, which also shows that the reboot tap
    // published nothing.
    EXPECT_EQ((QList<QByteArray>{"Page", R"({"PageId": 1})"}), Next());
    // The id sent to the boards is 1 while MeterPage() reads 7; the two are not the same value
    // after the return.
    EXPECT_EQ(7, pPage->MeterPage());
    // The speaker options are closed by now, so a second exit neither saves nor publishes.
    TapText(pPage.get(), "Main Menu");
    EXPECT_EQ((std::vector<std::string>{"main", "save", "main"}), Events);
    ExpectNothingPublished();
}

#ifndef PANELMENU_B
TEST_F(SysOptionsPage, SoloAudioOffHidesAudioOptionsAndTheOthersStayInPlace) {
    QAbstractButton* pUpdate = VisibleButton(pPage.get(), "System \nUpdate");
    ASSERT_NE(nullptr, pUpdate);
    const QRect Before = pUpdate->geometry();
    EXPECT_TRUE(pPage->AudioOptionsButton()->isVisibleTo(pPage.get()));
    pPage->sltSoloAudio(false);
    EXPECT_FALSE(pPage->AudioOptionsButton()->isVisibleTo(pPage.get()));
    // Layout changes are handled through posted events. Without this the geometry would be
    // compared before the hidden button could have moved anything.
    QApplication::processEvents();
    EXPECT_EQ(Before, pUpdate->geometry());
    pPage->sltSoloAudio(true);
    EXPECT_TRUE(pPage->AudioOptionsButton()->isVisibleTo(pPage.get()));
}
#endif
