#pragma once
// The four builds of the two touch-screen programs differ only in a few
// constants: screen size, a few widget geometries and fonts, the button
// sheet's border colour, and whether the display wants red and blue
// exchanged. The program picks its build once, before any widget exists.

#include <QRect>

enum FpBuild_e {
    eFpBuildMenu = 0,    // panelmenu, 320x240
    eFpBuildMenuB = 1,   // panelmenu-b, 480x272
    eFpBuildMeter = 2,   // panelmeter, 480x272, red and blue exchanged
    eFpBuildMeterB = 3,  // panelmeter-b, 320x240
};

struct FpVariant_s {
    FpBuild_e Build;
    int iScreenWidth;
    int iScreenHeight;
    QRect MainButtonRect;  // cButtonMain
    int iMainButtonFontPx;
    int iButtonFontPx;  // cButtonStyled default
    const char* pButtonBorderColor;
    bool bExchangeRedBlue;         // the display swaps red and blue
    bool bBindErrorNamesEndpoint;  // the publisher's bind failure text
};

namespace FpVariant {
// Selects the build; the default is eFpBuildMenu.
void Select(FpBuild_e Build);
const FpVariant_s& Get();
bool IsLarge();  // 480x272 screen
}  // namespace FpVariant
