// Styled buttons and labels, the page base, and pictures of them.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "ButtonMain.h"
#include "ButtonStyle.h"
#include "ButtonStyled.h"
#include "FpTestBench.h"
#include "LabelMenu.h"
#include "LabelStyle.h"
#include "LabelStyled.h"
#include "PageBase.h"
#include "ScreenCapture.h"

namespace {

class WidgetTest : public ::testing::Test {
protected:
    // Widgets read the build while they are constructed, so it must be set before a test creates
    // one.
    void SetUp() override { FpTest::UseBuild(eFpBuildMenu); }
};

// Draws the widget into an image and reads one point in the widget's own coordinates. grab also
// works on a widget that was never shown.
QColor Pixel(QWidget* pWidget, QPoint At) { return QColor(pWidget->grab().toImage().pixel(At)); }

// The font size depends on the build, 10 pixels for the two menu builds and 12 for the two meter
// builds; the other defaults are the same on all four.
TEST_F(WidgetTest, ButtonTakesItsDefaults) {
    struct Case {
        FpBuild_e Build;
        int iFontPx;
    } Cases[] = {{eFpBuildMenu, 10}, {eFpBuildMenuB, 10}, {eFpBuildMeter, 12}, {eFpBuildMeterB, 12}};
    for (const Case& C : Cases) {
        FpTest::UseBuild(C.Build);
        cButtonStyled Button;
        EXPECT_EQ(Button.styleSheet(), cButtonStyle::Get("GreenWhiteGreen"));
        EXPECT_FALSE(Button.isCheckable());
        EXPECT_EQ(Button.focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(Button.font().pixelSize(), C.iFontPx);
        EXPECT_TRUE(Button.font().fixedPitch());
        EXPECT_TRUE(Button.font().styleStrategy() & QFont::PreferAntialias);
    }
}

TEST_F(WidgetTest, ButtonShowsItsStylesBackground) {
    cButtonStyled Button;
    Button.setStyleSheet(cButtonStyle::Get("PinkRed"));
    Button.setGeometry(0, 0, 80, 40);
    // The point is halfway across and 6 pixels down, past the 2-pixel border, so it reads the
    // plain background.
    EXPECT_EQ(Pixel(&Button, QPoint(40, 6)), QColor(217, 149, 143));
    // setChecked has no effect on a button that is not checkable, so this has to come first.
    Button.setCheckable(true);
    Button.setChecked(true);
    EXPECT_EQ(Pixel(&Button, QPoint(40, 6)), QColor(255, 0, 0));
    // The button is still checked at this point. Grey wins over the checked red because the
    // disabled rule stands last in the sheet.
    Button.setEnabled(false);
    EXPECT_EQ(Pixel(&Button, QPoint(40, 6)), QColor(128, 128, 128));
}

TEST_F(WidgetTest, MainMenuButtonOfEachBuild) {
    struct Case {
        FpBuild_e Build;
        // The button keeps 10 pixels from the right edge of its screen: 210 + 100 = 310 of 320 on
        // eFpBuildMenu, and 330 + 140 = 470 of 480 on eFpBuildMenuB.
        QRect Rect;
        int iFontPx;
    } Cases[] = {
        {eFpBuildMenu, QRect(210, 10, 100, 40), 16},
        {eFpBuildMenuB, QRect(330, 10, 140, 45), 18},
        {eFpBuildMeter, QRect(370, 10, 100, 30), 16},
        {eFpBuildMeterB, QRect(210, 10, 100, 30), 16},
    };
    for (const Case& C : Cases) {
        FpTest::UseBuild(C.Build);
        cButtonMain Button;
        EXPECT_EQ(Button.geometry(), C.Rect);
        EXPECT_EQ(Button.text(), "Main Menu");
        EXPECT_EQ(Button.font().pixelSize(), C.iFontPx);
        EXPECT_EQ(Button.styleSheet(), cButtonStyle::Get("GreenWhiteGreen"));
    }
}

// Three outcomes: a null path leaves the button as it was, a path without a picture makes it flat
// but gives no icon, and a real picture gives both.
TEST_F(WidgetTest, BackgroundImage) {
    cButtonStyled NoPath;
    NoPath.SetBackgroundImage(nullptr);
    EXPECT_FALSE(NoPath.isFlat());

    cButtonStyled Missing;
    Missing.SetBackgroundImage("/nonexistent/picture.png");
    EXPECT_TRUE(Missing.isFlat());
    EXPECT_TRUE(Missing.icon().isNull());

    // The directory and the picture in it are removed when this object goes out of scope.
    QTemporaryDir Dir;
    QImage Image(8, 8, QImage::Format_RGB32);
    Image.fill(Qt::blue);
    QString Path = Dir.path() + "/icon.png";
    ASSERT_TRUE(Image.save(Path));
    cButtonStyled WithImage;
    WithImage.SetBackgroundImage(Path.toLocal8Bit().constData());
    EXPECT_TRUE(WithImage.isFlat());
    EXPECT_FALSE(WithImage.icon().isNull());
    // The icon size is fixed and does not follow the picture, which is only 8 by 8.
    EXPECT_EQ(WithImage.iconSize(), QSize(220, 63));
}

TEST_F(WidgetTest, LabelDefaultsAndTitleLabel) {
    cLabelStyled Label;
    EXPECT_EQ(Label.styleSheet(), cLabelStyle::Get("YellowLightBlack"));
    EXPECT_EQ(Label.font().pixelSize(), 12);
    EXPECT_EQ(Label.focusPolicy(), Qt::NoFocus);

    cLabelMenu Title;
    EXPECT_EQ(Title.geometry(), QRect(10, 11, 200, 28));
    EXPECT_EQ(Title.font().pixelSize(), 18);
    EXPECT_TRUE(Title.font().italic());
    EXPECT_EQ(Title.styleSheet(), cLabelStyle::Get("BlackPlum"));
}

// Only the value 1 gives italics. Other numbers, even ones outside the enumeration such as -1,
// give upright text, and the pixel size is applied in each case.
TEST_F(WidgetTest, AdjustFontMakesItalicOnlyForStyleOne) {
    struct Case {
        int iStyle;
        bool bItalic;
    } Cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    for (const Case& C : Cases) {
        cLabelStyled Label;
        Label.AdjustFont(22, static_cast<FontStyle_e>(C.iStyle));
        EXPECT_EQ(Label.font().pixelSize(), 22);
        EXPECT_EQ(Label.font().italic(), C.bItalic) << C.iStyle;
        EXPECT_TRUE(Label.font().fixedPitch());
    }
}

TEST_F(WidgetTest, ElidedTextFitsTheLabel) {
    cLabelMenu Label;
    Label.show();
    const QString Long = "A very long preset name that cannot possibly fit the title";
    Label.SetElidedText(Long);
    // 0x2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(Label.text().endsWith(QChar(0x2026)));
    EXPECT_FALSE(Label.wordWrap());
    // Measured with the label's own font, since the cut depends on it. The title label is 200
    // pixels wide.
    EXPECT_LE(QFontMetrics(Label.font()).horizontalAdvance(Label.text()), Label.width());
    // A text that fits is kept whole, and nothing of the earlier shortened text remains.
    Label.SetElidedText("Short");
    EXPECT_EQ(Label.text(), "Short");
}

TEST_F(WidgetTest, PageBaseIsABlackScreen) {
    struct Case {
        FpBuild_e Build;
        QSize Size;
    } Cases[] = {{eFpBuildMenu, {320, 240}}, {eFpBuildMenuB, {480, 272}}, {eFpBuildMeter, {480, 272}}};
    for (const Case& C : Cases) {
        FpTest::UseBuild(C.Build);
        cPageBase Page;
        EXPECT_EQ(Page.geometry(), QRect(QPoint(0, 0), C.Size));
        EXPECT_TRUE(Page.autoFillBackground());
        // The last pixel, (319, 239) on the small screen, shows that the black reaches the far
        // corner.
        EXPECT_EQ(Pixel(&Page, QPoint(C.Size.width() - 1, C.Size.height() - 1)), QColor(Qt::black));
    }
}

// A window that shows the page a page asks for, as the programs' main
// windows do.
TEST_F(WidgetTest, PagesSwitchThroughTheirExitSignals) {
    QStackedWidget Stack;
    cPageBase* Pages[4];
    // The loop variable is a reference to the pointer, so the assignment fills the array itself.
    // addWidget makes the stack the owner of each page.
    for (cPageBase*& pPage : Pages) {
        pPage = new cPageBase();
        Stack.addWidget(pPage);
        // The page number is used directly as the stack index, so pages must be added in the order
        // of their numbers. Passing the stack as context ends the connection when the stack is
        // destroyed.
        QObject::connect(pPage, &cPageBase::sigExitToPage, &Stack,
                         [&Stack](PageIndex_e Page) { Stack.setCurrentIndex(static_cast<int>(Page)); });
        QObject::connect(pPage, &cPageBase::sigExitToMainMenu, &Stack,
                         [&Stack] { Stack.setCurrentIndex(0); });
    }
    cButtonMain* pMain = new cButtonMain(Pages[2]);
    // One signal is connected straight to another: a tap emits clicked, which emits the page's
    // sigExitToMainMenu, and the lambda above then shows page 0.
    QObject::connect(pMain, &QPushButton::clicked, Pages[2], &cPageBase::sigExitToMainMenu);
    Stack.show();
    emit Pages[0]->sigExitToPage(static_cast<PageIndex_e>(2));
    EXPECT_EQ(Stack.currentWidget(), Pages[2]);
    FpTest::Tap(pMain);
    EXPECT_EQ(Stack.currentWidget(), Pages[0]);
    Pages[1]->sltForceCancelExit();  // the base has nothing to abandon
    EXPECT_EQ(Stack.currentWidget(), Pages[0]);
}

// On eFpBuildMeter Qt draws "Red" as blue, because that build's colours are held with red and blue
// swapped for its panel. A plain grab would therefore show the wrong colours, and PanelImage gives
// the ones seen on the panel. On eFpBuildMenu the two agree.
TEST_F(WidgetTest, PictureShowsThePanelsColours) {
    struct Case {
        FpBuild_e Build;
        QColor Rendered;
    } Cases[] = {{eFpBuildMenu, QColor(255, 0, 0)}, {eFpBuildMeter, QColor(0, 0, 255)}};
    for (const Case& C : Cases) {
        FpTest::UseBuild(C.Build);
        cPageBase Page;
        cButtonStyled* pButton = new cButtonStyled(&Page);
        pButton->setStyleSheet(cButtonStyle::Get("RedGreen"));
        // This puts the button's centre at (10 + 50, 10 + 25) = (60, 35), the point probed below;
        // (200, 200) lies outside it on the black page.
        pButton->setGeometry(10, 10, 100, 50);
        // What Qt draws for "Red" on this build, and what the panel shows.
        EXPECT_EQ(Pixel(&Page, QPoint(60, 35)), C.Rendered);
        QImage Shown = FpCapture::PanelImage(&Page);
        EXPECT_EQ(QColor(Shown.pixel(60, 35)), QColor(255, 0, 0));
        EXPECT_EQ(QColor(Shown.pixel(200, 200)), QColor(0, 0, 0));
        QTemporaryDir Dir;
        // The directory "sub" does not exist yet, so Grab has to create it before it can write the
        // file.
        QString Path = Dir.path() + "/sub/page.png";
        ASSERT_TRUE(FpCapture::Grab(&Page, Path));
        QImage Read(Path);
        EXPECT_EQ(Read.size(), Page.size());
        // The saved file must hold the panel's colours too, not those Qt drew.
        EXPECT_EQ(QColor(Read.pixel(60, 35)), QColor(255, 0, 0));
    }
}

}  // namespace
