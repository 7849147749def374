#pragma once
// The meter program's main menu: one button per page, two to a row.

#include <cstdint>

#include "PageBase.h"

class QGridLayout;
class QSignalMapper;
class cLabelMenu;

class cMainMenuPage : public cPageBase {
    Q_OBJECT
public:
    explicit cMainMenuPage(QWidget* pParent = nullptr);
    void AddButton(const QString& Text, uint8_t PageIndex, const char* pImageName);
    bool ConnectSignals();

signals:
    void sigSwitchScreen(int PageIndex);

private:
    QGridLayout* pGrid;
    QSignalMapper* pMapper;
    cLabelMenu* pTitle;
    int Row = 0;
    int Column = 0;
};
