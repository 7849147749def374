#pragma once
// Stand-ins of the pages a later release brings: each names the page it
// stands for and offers the way back to the main menu.

#include <QString>

#include "PageBase.h"

class cLabelMenu;

class cPlaceholderPage : public cPageBase {
    Q_OBJECT
public:
    cPlaceholderPage(const QString& PageName, QWidget* pParent = nullptr);
    QString PageName() const { return m_Name; }

private:
    QString m_Name;
};
