#pragma once
// Base of every screen page: a black page of the screen's size with the two
// ways out (main menu, another page).

#include <QWidget>

// Each program defines the enumerators of its pages:
//   enum PageIndex_e : int { ... };
enum PageIndex_e : int;

class cPageBase : public QWidget {
    Q_OBJECT
public:
    explicit cPageBase(QWidget* pParent = nullptr);

signals:
    void sigExitToMainMenu();
    void sigExitToPage(PageIndex_e NewPage);

public slots:
    // Abandon an edit and leave; pages that edit override it.
    virtual void sltForceCancelExit();
};
