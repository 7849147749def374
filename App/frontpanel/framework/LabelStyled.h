#pragma once
// A label that takes its look from a named label style.

#include <QLabel>

#include "FpFont.h"

enum FontStyle_e {
    eFontStyleNormal = 0,
    eFontStyleItalic = 1,
};

class cLabelStyled : public QLabel {
    Q_OBJECT
public:
    explicit cLabelStyled(QWidget* pParent = nullptr);
    void AdjustFont(int iPixelSize, FontStyle_e Style);
    // Cut at the right with an ellipsis to fit the current width.
    void SetElidedText(const QString& Text);
};
