#pragma once
// A push button that takes its look from a named button style.

#include <QPushButton>

#include "FpFont.h"

class cButtonStyled : public QPushButton {
    Q_OBJECT
public:
    explicit cButtonStyled(QWidget* pParent = nullptr);
    void AdjustFontSize(int iPixelSize);
    void SetBackgroundImage(const char* pImagePath);
};
