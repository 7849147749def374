// Start-up settings of the screens, and pictures taken on request and at exit.
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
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
    // Pixels equal points times dpi over 72, so this holds only if the 72 dpi setting reached the
    // font system.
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
    // Installs the handling of SIGUSR1; raised without it, the signal would end the process.
    FpCapture::Install(&Page);
    QString Program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QString Requested = Dir.path() + "/" + Program + "-1.png";
    ::raise(SIGUSR1);
    // The file appears only while events are processed, so the test has to pump instead of
    // checking right after the signal.
    EXPECT_TRUE(FpTest::PumpUntil([&] { return QFileInfo::exists(Requested); }));
    // Writes its picture directly, under the plain program name without "-1".
    FpCapture::AtExit(&Page);
    QImage AtExit(Dir.path() + "/" + Program + ".png");
    ASSERT_FALSE(AtExit.isNull());
    EXPECT_EQ(AtExit.size(), QSize(480, 272));
    // The button fills 0,0 to 99,99, so this pixel shows its colour at rest.
    EXPECT_EQ(QColor(AtExit.pixel(50, 50)), QColor(255, 0, 0));
    qputenv("UNIT_SCREENSHOT_DIR", Saved);
}

}  // namespace
