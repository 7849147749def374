// Start-up settings of the screens, and pictures taken on request and at exit.
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>

#include "ButtonStyle.h"
#include "ButtonStyled.h"
#include "FpTestBench.h"
#include "PageBase.h"
#include "ScreenCapture.h"

namespace {

TEST(Startup, TextIsLaidOutAt72Dpi) {
    FpTest::EnsureApplication();
    EXPECT_DOUBLE_EQ(QApplication::primaryScreen()->logicalDotsPerInch(), 72.0);
    QFont Font;
    Font.setPointSize(12);
    EXPECT_EQ(QFontInfo(Font).pixelSize(), 12);
}

TEST(Capture, PictureOnRequestAndAtExit) {
    FpTest::UseBuild(eFpBuildMeter);
    QTemporaryDir Dir;
    QByteArray Saved = qgetenv("UNIT_SCREENSHOT_DIR");
    qputenv("UNIT_SCREENSHOT_DIR", Dir.path().toLocal8Bit());
    cPageBase Page;
    cButtonStyled* pButton = new cButtonStyled(&Page);
    pButton->setStyleSheet(cButtonStyle::Get("RedGreen"));
    pButton->setGeometry(0, 0, 100, 100);
    Page.show();
    FpCapture::Install(&Page);
    QString Program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QString Requested = Dir.path() + "/" + Program + "-1.png";
    ::raise(SIGUSR1);
    EXPECT_TRUE(FpTest::PumpUntil([&] { return QFileInfo::exists(Requested); }));
    FpCapture::AtExit(&Page);
    QImage AtExit(Dir.path() + "/" + Program + ".png");
    ASSERT_FALSE(AtExit.isNull());
    EXPECT_EQ(AtExit.size(), QSize(480, 272));
    EXPECT_EQ(QColor(AtExit.pixel(50, 50)), QColor(255, 0, 0));
    qputenv("UNIT_SCREENSHOT_DIR", Saved);
}

TEST(Capture, PictureOnARequestFile) {
    FpTest::UseBuild(eFpBuildMeter);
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
    auto Request = [&](const QByteArray& Content) {
        QFile File(RequestPath);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Content);
    };

    // A request naming its picture.
    QString Named = SimRoot.path() + "/pictures/named.png";
    QDir().mkpath(SimRoot.path() + "/pictures");
    Request(Named.toLocal8Bit() + "\n");
    ASSERT_TRUE(FpTest::PumpUntil([&] { return QFileInfo::exists(Named); }));
    QImage Image(Named);
    ASSERT_FALSE(Image.isNull());
    EXPECT_EQ(Image.size(), QSize(480, 272));
    EXPECT_EQ(QColor(Image.pixel(50, 50)), QColor(255, 0, 0));
    EXPECT_FALSE(QFileInfo::exists(RequestPath));
    EXPECT_EQ(QDir(SimRoot.path() + "/pictures").entryList(QDir::Files), QStringList{"named.png"});

    // An empty request: the next numbered picture in the screenshot folder.
    Request(QByteArray());
    ASSERT_TRUE(FpTest::PumpUntil([&] { return !QDir(Shots.path()).entryList({"*.png"}, QDir::Files).isEmpty(); }));
    QStringList Pictures = QDir(Shots.path()).entryList({"*.png"}, QDir::Files);
    ASSERT_EQ(Pictures.size(), 1);
    QString Program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_TRUE(Pictures[0].startsWith(Program + "-")) << Pictures[0].toStdString();
    EXPECT_FALSE(QImage(Shots.path() + "/" + Pictures[0]).isNull());
    EXPECT_FALSE(QFileInfo::exists(RequestPath));

    for (auto [pName, Saved] : {std::pair{"UNIT_SIM_ROOT", SavedRoot}, std::pair{"UNIT_SCREENSHOT_DIR", SavedShots}}) {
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
    const struct {
        const char* pContent;
        int Clicks;
    } Cases[] = {{"240 120\n", 1}, {"10 10", 1}, {"900 120", 1}, {"240", 1}, {"x y", 1}, {" 201  139 ", 2}};
    for (const auto& Case : Cases) {
        Request(Case.pContent);
        ASSERT_TRUE(FpTest::PumpUntil([&] { return !QFileInfo::exists(RequestPath); })) << Case.pContent;
        FpTest::PumpUntil([] { return false; }, 50);
        EXPECT_EQ(Clicks, Case.Clicks) << Case.pContent;
    }
    if (SavedRoot.isNull())
        qunsetenv("UNIT_SIM_ROOT");
    else
        qputenv("UNIT_SIM_ROOT", SavedRoot);
}

}  // namespace
