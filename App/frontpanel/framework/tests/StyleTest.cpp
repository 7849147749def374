// Named colours and the style sheets built from them.
#include <gtest/gtest.h>

#include <cstdio>

#include "ButtonStyle.h"
#include "FpTestBench.h"
#include "LabelStyle.h"
#include "SysColor.h"

namespace {

// Ends the capture and returns all that was printed since CaptureStdout, so each call needs a
// CaptureStdout of its own before it. The flush pushes out text still held in the stdio buffer.
std::string Captured() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

class StyleTest : public ::testing::Test {
protected:
    // The chosen build is shared by the whole program and some tests finish on another one, so
    // each test starts by setting it again.
    void SetUp() override { FpTest::UseBuild(eFpBuildMenu); }
};

// "Violet" is looked up under both builds and must give two different colours, which shows that
// changing the build also changes the colour table.
TEST_F(StyleTest, ColourStringsOfTheMenuTable) {
    struct Case {
        FpBuild_e Build;
        const char* pName;
        const char* pExpected;
    } Cases[] = {
        {eFpBuildMenu, "TransParentBlack", "rgba(0, 0, 0, 0)"},
        {eFpBuildMenu, "Red", "rgba(255, 0, 0, 255)"},
        {eFpBuildMenu, "Zambezi", "rgba(92, 87, 87, 255)"},
        {eFpBuildMenu, "Violet", "rgba(113, 88, 141, 255)"},
        {eFpBuildMenu, "Christalle", "rgba(51, 0, 102, 255)"},
        {eFpBuildMenuB, "Violet", "rgba(238, 130, 238, 255)"},
        {eFpBuildMenuB, "Gray", "rgba(128, 128, 128, 255)"},
    };
    for (const Case& C : Cases) {
        FpTest::UseBuild(C.Build);
        EXPECT_EQ(cSysColor::GetColorString(C.pName).toStdString(), C.pExpected)
            << C.pName << " build " << C.Build;
    }
    // The last case leaves eFpBuildMenuB selected, while the count below is that of the
    // eFpBuildMenu table.
    FpTest::UseBuild(eFpBuildMenu);
    EXPECT_EQ(cSysColor::Count(), 44);
}

// Names are matched by case: "Red" is in the table but "red" is not. The caller still gets a
// usable colour, opaque red, and the exact comparison allows one report line and no more.
TEST_F(StyleTest, UnknownColourIsReportedAndGivesRed) {
    testing::internal::CaptureStdout();
    QColor C = cSysColor::GetColor("red");
    EXPECT_EQ(Captured(), "BRX_ERROR : Color red could not be found in the color map.\n");
    EXPECT_EQ(C, QColor(255, 0, 0, 255));
}

TEST_F(StyleTest, SwapRedAndBlueKeepsGreenAndAlpha) {
    // Four different values make any misplaced channel show up.
    EXPECT_EQ(cSysColor::SwapRedAndBlue(QColor(1, 2, 3, 4)), QColor(3, 2, 1, 4));
}

// The whole sheet is compared here; the next test looks at fragments only. The order of the rules
// matters: among equally specific rules Qt lets the last one win, so a button that is both checked
// and disabled takes the disabled colours.
TEST_F(StyleTest, ButtonSheetOfGreenWhiteGreen) {
    EXPECT_EQ(
        cButtonStyle::Get("GreenWhiteGreen").toStdString(),
        "QPushButton, QLabel{color: rgba(0, 0, 0, 255);background-color: rgba(0, 187, 0, 255);"
        "border-width: 2px;border-color: grey;border-style: outset;border-radius: 6px;padding: 3px;}"
        "QPushButton:pressed{color: black;background-color: white;border-style: inset;}"
        "QPushButton:checked{color: rgba(0, 0, 0, 255);background-color: rgba(0, 187, 0, 255);"
        "border-style: inset;}"
        "QPushButton:disabled{color: black;background-color: rgba(128, 128, 128, 255);border-style: flat;}");
}

TEST_F(StyleTest, ButtonSheetsTakeTheirRowsColours) {
    struct Case {
        FpBuild_e Build;
        const char* pStyle;
        // A fragment of the sheet. Where it begins with a brace it is tied to the start of a rule,
        // so "color:" cannot match the tail of "background-color:".
        const char* pPart;
    } Cases[] = {
        {eFpBuildMenu, "PinkRed",
         "{color: rgba(255, 255, 255, 255);background-color: rgba(217, 149, 143, 255);border-width: 2px;"},
        {eFpBuildMenu, "PinkRed",
         "QPushButton:checked{color: rgba(0, 0, 0, 255);background-color: rgba(255, 0, 0, 255);"},
        {eFpBuildMenu, "Transparent", "background-color: rgba(0, 0, 0, 0);border-width: 0px;"},
        {eFpBuildMenu, "Yellow", "{color: rgba(255, 221, 51, 255);background-color: rgba(0, 0, 0, 255);"},
        {eFpBuildMenu, "AquaWhite", "border-style: outset;border-radius: 8px;"},
        {eFpBuildMenuB, "GreenWhiteGreen", "border-color: #5C5757;"},
        {eFpBuildMenuB, "GreenWhiteGreen",
         "QPushButton:checked{color: rgba(255, 255, 255, 255);background-color: rgba(0, 187, 0, 255);"},
        {eFpBuildMenuB, "GreenWhiteLight",
         "{color: rgba(255, 255, 255, 255);background-color: rgba(0, 102, 0, 255);"},
        {eFpBuildMenuB, "AquaWhite",
         "border-width: 0px;border-color: #5C5757;border-style: outset;border-radius: 3px;"},
        {eFpBuildMenuB, "LonestarViolet",
         "QPushButton:checked{color: rgba(0, 0, 0, 255);background-color: rgba(238, 130, 238, 255);"},
    };
    // The build has to be set before Get, as the same name gives different sheets: GreenWhiteGreen
    // has a grey border on one build and #5C5757 on the other.
    for (const Case& C : Cases) {
        FpTest::UseBuild(C.Build);
        EXPECT_NE(cButtonStyle::Get(C.pStyle).indexOf(C.pPart), -1) << C.pStyle << ": " << C.pPart;
    }
}

// Init may run many times in one process and must not add a style twice. The counts are fixed
// numbers, so they have to be changed along with the tables.
TEST_F(StyleTest, TablesHoldEveryStyleOnceAfterRepeatedInit) {
    cButtonStyle::Init();
    cButtonStyle::Init();
    cLabelStyle::Init();
    EXPECT_EQ(cButtonStyle::Count(), 28);
    EXPECT_EQ(cLabelStyle::Count(), 8);
    // This style is absent from the eFpBuildMenu table but present for eFpBuildMenuB, whose count
    // is one higher.
    EXPECT_TRUE(cButtonStyle::Get("LonestarViolet").isEmpty());
    FpTest::UseBuild(eFpBuildMenuB);
    EXPECT_EQ(cButtonStyle::Count(), 29);
}

// Buttons and labels differ here: an unknown button style prints nothing, while an unknown label
// style prints an error line. Both return an empty sheet.
TEST_F(StyleTest, UnknownButtonStyleIsSilentlyEmpty) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(cButtonStyle::Get("NoSuchStyle").isEmpty());
    EXPECT_EQ(Captured(), "");
}

TEST_F(StyleTest, LabelSheets) {
    EXPECT_EQ(cLabelStyle::Get("BlackPlum").toStdString(),
              "QLabel{color: rgba(204, 153, 255, 255);background-color: rgba(0, 0, 0, 255);border-width: 1px;"
              "border-color: black;border-style: solid;border-radius: 0;padding: 3px;font-family: Arial;"
              "padding-left: 5px;padding-right: 5px;}");
    EXPECT_NE(cLabelStyle::Get("AnakiwaBlack").indexOf("background-color: rgba(153, 204, 255, 255);"), -1);
    // The radius goes into the sheet as a bare number, without the "px" that button sheets have.
    EXPECT_NE(cLabelStyle::Get("OrangePeel").indexOf("border-radius: 3;"), -1);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(cLabelStyle::Get("NoSuchLabel").isEmpty());
    EXPECT_EQ(Captured(), "BRX_ERROR : Style string NoSuchLabel could not be found in the list.\n");
}

TEST_F(StyleTest, StyleUsingUnknownColoursFallsBackToRed) {
    testing::internal::CaptureStdout();
    // The arguments after the name are background, text and corner radius. Neither colour exists,
    // so both turn into the fallback red, but the style is still stored and can be fetched. The
    // radius of 255 appears in the sheet unchanged.
    cLabelStyle::SetStyle("Odd", "NoBackground", "NoText", 255);
    std::string Out = Captured();
    EXPECT_NE(Out.find("Color NoBackground could not be found"), std::string::npos);
    EXPECT_NE(
        cLabelStyle::Get("Odd").indexOf("color: rgba(255, 0, 0, 255);background-color: rgba(255, 0, 0, 255);"
                                        "border-width: 1px;border-color: black;border-style: solid;"
                                        "border-radius: 255;"),
        -1);
}

}  // namespace
