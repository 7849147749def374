// Start-up settings of the screens, and pictures taken on request and at exit.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QSlider>
#include <QStringListModel>
#include <QTemporaryDir>

#include "ButtonStyle.h"
#include "ButtonStyled.h"
#include "FpTestBench.h"
#include "PageBase.h"
#include "ScreenCapture.h"

namespace {

TEST(Startup, TextIsLaidOutAt72Dpi) {
    FpTest::EnsureApplication();
    // At 72 dpi one point is one pixel, so 12 pt must give 12 pixels below; at 96 dpi it would
    // give 16.
    EXPECT_DOUBLE_EQ(QApplication::primaryScreen()->logicalDotsPerInch(), 72.0);
    QFont Font;
    Font.setPointSize(12);
    EXPECT_EQ(QFontInfo(Font).pixelSize(), 12);
}

TEST(Capture, PictureOnRequestAndAtExit) {
    FpTest::UseBuild(eFpBuildMeter);
    QTemporaryDir Dir;
    // Kept so that the end of the test can put the variable back; the tests share one process
    // environment.
    QByteArray Saved = qgetenv("UNIT_SCREENSHOT_DIR");
    qputenv("UNIT_SCREENSHOT_DIR", Dir.path().toLocal8Bit());
    cPageBase Page;
    cButtonStyled* pButton = new cButtonStyled(&Page);
    pButton->setStyleSheet(cButtonStyle::Get("RedGreen"));
    // Covers the page's top left corner, so pixel 50,50 of the picture lies in the middle of the
    // button.
    pButton->setGeometry(0, 0, 100, 100);
    Page.show();
    // Must come before the signal is raised: the default action of SIGUSR1 would end the test
    // program.
    FpCapture::Install(&Page);
    QString Program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QString Requested = Dir.path() + "/" + Program + "-1.png";
    ::raise(SIGUSR1);
    // The picture is awaited with the event loop running, not expected as soon as raise returns.
    EXPECT_TRUE(FpTest::PumpUntil([&] { return QFileInfo::exists(Requested); }));
    // This picture has no number in its name, so it does not overwrite the requested one. It must
    // be there when the call returns, as nothing is pumped in between.
    FpCapture::AtExit(&Page);
    QImage AtExit(Dir.path() + "/" + Program + ".png");
    ASSERT_FALSE(AtExit.isNull());
    EXPECT_EQ(AtExit.size(), QSize(480, 272));
    EXPECT_EQ(QColor(AtExit.pixel(50, 50)), QColor(255, 0, 0));
    // A variable that was unset comes back empty, which Screenshot in the test bench treats like
    // unset.
    qputenv("UNIT_SCREENSHOT_DIR", Saved);
}

TEST(Capture, PictureOnARequestFile) {
    FpTest::UseBuild(eFpBuildMeter);
    // Two folders keep requests and numbered pictures apart, so each check below sees only its own
    // files.
    QTemporaryDir SimRoot, Shots;
    QByteArray SavedRoot = qgetenv("UNIT_SIM_ROOT"), SavedShots = qgetenv("UNIT_SCREENSHOT_DIR");
    qputenv("UNIT_SIM_ROOT", SimRoot.path().toLocal8Bit());
    qputenv("UNIT_SCREENSHOT_DIR", Shots.path().toLocal8Bit());
    cPageBase Page;
    cButtonStyled* pButton = new cButtonStyled(&Page);
    pButton->setStyleSheet(cButtonStyle::Get("RedGreen"));
    pButton->setGeometry(0, 0, 100, 100);
    Page.show();
    FpCapture::Install(&Page);
    QString RequestPath = SimRoot.path() + "/screenshot-request";
    // ASSERT needs a function that returns void, which this lambda is; a failure leaves the
    // lambda, not the test.
    auto Request = [&](const QByteArray& Content) {
        QFile File(RequestPath);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Content);
    };

    // A request naming its picture.
    QString Named = SimRoot.path() + "/pictures/named.png";
    QDir().mkpath(SimRoot.path() + "/pictures");
    // The line end must not become part of the file name.
    Request(Named.toLocal8Bit() + "\n");
    ASSERT_TRUE(FpTest::PumpUntil([&] { return QFileInfo::exists(Named); }));
    QImage Image(Named);
    ASSERT_FALSE(Image.isNull());
    EXPECT_EQ(Image.size(), QSize(480, 272));
    EXPECT_EQ(QColor(Image.pixel(50, 50)), QColor(255, 0, 0));
    // The request file is gone once served, so the same request is not carried out twice.
    EXPECT_FALSE(QFileInfo::exists(RequestPath));
    // Nothing else may be left in the folder, such as a temporary file from writing the picture.
    EXPECT_EQ(QDir(SimRoot.path() + "/pictures").entryList(QDir::Files), QStringList{"named.png"});

    // An empty request: the next numbered picture in the screenshot folder.
    Request(QByteArray());
    // Waits for any PNG, since the number depends on the pictures this process has already taken.
    // For the same reason only the start of the name is checked below.
    ASSERT_TRUE(
        FpTest::PumpUntil([&] { return !QDir(Shots.path()).entryList({"*.png"}, QDir::Files).isEmpty(); }));
    QStringList Pictures = QDir(Shots.path()).entryList({"*.png"}, QDir::Files);
    ASSERT_EQ(Pictures.size(), 1);
    QString Program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_TRUE(Pictures[0].startsWith(Program + "-")) << Pictures[0].toStdString();
    EXPECT_FALSE(QImage(Shots.path() + "/" + Pictures[0]).isNull());
    EXPECT_FALSE(QFileInfo::exists(RequestPath));

    for (auto [pName, Saved] :
         {std::pair{"UNIT_SIM_ROOT", SavedRoot}, std::pair{"UNIT_SCREENSHOT_DIR", SavedShots}}) {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing, so both states are restored exactly.
        if (Saved.isNull())
            qunsetenv(pName);
        else
            qputenv(pName, Saved);
    }
}

TEST(Capture, TapOnARequestFile) {
    FpTest::UseBuild(eFpBuildMeter);
    QTemporaryDir SimRoot;
    QByteArray SavedRoot = qgetenv("UNIT_SIM_ROOT");
    qputenv("UNIT_SIM_ROOT", SimRoot.path().toLocal8Bit());
    cPageBase Page;
    cButtonStyled* pButton = new cButtonStyled(&Page);
    // Covers x 200 to 279 and y 100 to 139 of the page.
    pButton->setGeometry(200, 100, 80, 40);
    int Clicks = 0;
    QObject::connect(pButton, &QPushButton::clicked, [&] { ++Clicks; });
    Page.show();
    FpCapture::Install(&Page);
    const QString RequestPath = SimRoot.path() + "/tap-request";
    auto Request = [&](const QByteArray& Content) {
        QFile File(RequestPath);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Content);
    };
    // 240,120 hits the button. 10,10 misses it, 900 lies off the 480 pixel wide page, and "240"
    // and "x y" are not two numbers, so the count stays at 1. The last case has stray blanks and
    // hits the button's bottom row, which makes 2.
    const struct {
        const char* pContent;
        // The running total after this case, not the clicks of the case alone.
        int Clicks;
    } Cases[] = {{"240 120\n", 1}, {"10 10", 1}, {"900 120", 1}, {"240", 1}, {"x y", 1}, {" 201  139 ", 2}};
    for (const auto& Case : Cases) {
        Request(Case.pContent);
        // The file must disappear for malformed requests too, or they would be read again and
        // again.
        ASSERT_TRUE(FpTest::PumpUntil([&] { return !QFileInfo::exists(RequestPath); })) << Case.pContent;
        // Runs the event loop for a further 50 ms, so a late or doubled click is still counted;
        // the false result is expected.
        FpTest::PumpUntil([] { return false; }, 50);
        EXPECT_EQ(Clicks, Case.Clicks) << Case.pContent;
    }
    if (SavedRoot.isNull())
        qunsetenv("UNIT_SIM_ROOT");
    else
        qputenv("UNIT_SIM_ROOT", SavedRoot);
}

TEST(Capture, ShownTextsOnARequestFile) {
    FpTest::UseBuild(eFpBuildMeter);
    QTemporaryDir SimRoot;
    QByteArray SavedRoot = qgetenv("UNIT_SIM_ROOT");
    qputenv("UNIT_SIM_ROOT", SimRoot.path().toLocal8Bit());
    cPageBase Page;
    QWidget* pArea = new QWidget(&Page);
    // The label sits at 10,5 inside this area at 100,20, so its line must say 110,25: positions
    // count from the page, not from the parent.
    pArea->setGeometry(100, 20, 200, 200);
    QLabel* pNumber = new QLabel(QStringLiteral("-23.0"), pArea);
    pNumber->setGeometry(10, 5, 60, 30);
    // Hidden, so no line is expected for it below.
    QLabel* pHidden = new QLabel(QStringLiteral("not shown"), &Page);
    pHidden->hide();
    cButtonStyled* pButton = new cButtonStyled(&Page);
    // A line break in a text must come out as a backslash and n, or it would split the entry in
    // two.
    pButton->setText(QStringLiteral("Set to \n Flat"));
    pButton->setGeometry(0, 200, 80, 40);
    QListView* pList = new QListView(&Page);
    pList->setGeometry(300, 60, 100, 100);
    // Each row gets a line of its own with the position of the whole list. The tab is escaped as
    // well, because tabs separate the fields.
    QStringListModel Rows({QStringLiteral("Coding Mode\n3/2"), QStringLiteral("Tab\there")});
    pList->setModel(&Rows);
    // Without scroll bars the list adds no widgets of that kind to the output.
    pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSlider* pSlider = new QSlider(Qt::Horizontal, &Page);
    pSlider->setRange(-6, 6);
    pSlider->setValue(-3);
    pSlider->setGeometry(10, 100, 80, 20);
    Page.show();
    FpCapture::Install(&Page);

    const QString Target = SimRoot.path() + "/texts.txt";
    {
        QFile File(SimRoot.path() + "/text-request");
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Target.toLocal8Bit() + "\n");
    }
    ASSERT_TRUE(FpTest::PumpUntil([&] { return QFileInfo::exists(Target); }));
    QFile Out(Target);
    ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
    QStringList Lines = QString::fromUtf8(Out.readAll()).split('\n', Qt::SkipEmptyParts);
    // Sorted, so the test does not depend on the order in which the widgets are visited.
    Lines.sort();
    EXPECT_EQ(Lines,
              (QStringList{"QLabel\t110,25,60,30\t-23.0", "QListView\t300,60,100,100\tCoding Mode\\n3/2",
                           "QListView\t300,60,100,100\tTab\\there", "QSlider\t10,100,80,20\t-3",
                           "cButtonStyled\t0,200,80,40\tSet to \\n Flat"}));
    EXPECT_FALSE(QFileInfo::exists(SimRoot.path() + "/text-request"));
    if (SavedRoot.isNull())
        qunsetenv("UNIT_SIM_ROOT");
    else
        qputenv("UNIT_SIM_ROOT", SavedRoot);
}

}  // namespace
