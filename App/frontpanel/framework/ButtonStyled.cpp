/*
 * Gives push buttons their default sheet, font and focus behaviour, and holds the font rule that
 * labels use too. The sheet is fetched once, at construction, so later changes to the style table
 * do not reach existing buttons.
 */
#include "ButtonStyled.h"

#include <QIcon>
#include <QPixmap>

#include "ButtonStyle.h"
#include "FpVariant.h"

QFont FpFont::Derive(const QFont& Base, int iPixelSize, bool bItalic) {
    QFont Font(Base);
    // Zero or a negative size keeps the base font's own size.
    if (iPixelSize > 0) Font.setPixelSize(iPixelSize);
    Font.setStyleStrategy(QFont::PreferAntialias);
    Font.setFixedPitch(true);
    if (bItalic) Font.setItalic(true);
    return Font;
}

cButtonStyled::cButtonStyled(QWidget* pParent) : QPushButton(pParent) {
    setStyleSheet(cButtonStyle::Get(QStringLiteral("GreenWhiteGreen")));
    setCheckable(false);
    setChecked(false);
    setFocusPolicy(Qt::NoFocus);
    AdjustFontSize(FpVariant::Get().iButtonFontPx);
}

void cButtonStyled::AdjustFontSize(int iPixelSize) { setFont(FpFont::Derive(font(), iPixelSize)); }

void cButtonStyled::SetBackgroundImage(const char* pImagePath) {
    if (pImagePath == nullptr) return;
    QPixmap Image(QString::fromLocal8Bit(pImagePath));
    // An image that fails to load clears the icon, while a null path leaves the button as it was.
    setIcon(Image.isNull() ? QIcon() : QIcon(Image));
    setFlat(true);
    setIconSize(QSize(220, 63));
}
