#pragma once
// Stand-ins of the pages a later release brings: each names the page it
// stands for and offers the way back to the main menu. The main menu's
// stand-in carries the buttons the window asks it for.

#include <QString>
#include <cstdint>

#include "PageBase.h"

class QGridLayout;
class cLabelMenu;

class cPlaceholderPage : public cPageBase {
    Q_OBJECT
public:
    cPlaceholderPage(const QString& PageName, QWidget* pParent = nullptr);
    QString PageName() const { return m_Name; }

private:
    QString m_Name;
};

class cMainMenuPage : public cPageBase {
    Q_OBJECT
public:
    explicit cMainMenuPage(QWidget* pParent = nullptr);
    void AddButton(const QString& Text, uint8_t PageIndex);

signals:
    void sigSwitchScreen(int PageIndex);

private:
    QGridLayout* m_pGrid;
    int m_Buttons = 0;
};
