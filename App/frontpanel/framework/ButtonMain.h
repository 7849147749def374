#pragma once
// The "Main Menu" button that most pages carry.

#include "ButtonStyled.h"

class cButtonMain : public cButtonStyled {
    Q_OBJECT
public:
    explicit cButtonMain(QWidget* pParent = nullptr);
};
