// The system pages: information, software update with its confirmation,
// factory reset and reboot with the commands they run through the platform.

#include <QMessageBox>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <cstring>

#include "ButtonMain.h"
#include "MenuPages.h"
#include "NetworkManageIp.h"
#include "PageBench.h"
#include "PageSystem.h"
#include "Sim/SimBoard.h"

// Lets a QVariant hold the enum, which value<PageIndex_e>() on a spy's recorded argument needs.
Q_DECLARE_METATYPE(PageIndex_e)

namespace {
// Takes the field as an array reference, so N is its real size and a plain pointer doesn't
// compile. snprintf cuts a longer text at N - 1 characters and terminates it.
template <size_t N>
void Put(char (&Field)[N], const char* pText) {
    snprintf(Field, N, "%s", pText);
}

// Builds an offer as the web listener would hand it over. "3.1-4" becomes the description "Release
// 3.1-4" and the file "unit_3.1-4.deb". The list must not be longer than U.Packages.
SystemUpdate_t Offer(std::initializer_list<const char*> Versions) {
    SystemUpdate_t U{};
    Put(U.VersionText, "2.1-7");
    for (const char* pVersion : Versions) {
        SystemUpdatePackage_t& P = U.Packages[U.PackageCount++];
        Put(P.Description, (std::string("Release ") + pVersion).c_str());
        Put(P.FileName, (std::string("unit_") + pVersion + ".deb").c_str());
        Put(P.Version, pVersion);
    }
    return U;
}

struct UpdatePage : PortFixture {
    std::unique_ptr<cSystemUpdate> pPage;
    // The slots get a pointer to this member, so assigning a new offer to it also changes what an
    // earlier pointer leads to.
    SystemUpdate_t Listener{};  // the listener's record, changed in place
    void SetUp() override {
        PortFixture::SetUp();
        pPage = std::make_unique<cSystemUpdate>();
        pPage->InitPublisher(pPub.get());
        pPage->InitPubMeters(pPub.get());
        pPage->setGeometry(0, 0, FpVariant::Get().iScreenWidth, FpVariant::Get().iScreenHeight);
    }
    // show() on a widget that is already visible does nothing. Hiding it first makes each call a
    // real show event, which is what triggers the package request.
    void Show() {
        pPage->hide();
        pPage->show();
    }
    // Touches a row; Answer runs while the question is open.
    void TouchRow(int Row, const std::function<void()>& Answer) {
        // The timer is armed before the click, because a question that runs its own event loop
        // holds the click until it is answered. The answer can then only come from inside that
        // loop.
        QTimer::singleShot(0, pPage.get(), Answer);
        QTableView* pTable = pPage->Table();
        // visualRect() answers in the viewport's coordinates, so the click has to go to the
        // viewport and not to the table itself.
        const QRect Cell = pTable->visualRect(pTable->model()->index(Row, 0));
        QTest::mouseClick(pTable->viewport(), Qt::LeftButton, Qt::NoModifier, Cell.center());
    }
    void Press(QMessageBox::StandardButton Button) {
        // A failing ASSERT leaves this helper only. The test that called it runs on.
        ASSERT_TRUE(pPage->ConfirmBox()->isVisible());
        pPage->ConfirmBox()->button(Button)->click();
    }
};
}  // namespace

TEST(SysInfoPage, ShowsTheMessagesValuesAndTheBoardsOwnMac) {
    FpTest::EnsureApplication();
    cSysInfoMenu Page;
    for (int i = 0; i < 5; ++i) EXPECT_EQ("Unknown", Page.Value(i));
    SysInfo_s Info{};
    Put(Info.Serial, "A12345");
    // This address differs from the board's on purpose: the page has to show what
    // GetBoardMacForInterface reads for eth0 and ignore the one in the message.
    Put(Info.Mac, "de:ad:be:ef:00:01");
    Put(Info.IpAddress, "10.1.2.3");
    Put(Info.Version, "3.2-1");
    Put(Info.FpgaVersion, "F-77");
    Page.sltRxUnitInfo(&Info);
    EXPECT_EQ("A12345", Page.Value(0));
    EXPECT_EQ(cNetworkManageIp::GetBoardMacForInterface("eth0"), Page.Value(1));
    EXPECT_NE("de:ad:be:ef:00:01", Page.Value(1));
    EXPECT_EQ("10.1.2.3", Page.Value(2));
    EXPECT_EQ("3.2-1", Page.Value(3));
    EXPECT_EQ("F-77", Page.Value(4));
    IpSet_st Ip{};
    Put(Ip.IpAddress, "10.9.9.9");
    // A new address replaces the one that came with the system information, without another
    // message from the server.
    Page.sltSetIp(&Ip);
    EXPECT_EQ("10.9.9.9", Page.Value(2));
    Page.setGeometry(0, 0, FpVariant::Get().iScreenWidth, FpVariant::Get().iScreenHeight);
    EXPECT_FALSE(FpTest::Screenshot(&Page, QString("system-information-%1").arg(SizeSuffix())).isEmpty());
}

TEST_F(UpdatePage, ShowingAsksForPackagesAndAnEmptyOfferSaysSo) {
    Show();
    // Reading the request here also takes it off the port, so that the silence checked at the end
    // covers what follows it.
    EXPECT_EQ((QList<QByteArray>{"SystemUpdate", R"({"task": "GetPackages"})"}), Next());
    EXPECT_EQ("Please Wait...", pPage->Notice()->text());
    Listener = Offer({});
    pPage->slotSetSUInfo(&Listener);
    EXPECT_EQ("Software Update Package \n Not Available", pPage->Notice()->text());
    // isVisibleTo() asks whether the widget would show if the page did, so the answer doesn't
    // depend on the page's own state.
    EXPECT_TRUE(pPage->Notice()->isVisibleTo(pPage.get()));
    EXPECT_FALSE(pPage->Table()->isVisibleTo(pPage.get()));
    EXPECT_EQ(0, pPage->Table()->model()->rowCount());
    EXPECT_EQ("2.1-7", pPage->Version());
    // A touch before any package does nothing.
    pPage->sltSUTableClicked(pPage->Table()->model()->index(0, 0));
    ExpectNothingPublished();
}

TEST_F(UpdatePage, YesAppliesThePackageThatWasShownEvenIfTheOfferChangedMeanwhile) {
    Show();
    // Takes the request made by showing the page off the port, so the next message read is the
    // answer to the question.
    ASSERT_EQ(QByteArray("SystemUpdate"), Next().value(0));
    Listener = Offer({"3.0-1", "3.1-4"});
    pPage->slotSetSUInfo(&Listener);
    ASSERT_TRUE(pPage->Table()->isVisibleTo(pPage.get()));
    EXPECT_FALSE(FpTest::Screenshot(pPage.get(), QString("software-update-%1").arg(SizeSuffix())).isEmpty());
    // Row 1 is the second package, 3.1-4. A page that used the first row or the row count would
    // ask about another version.
    TouchRow(1, [&] {
        EXPECT_EQ("Do you want to Update your System to 3.1-4 ? ", pPage->ConfirmBox()->informativeText());
        // A new offer arrives while the operator reads the question.
        Listener = Offer({"9.9-9"});
        // The record has now been overwritten in place and holds one package, 9.9-9. Looking up
        // row 1 again after Yes would no longer find 3.1-4, so the page has to keep the file name
        // from the time of the question.
        pPage->slotSetSUInfo(&Listener);
        Press(QMessageBox::Yes);
    });
    EXPECT_EQ(
        (QList<QByteArray>{"SystemUpdate", R"({"task": "ApplyPackage", "DebianPackage": "unit_3.1-4.deb"})"}),
        Next());
    // The page change for the meter boards follows the order to the server: first ApplyPackage,
    // then PageId 4.
    EXPECT_EQ((QList<QByteArray>{"Page", R"({"PageId": 4})"}), Next());
    // Row 0 is now the 9.9-9 package. No has to close the question without an order or a page
    // change.
    TouchRow(0, [&] { Press(QMessageBox::No); });
    ExpectNothingPublished();
}

TEST_F(UpdatePage, UpgradingStaysWhateverTheServerSaysNext) {
    Show();
    ASSERT_EQ(QByteArray("SystemUpdate"), Next().value(0));
    pPage->slotSetUpdateMessage("Installing unit_3.1-4.deb");
    EXPECT_FALSE(
        FpTest::Screenshot(pPage.get(), QString("software-upgrading-%1").arg(SizeSuffix())).isEmpty());
    // Words that might read as a failure are the server's text like any other.
    for (const char* pText : {"Installing unit_3.1-4.deb", "Unpacked with no errors",
                              "Install failed: bad package", "Request refused", ""}) {
        pPage->slotSetUpdateMessage(pText);
        // The upgrading state may not depend on the wording, because a page that fell back on a
        // word like "failed" would offer its buttons in the middle of an installation.
        EXPECT_TRUE(pPage->Upgrading()) << pText;
        EXPECT_NE(-1, pPage->Notice()->text().indexOf("Upgrading System.")) << pText;
        EXPECT_NE(-1, pPage->Notice()->text().indexOf(pText)) << pText;
        EXPECT_TRUE(pPage->Notice()->isVisibleTo(pPage.get())) << pText;
        // Without the Back button the operator can't leave the page while the upgrade runs.
        EXPECT_FALSE(pPage->BackButton()->isVisibleTo(pPage.get())) << pText;
        EXPECT_FALSE(pPage->Table()->isVisibleTo(pPage.get())) << pText;
        // Shown again, the page asks for no packages.
        Show();
    }
    ExpectNothingPublished();
}

// ---- factory reset and reboot ---------------------------------------------

namespace {
struct QuestionPages : PortFixture {
    // One entry for each command, in the order they ran, written by the responder at the moment of
    // the call.
    std::vector<std::string> NoticeWhenRun;
    void SetUp() override {
        PortFixture::SetUp();
        // Registers the type at run time too, so that the spy can copy the enum argument of
        // sigExitToPage.
        qRegisterMetaType<PageIndex_e>();
        // The recorder is shared by the whole program, and the tests here count its entries from
        // zero.
        Sim::Shell::ClearRecorded();
    }
    // The responder captures this fixture, so it has to go before the fixture does.
    void TearDown() override { Sim::Shell::SetResponder(nullptr); }
    // Notes when the question label was painted showing the notice.
    struct PaintWatch : QObject {
        bool NoticePainted = false;
        bool eventFilter(QObject* pObject, QEvent* pEvent) override {
            // The cast holds because Respond installs this filter on the question label and
            // nowhere else. The filter sees the paint event just before the label handles it, with
            // the text that is about to be drawn.
            if (pEvent->type() == QEvent::Paint &&
                static_cast<QLabel*>(pObject)->text().contains("Please wait..."))
                NoticePainted = true;
            // Passes the event on. Returning true would keep the label from being painted at all.
            return false;
        }
    } Watch;
    // Records whether the notice was on the screen when each command ran;
    // the command Failing fails.
    void Respond(cQuestionPage* pPage, const std::string& Failing) {
        Watch.NoticePainted = false;
        // A window gets its paint events once it is exposed, so without this wait the notice might
        // never count as painted.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pPage));
        pPage->Question()->installEventFilter(&Watch);
        Sim::Shell::SetResponder([this, Failing](const std::string& Command) {
            // Tells a notice that was really painted from one that was merely set as text: a
            // command run before the repaint is noted as "question".
            NoticeWhenRun.push_back(Watch.NoticePainted ? "notice" : "question");
            Sim::Shell::Result R;
            R.ExitStatus = Command == Failing ? 1 : 0;
            return R;
        });
    }
    static size_t Count() { return Sim::Shell::Recorded().size(); }
};
}  // namespace

TEST_F(QuestionPages, NoReturnsToTheSystemOptionsAndRunsNothing) {
    cResetFactory Reset;
    cSystemReboot Reboot;
    for (cQuestionPage* pPage : {static_cast<cQuestionPage*>(&Reset), static_cast<cQuestionPage*>(&Reboot)}) {
        pPage->InitPubMeters(pPub.get());
        pPage->show();
        QSignalSpy Spy(pPage, &cPageBase::sigExitToPage);
        TapText(pPage, "No");
        // Stops here when no signal came, since the next check reads the first entry.
        ASSERT_EQ(1, Spy.count());
        EXPECT_EQ(int(PI_SYSTEM_OPTIONS), int(Spy.at(0).at(0).value<PageIndex_e>()));
    }
    EXPECT_FALSE(FpTest::Screenshot(&Reset, QString("factory-reset-%1").arg(SizeSuffix())).isEmpty());
    EXPECT_FALSE(FpTest::Screenshot(&Reboot, QString("system-reboot-%1").arg(SizeSuffix())).isEmpty());
    // Gives a command that was put off to the event loop the chance to run before the count is
    // taken.
    QApplication::processEvents();
    EXPECT_EQ(0u, Count());
    ExpectNothingPublished();
}

TEST_F(QuestionPages, FactoryResetShowsItsNoticeThenRunsItsCommandsInOrder) {
    cResetFactory Page;
    Page.InitPubMeters(pPub.get());
    Page.show();
    Respond(&Page, "");
    TapText(&Page, "Yes");
    EXPECT_EQ((QList<QByteArray>{"Page", R"({"PageId": 5})"}), Next());
    // The commands may run from the event loop after the press, so events are pumped until the
    // sixth has been recorded.
    ASSERT_TRUE(FpTest::PumpUntil([] { return Count() == 6; }));
    // The order is part of the check: files are deleted first, then the script resets the
    // database, and the reboot comes last because nothing can be relied on to run after it.
    const std::vector<std::string> Expected = {
        "rm /root/qor_sysapp/qor_mirno_ui/database/*.json",
        "rm /root/qor_sysapp/qor_mirno_ui/database/tarvel_audio.db",
        "rm /root/qor_sysapp/qor_mirno_ui/database/tarvel_presets.db",
        "rm /run/shm/database/tarvel_audio.db",
        "sh /root/qor_sysapp/qor_mirno_ui/sys_scripts/db_reset.sh",
        "reboot",
    };
    EXPECT_EQ(Expected, Sim::Shell::Recorded());
    // Six entries of "notice" mean the operator could read the notice before the first command
    // started.
    EXPECT_EQ(std::vector<std::string>(6, "notice"), NoticeWhenRun);
    EXPECT_EQ(nullptr, VisibleButton(&Page, "Yes"));
    EXPECT_EQ(nullptr, VisibleButton(&Page, "Back"));
    EXPECT_FALSE(FpTest::Screenshot(&Page, QString("factory-reset-notice-%1").arg(SizeSuffix())).isEmpty());
}

TEST_F(QuestionPages, AFailedCommandIsReportedWithAWayBack) {
    // Ran counts the commands up to the end of the run, the failing one included. The script is
    // the fifth of six, so its failure stops the run at 5 and there is no reboot. The rm before it
    // may fail and the run still reaches 6.
    struct {
        bool Reset;
        const char* pFailing;
        size_t Ran;
    } const Cases[] = {
        {true, "sh /root/qor_sysapp/qor_mirno_ui/sys_scripts/db_reset.sh", 5},
        {true, "rm /run/shm/database/tarvel_audio.db", 6},  // a missing file is no failure
        {false, "reboot", 1},
    };
    for (const auto& C : Cases) {
        // The cases share one fixture, so the records of the case before have to be dropped.
        Sim::Shell::ClearRecorded();
        NoticeWhenRun.clear();
        std::unique_ptr<cQuestionPage> pPage;
        if (C.Reset)
            pPage = std::make_unique<cResetFactory>();
        else
            pPage = std::make_unique<cSystemReboot>();
        pPage->InitPubMeters(pPub.get());
        pPage->show();
        Respond(pPage.get(), C.pFailing);
        TapText(pPage.get(), "Yes");
        EXPECT_EQ((QList<QByteArray>{"Page", C.Reset ? R"({"PageId": 5})" : R"({"PageId": 6})"}), Next());
        ASSERT_TRUE(FpTest::PumpUntil([&] { return Count() == C.Ran; })) << C.pFailing;
        // Works out to true for 5 commands of the reset, false for all 6, and true for the reboot
        // page, whose single command is the one that fails.
        const bool Fails = C.Ran != 6 || !C.Reset;
        if (Fails) {
            // After the page number of the running action a second one, 1, follows, so the meter
            // boards don't stay on the notice of an action that has ended.
            EXPECT_EQ((QList<QByteArray>{"Page", R"({"PageId": 1})"}), Next()) << C.pFailing;
            EXPECT_NE(-1, pPage->Question()->text().indexOf("The command failed")) << C.pFailing;
            EXPECT_NE(nullptr, VisibleButton(pPage.get(), "Back")) << C.pFailing;
        } else {
            EXPECT_NE(-1, pPage->Question()->text().indexOf("The system will reboot now."));
            ExpectNothingPublished();
        }
        EXPECT_EQ(std::vector<std::string>(C.Ran, "notice"), NoticeWhenRun);
    }
}
