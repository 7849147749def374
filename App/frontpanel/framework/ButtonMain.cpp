/*
 * Places a styled button from the selected variant's rectangle and font size, so FpVariant::Select
 * must have run before construction.
 */
#include "ButtonMain.h"

#include "ButtonStyle.h"
#include "FpVariant.h"

cButtonMain::cButtonMain(QWidget* pParent) : cButtonStyled(pParent) {
    const FpVariant_s& V = FpVariant::Get();
    setStyleSheet(cButtonStyle::Get(QStringLiteral("GreenWhiteGreen")));
    setGeometry(V.MainButtonRect);
    setText(QStringLiteral("Main Menu"));
    AdjustFontSize(V.iMainButtonFontPx);
}
