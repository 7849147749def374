/*
 * Maps a page number to a page this board can show, depending on the board position and display
 * type, and announces it by signal. Numbers 4 to 6 instead draw a full-screen notice, hand it out
 * by signal and end the program.
 */
#include "PeerCommHandler.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>

#include "MeterGeometry.h"
#include "SingletonGlobal.h"

cPeerCommHandler::cPeerCommHandler(QWidget* pParent) : cPageBase(pParent) {
    const cSingletonGlobal* pGlobal = cSingletonGlobal::GetInstance("");
    BoardPosition = pGlobal->BoardPosition;
    IsDisplay43 = pGlobal->IsDisplay43;
    hide();
}

void cPeerCommHandler::slotExitToPage(int PageId) {
    switch (PageId) {
        case 2:
            emit sigSwitchPage(BoardPosition == 1 ? PI_TONE_OPTIONS : PI_TONE_METERS);
            break;
        case 3:
            // A 4.3 display, or the board at position 1, shows the meters; other boards show the
            // metadata list.
            emit sigSwitchPage((IsDisplay43 || BoardPosition == 1) ? PI_DOLBY_METER : PI_DOLBY_METADATA);
            break;
        case 4:
        case 5:
        case 6:
            ShowNoticeAndQuit(PageId);
            break;
        default:
            emit sigSwitchPage(PI_AUDIO_METER);
            break;
    }
}

void cPeerCommHandler::ShowNoticeAndQuit(int PageId) {
    NoticeImage =
        QImage(MeterGeom::ScreenWidth, MeterGeom::ScreenHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter Painter(&NoticeImage);
    QFont Font("Arial", 30);
    Font.setWeight(QFont::Bold);
    Painter.setFont(Font);
    QString Text;
    // Position 1 shows the same waiting text for all three notices; the other boards name the
    // reason.
    if (BoardPosition == 1) {
        NoticeImage.fill(Qt::blue);
        Text = QStringLiteral("Please Wait...");
    } else {
        NoticeImage.fill(Qt::yellow);
        if (PageId == 4) {
            Text = QStringLiteral("Software Upgrade \n in Progress");
        } else if (PageId == 5) {
            Text = QStringLiteral("Factory Reset \n in Progress");
        } else {
#ifdef PANELMETER_B
            Text = QStringLiteral("Rebooting the \nSystem.");
#else
            Text = QStringLiteral("Rebooting the System.");
#endif
        }
    }
    Painter.drawText(NoticeImage.rect(), Qt::AlignCenter, Text);
    // Painting ends before the signal, so receivers get a finished image.
    Painter.end();
    emit sigShowNotice(NoticeImage);
    // Comes last, so slots connected directly to sigShowNotice have already run.
    QCoreApplication::quit();
}
