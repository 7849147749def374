#pragma once
// Turns a page request from the main board into a page of this board, or into
// a full-screen notice that ends the program (update, factory reset, reboot).

#include <QImage>

#include "MeterTypes.h"
#include "PageBase.h"

class cPeerCommHandler : public cPageBase {
    Q_OBJECT
public:
    explicit cPeerCommHandler(QWidget* pParent = nullptr);
    const QImage& Notice() const { return NoticeImage; }

signals:
    void sigSwitchPage(PageIndex_e NewPage);
    void sigShowNotice(const QImage& Notice);

public slots:
    void slotExitToPage(int PageId);

private:
    void ShowNoticeAndQuit(int PageId);

    int BoardPosition;
    bool IsDisplay43;
    QImage NoticeImage;
};
