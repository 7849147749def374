// The meter program's own colour, button and label tables as its widgets get
// them: on the 480x272 panel every named colour comes exchanged, red for blue.

#include <gtest/gtest.h>

#include <cstdio>

#include "ButtonStyle.h"
#include "LabelStyle.h"
#include "SysColor.h"

namespace {

#ifdef PANELMETER_B
// Rgba() then returns its components in the order given.
constexpr bool Exchanged = false;
#else
// Here Rgba(255, 128, 0) gives "rgba(0, 128, 255, 255)". Colours with equal red and blue, such as
// green, gray and black, read the same in both builds, so some expectations spell them out
// directly.
constexpr bool Exchanged = true;
#endif

// Ends a capture begun with CaptureStdout() and returns its text. Each capture must be closed this
// way before the next one starts, because the test library allows only one at a time.
std::string Captured() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The sheet text of a colour as registered, exchanged where the panel wants it.
std::string Rgba(int R, int G, int B, int A = 255) {
    // Only these local copies are exchanged, so tests always pass colours as red, green, blue. The
    // longest text for components up to 255 has 24 characters and fits the buffer.
    if (Exchanged) std::swap(R, B);
    char Text[40];
    std::snprintf(Text, sizeof Text, "rgba(%d, %d, %d, %d)", R, G, B, A);
    return Text;
}

TEST(MeterStyle, ColoursOfTheMeterTable) {
    const struct {
        const char* pName;
        std::string Expected;
    } Cases[] = {
        {"Green", "rgba(0, 255, 0, 255)"},  // the menu's is 0, 187, 0
        {"Gray", "rgba(127, 127, 127, 255)"},
        {"Red", Rgba(255, 0, 0)},
        {"Orange", Rgba(255, 128, 0)},
        {"Pink", Rgba(240, 16, 160)},
        {"TanOrange", Rgba(255, 155, 55)},
        {"Malibu", Rgba(0, 224, 149)},
        {"RedLight", Rgba(255, 204, 204)},
#ifdef PANELMETER_B
        {"DarkOliveGreen", Rgba(85, 107, 63)},
#else
        {"DarkOliveGreen", Rgba(55, 81, 30)},
#endif
        {"TransParentBlack", "rgba(0, 0, 0, 0)"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(cSysColor::GetColorString(C.pName).toStdString(), C.Expected) << C.pName;
    // The total catches an entry added or lost among the colours not named above.
    EXPECT_EQ(cSysColor::Count(), 42);
}

// An unknown name is not an error for the caller: it gets a usable sheet text, red as the panel
// wants it, which is "rgba(0, 0, 255, 255)" where red and blue are exchanged.
TEST(MeterStyle, AColourOnlyTheMenuHasIsReportedAndGivesRed) {
    testing::internal::CaptureStdout();
    const QString Sheet = cSysColor::GetColorString("Zambezi");
    EXPECT_EQ(Captured(), "BRX_ERROR : Color Zambezi could not be found in the color map.\n");
    EXPECT_EQ(Sheet.toStdString(), Rgba(255, 0, 0));
}

// Each case looks for a fragment of a style's sheet, which ties the style to its colours without
// fixing the rest of the text.
TEST(MeterStyle, ButtonSheetsTakeTheMeterColours) {
    cButtonStyle::Init();  // twice filled, each style once
    EXPECT_EQ(cButtonStyle::Count(), 37);
    const struct {
        const char* pStyle;
        std::string Part;
    } Cases[] = {
        {"GreenWhiteGreen", "QPushButton, QLabel{color: " + Rgba(0, 0, 0) +
                                ";background-color: " + Rgba(0, 255, 0) +
                                ";border-width: 2px;border-color: grey;border-style: outset;"
                                "border-radius: 8px;"},
        {"OrangeGreen",
         "QPushButton:checked{color: " + Rgba(0, 0, 0) + ";background-color: " + Rgba(255, 155, 55) + ";"},
        {"PinkRedSm", "{color: " + Rgba(0, 0, 0) + ";background-color: " + Rgba(217, 149, 143) +
                          ";border-width: 0px;border-color: grey;border-style: outset;border-radius: 3px;"},
        {"BlackYellow", "{color: " + Rgba(255, 221, 51) + ";background-color: rgba(0, 0, 0, 0);"},
        {"RedWhite", "QPushButton:disabled{color: black;background-color: rgba(127, 127, 127, 255);"},
    };
    for (const auto& C : Cases) {
        // indexOf() gives -1 when the fragment is absent, and the full sheet is printed so the
        // difference can be seen.
        EXPECT_NE(cButtonStyle::Get(C.pStyle).indexOf(QString::fromStdString(C.Part)), -1)
            << C.pStyle << ": " << cButtonStyle::Get(C.pStyle).toStdString();
    }
    EXPECT_TRUE(cButtonStyle::Get("Yellow").isEmpty());  // a menu style
}

// Unlike a colour, an unknown label style has no fallback: the lookup prints a message and returns
// an empty sheet, leaving the label unstyled.
TEST(MeterStyle, LabelSheetsOfTheMeterTable) {
    cLabelStyle::Init();
    EXPECT_EQ(cLabelStyle::Count(), 5);
    EXPECT_NE(cLabelStyle::Get("BlackPlum")
                  .indexOf(QString::fromStdString("QLabel{color: " + Rgba(204, 153, 255) +
                                                  ";background-color: " + Rgba(0, 0, 0) + ";")),
              -1);
    EXPECT_NE(cLabelStyle::Get("YellowCesspoolWhite")
                  .indexOf(QString::fromStdString("background-color: " + Rgba(194, 194, 34) + ";")),
              -1);
    // The capture has to start before the lookup, since the lookup itself prints the message.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(cLabelStyle::Get("OrangePeel").isEmpty());  // a menu label style
    EXPECT_EQ(Captured(), "BRX_ERROR : Style string OrangePeel could not be found in the list.\n");
}

}  // namespace
