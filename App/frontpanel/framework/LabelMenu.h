#pragma once
// A page's title label.

#include "LabelStyled.h"

class cLabelMenu : public cLabelStyled {
    Q_OBJECT
public:
    explicit cLabelMenu(QWidget* pParent = nullptr);
};
