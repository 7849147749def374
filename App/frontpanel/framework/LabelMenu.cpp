/*
 * Fixes a title label's place, italic font and colours over the base defaults.
 */
#include "LabelMenu.h"

#include "LabelStyle.h"

cLabelMenu::cLabelMenu(QWidget* pParent) : cLabelStyled(pParent) {
    setGeometry(10, 11, 200, 28);
    AdjustFont(18, eFontStyleItalic);
    setStyleSheet(cLabelStyle::Get(QStringLiteral("BlackPlum")));
}
