// The meter program's colours and styles. On the 480x272 panel the framework
// stores every colour with red and blue exchanged, as that display wants.

#include "ButtonStyle.h"
#include "LabelStyle.h"
#include "StyleRows.h"
#include "SysColor.h"

namespace {
using FpStyleRows::ButtonRow;
using FpStyleRows::ColorRow;
using FpStyleRows::CountOf;
using FpStyleRows::LabelRow;

// Each row gives a name, then red, green, blue and a last value that is 255 for all but
// "TransParentBlack", where it is 0. Rows are written in plain red, green, blue order: "Red" is
// 255, 0, 0 and "Blue" is 0, 0, 255, so the exchange described above must not be made by hand
// here. "DarkOliveGreen" is the one colour that depends on the build: 85, 107, 63 with
// PANELMETER_B, otherwise 55, 81, 30. "MulledWine" and "VioletDark" hold equal values under two
// names, so changing one leaves the other as it was.
const ColorRow Colors[] = {
    {"Black", 0, 0, 0, 255},
    {"White", 255, 255, 255, 255},
    {"GrayLight", 192, 192, 192, 255},
    {"Gray", 127, 127, 127, 255},
    {"GrayDark", 64, 64, 64, 255},
    {"GrayDarkest", 32, 32, 32, 255},
    {"Pink", 240, 16, 160, 255},
    {"PinkSand", 217, 149, 143, 255},
    {"PinkHot", 255, 34, 153, 255},
    {"Red", 255, 0, 0, 255},
    {"RedDark", 238, 0, 0, 255},
    {"RedLight", 255, 204, 204, 255},
    {"Maroon", 127, 0, 0, 255},
    {"Green", 0, 255, 0, 255},
    {"GreenDark", 0, 102, 0, 255},
    {"PurpleLight", 204, 153, 255, 255},
    {"Purple", 119, 0, 153, 255},
    {"VioletLight", 210, 202, 223, 255},
    {"Violet", 113, 88, 141, 255},
    {"VioletDark", 84, 66, 106, 255},
    {"AquaLight", 183, 221, 232, 255},
    {"Aqua", 59, 133, 155, 255},
    {"AquaDark", 32, 88, 103, 255},
    {"SandLight", 255, 229, 153, 255},
    {"Sand", 191, 144, 0, 255},
    {"SandDark", 78, 50, 3, 255},
    {"YellowLight", 255, 222, 147, 255},
    {"Yellow", 255, 221, 51, 255},
    {"YellowCesspool", 194, 194, 34, 255},
    {"BlueSky", 68, 204, 255, 255},
    {"BlueSkyDark", 34, 102, 128, 255},
    {"BlueLight", 160, 176, 254, 255},
    {"BlueLighter", 206, 215, 255, 255},
    {"Blue", 0, 0, 255, 255},
    {"Orange", 255, 128, 0, 255},
#ifdef PANELMETER_B
    {"DarkOliveGreen", 85, 107, 63, 255},
#else
    {"DarkOliveGreen", 55, 81, 30, 255},
#endif
    {"Brown", 102, 51, 0, 255},
    {"TanOrange", 255, 155, 55, 255},
    {"TransParentBlack", 0, 0, 0, 0},
    {"BlueHaze", 204, 194, 217, 255},
    {"MulledWine", 84, 66, 106, 255},
    {"Malibu", 0, 224, 149, 255},
};

// The four texts after the style name are colour names, and each one must match a row of Colors
// letter for letter, including the odd capitals of "TransParentBlack". The closing number pair is
// 8, 2 or 3, 0 or 0, 0, with 1, 1 for "BlackPurple" alone. Go by the columns and not by the style
// name: "GreenWhiteGreen" uses no white, and "OrangeGreen" lists "Green" before "TanOrange". Pages
// fetch styles by these names, as the audio meter page does with "PinkRedSm", "BlackYellow" and
// "OrangeGreen", so a renamed row needs its callers changed too.
const ButtonRow Buttons[] = {
    {"PinkRed", "PinkSand", "Red", "Black", "Black", 8, 2},
    {"GreenWhiteGreen", "Green", "Green", "Black", "Black", 8, 2},
    {"GreenWhiteYellow", "Green", "Yellow", "Black", "Black", 8, 2},
    {"Sand", "SandLight", "SandLight", "Black", "Black", 8, 2},
    {"SandLight", "SandLight", "SandLight", "Black", "Black", 8, 2},
    {"VioletWhite", "Violet", "VioletLight", "Black", "Black", 8, 2},
    {"AquaWhite", "Aqua", "AquaLight", "Black", "Black", 8, 2},
    {"AquaLight", "AquaLight", "AquaLight", "Black", "Black", 8, 2},
    {"SandWhite", "Sand", "SandLight", "Black", "Black", 8, 2},
    {"VioletLight", "VioletLight", "VioletLight", "Black", "Black", 8, 2},
    {"BlueWhite", "BlueLight", "White", "Black", "Black", 8, 2},
    {"GreenWhiteLight", "GreenDark", "Green", "White", "Black", 3, 0},
    {"SandYellow", "Sand", "Yellow", "Black", "Black", 3, 0},
    {"BlueSky", "BlueSkyDark", "BlueSky", "White", "Black", 3, 0},
    {"Purple", "Purple", "PurpleLight", "White", "Black", 3, 0},
    {"RedGreen", "Red", "Green", "Black", "Black", 3, 0},
    {"Maroon", "Maroon", "PinkHot", "White", "Black", 3, 0},
    {"AquaLightSquare", "AquaLight", "AquaLight", "Black", "Black", 3, 0},
    {"Gray", "Gray", "GrayLight", "White", "White", 3, 0},
    {"RedWhite", "Red", "RedLight", "White", "White", 3, 0},
    {"Brown", "Brown", "TanOrange", "White", "Black", 3, 0},
    {"Black", "Black", "Black", "Black", "Black", 3, 0},
    {"YellowCesspoolWhite", "YellowCesspool", "White", "White", "White", 3, 0},
    {"GrayWhite", "Gray", "White", "White", "White", 3, 0},
    {"PinkRedSm", "PinkSand", "Red", "Black", "Black", 3, 0},
    {"GreenWhiteGreenSm", "Green", "Green", "Black", "Black", 3, 0},
    {"Transparent", "TransParentBlack", "TransParentBlack", "Black", "Black", 0, 0},
    {"BlackYellow", "TransParentBlack", "TransParentBlack", "Yellow", "Yellow", 0, 0},
    {"GreenLabelSquare", "Green", "Green", "Black", "Black", 0, 0},
    {"BrownRounded", "Brown", "Gray", "Black", "White", 8, 2},
    {"MulledWineRounded", "MulledWine", "Gray", "Black", "White", 8, 2},
    {"BlueHazeRounded", "BlueHaze", "Gray", "Black", "White", 8, 2},
    {"BlueHazeSquare", "BlueHaze", "Gray", "Black", "White", 0, 0},
    {"SandYellowRounded", "Sand", "Gray", "Black", "White", 8, 2},
    {"PinkRedRounded", "PinkSand", "Gray", "Black", "White", 8, 2},
    {"BlackPurple", "TransParentBlack", "TransParentBlack", "Purple", "Purple", 1, 1},
    {"OrangeGreen", "Green", "TanOrange", "Black", "Black", 3, 0},
};

// Label rows name two colours from Colors and end in one number, 3 for "YellowCesspoolWhite" and
// "GrayWhite" and 0 for the rest. Those two names also occur in Buttons; the tables are separate,
// so a change to one does not reach the other.
const LabelRow Labels[] = {
    {"YellowLightBlack", "YellowLight", "Black", 0},
    {"BlueLighterBlack", "BlueLighter", "Black", 0},
    {"YellowCesspoolWhite", "YellowCesspool", "White", 3},
    {"GrayWhite", "Gray", "White", 3},
    {"BlackPlum", "Black", "PurpleLight", 0},
};
}  // namespace

// CountOf takes the row count from the array itself, so a colour can be added or removed without
// touching this call.
void cSysColor::AddColors() { FpStyleRows::AddColors(Colors, CountOf(Colors)); }

// This member is defined beside its table, so a program that links this file gets these styles and
// cannot link a second definition of it.
void cButtonStyle::AddStyles() { FpStyleRows::AddButtonStyles(Buttons, CountOf(Buttons)); }

void cLabelStyle::AddStyles() { FpStyleRows::AddLabelStyles(Labels, CountOf(Labels)); }
