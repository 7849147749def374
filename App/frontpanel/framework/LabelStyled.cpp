/*
 * Gives labels a default sheet and font, and can shorten text to fit.
 */
#include "LabelStyled.h"

#include <QFontMetrics>

#include "LabelStyle.h"

cLabelStyled::cLabelStyled(QWidget* pParent) : QLabel(pParent) {
    setStyleSheet(cLabelStyle::Get(QStringLiteral("YellowLightBlack")));
    setFocusPolicy(Qt::NoFocus);
    setFont(FpFont::Derive(font(), 12));
}

void cLabelStyled::AdjustFont(int iPixelSize, FontStyle_e Style) {
    setFont(FpFont::Derive(font(), iPixelSize, Style == eFontStyleItalic));
}

void cLabelStyled::SetElidedText(const QString& Text) {
    setWordWrap(false);
    // The style sheet's padding and border take part of the width.
    int iAvailable = contentsRect().width() - 2 * margin();
    if (iAvailable < 0) iAvailable = 0;
    QFontMetrics Metrics(font());
    setText(Metrics.elidedText(Text, Qt::ElideRight, iAvailable));
}
