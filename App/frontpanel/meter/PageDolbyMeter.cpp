/*
 * Shows the decoder's output meters and turns touches and encoder turns into actions on them.
 * Channel layouts and levels arrive through slots and go into a hidden cDolbyMeter; a repaint is
 * then requested, and paintEvent lets that object draw with the page's own painter. A timer sorts
 * presses into taps and holds, and mute changes come back from the meter object as a signal that
 * is passed on to the peer publisher. The CRC row and, where it is built, the metadata list are
 * child widgets on top of the picture. PageHidden, kept by showEvent and hideEvent, blocks encoder
 * input and outgoing mutes.
 */
#include "PageDolbyMeter.h"

#include <QFont>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <cstdio>
#include <cstring>

#include "ButtonStyle.h"
#include "DolbyListStyle.h"
#include "DolbyMessageDataModel.h"
#include "DolbyMeter.h"
#include "JsonPublishPeerInfo.h"
#include "MeterGeometry.h"
#include "SingletonGlobal.h"
#include "videometer.h"

namespace {
// Milliseconds a press must last to count as a hold instead of a tap.
constexpr int HoldMs = 1000;
// Milliseconds the CRC row stays red when no further non-zero count comes in.
constexpr int CrcColourMs = 10000;
constexpr int MaxDolbyMeters = 10;

// Fills one slot of the built-in layout. The slot is zeroed first, so fields not named here are 0,
// and the name copies are limited to one byte less than their fields.
void FillSimpleSlot(DisplaySlotConfig_t* pSlot, int Meter, int Pair, const char* pSpeaker) {
    memset(pSlot, 0, sizeof *pSlot);
    pSlot->MuteFlag = 1;
    pSlot->MeterNumber = uint8_t(Meter);
    char Cluster[16] = {};
    snprintf(Cluster, sizeof Cluster, "Pair %d", Pair);
    CopyBounded(pSlot->ClusterName, Cluster, sizeof pSlot->ClusterName - 1);
    pSlot->ClusterIndex = uint8_t(Pair);
    CopyBounded(pSlot->SpeakerName, pSpeaker, sizeof pSlot->SpeakerName - 1);
    pSlot->SourceChannel = uint8_t(Meter);
}
}  // namespace

cPageDolbyMeter::cPageDolbyMeter(QWidget* pParent) : cPageBase(pParent) {
    const cSingletonGlobal* pGlobal = cSingletonGlobal::GetInstance("");
    BoardPosition = pGlobal->BoardPosition;
    IsDisplay43 = pGlobal->IsDisplay43;
    // Tells Qt that the page paints all of its pixels itself, so Qt does not erase them first;
    // paintEvent must therefore go on filling the whole screen.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    HoldTimer.setSingleShot(true);
    CrcTimer.setSingleShot(true);

    const int W = MeterGeom::ScreenWidth;
    const int RowH = W > 320 ? 30 : 25;
    pCrcLabel = new QLabel(QStringLiteral("Dolby CRC Errors: "), this);
    pCrcLabel->setGeometry(0, 0, W, RowH);
    pCrcLabel->setStyleSheet(cButtonStyle::Get(QStringLiteral("RedWhite")));
    pCrcCount = new QLabel(QStringLiteral("0"), this);
    // The count lies over the label from x = 100, and the reset button over the last 50 pixels of
    // both. Later siblings are stacked on top, so the order of creation matters here.
    pCrcCount->setGeometry(100, 0, W - 100, RowH);
    QFont CountFont(QStringLiteral("Sans"), 14);
    CountFont.setBold(true);
    pCrcCount->setFont(CountFont);
    pCrcCount->setStyleSheet(cButtonStyle::Get(QStringLiteral("RedWhite")));
    pCrcReset = new QPushButton(QStringLiteral("X"), this);
    pCrcReset->setGeometry(W - 50, 0, 50, RowH);
    QFont ResetFont = pCrcReset->font();
    ResetFont.setPixelSize(28);
    pCrcReset->setFont(ResetFont);
    pCrcReset->setStyleSheet(cButtonStyle::Get(QStringLiteral("SandYellowRounded")));

    pMeterWidget = new cDolbyMeter(this);
    pMeterWidget->hide();  // drawn by this page; takes no input of its own

    bool Ok = true;
#ifndef PANELMETER_B
    // PANELMETER_B builds leave this block out, so pModel, pList and pScrollBar stay null there
    // and code that uses them has to check.
    pModel = new cDolbyMessageDataModel(this);
    pList = new QListView(this);
    // Both corner points belong to a QRect: the list is 170 pixels wide (250 to 419), and the
    // scroll bar starts right beside it at 420.
    pList->setGeometry(QRect(QPoint(250, 60), QPoint(419, 261)));
    DolbyList::SetUp(pList);
    pList->setModel(pModel);
    pScrollBar = new QScrollBar(Qt::Vertical, this);
    pScrollBar->setGeometry(QRect(QPoint(420, 60), QPoint(469, 261)));
    pScrollBar->setStyleSheet(DolbyList::StyleSheet());
    pScrollBar->setRange(0, 100);
    pScrollBar->setValue(2);
    pScrollBar->hide();
    // Connected after the range and start value are set, so those calls do not reach scrollList.
    Ok &= bool(connect(pScrollBar, &QScrollBar::valueChanged, this, &cPageDolbyMeter::scrollList));
#endif
    Ok &= bool(connect(&HoldTimer, &QTimer::timeout, this, &cPageDolbyMeter::sltEventHeldMouse));
    Ok &= bool(connect(&CrcTimer, &QTimer::timeout, this, &cPageDolbyMeter::sltSetCrcErrorChange));
    Ok &=
        bool(connect(pMeterWidget, &cDolbyMeter::sigSetPublishMute, this, &cPageDolbyMeter::sltPublishMute));
    Ok &= bool(connect(pCrcReset, &QPushButton::clicked, this, &cPageDolbyMeter::sltReSetCrcError));
    if (!Ok) printf("BRX_ERROR : One or more meter connections failed.\n");

    // Gives the page a usable layout before the decoder has sent one; sltSetChanConfig replaces it
    // later.
    LayOutSimpleConfiguration();
    ShowCrc(false);
}

// Until this has run pPeerPub is null, and neither mutes nor CRC resets are sent; the rest of the
// page works without it.
void cPageDolbyMeter::InitClusterChannelPublisher(cZmqQtPublisher* pPublisher) {
    pPeerPub = new cJsonPublishPeerInfo(this);
    pPeerPub->pPub = pPublisher;
}

void cPageDolbyMeter::LayOutSimpleConfiguration() {
    DisplaySlotConfig_t Table[16];
    FillSimpleSlot(&Table[0], 1, 1, "L/R");
    FillSimpleSlot(&Table[1], 2, 1, "L/R");
    FillSimpleSlot(&Table[2], 3, 2, "Dolby");
    FillSimpleSlot(&Table[3], 4, 2, "Right Front");
    for (int Meter = 5; Meter <= 14; ++Meter) {
        // Two neighbouring meters share a pair: 5 and 6 both give 3 by integer division, 13 and 14
        // both give 7. Odd meters are the left side, even ones the right.
        FillSimpleSlot(&Table[Meter - 1], Meter, (Meter + 1) / 2,
                       Meter % 2 == 1 ? "Left Front" : "Right Front");
    }
    FillSimpleSlot(&Table[14], 15, 8, "None");
    FillSimpleSlot(&Table[15], 16, 8, "None");
    NumSlots = 10;
    NumMetersShown = 10;
    pMeterWidget->SetChanConfig(10, Table, 0, 16);
}

void cPageDolbyMeter::Repaint() {
    RepaintPending = true;
    update();
}

// ---- layout and levels -----------------------------------------------------------

void cPageDolbyMeter::sltSetChanConfig(uint8_t NumChans, DisplaySlotConfig_t* pChanConfigs) {
    if (pChanConfigs == nullptr) return;
    // The decoder's table holds at most 10 slots.
    if (NumChans > MaxDolbyMeters) NumChans = MaxDolbyMeters;
    // NumSlots also sets how many mutes sltPublishMute sends on the 4.3 display, so it has to
    // change together with the layout.
    NumSlots = NumChans;
    NumMetersShown = NumChans;
    pMeterWidget->SetChanConfig(NumChans, pChanConfigs, 0, NumChans);
    Repaint();
}

void cPageDolbyMeter::sltPullMeterData(MeterData_s* pData) {
    if (pData == nullptr) return;
    pMeterWidget->SetMeterData(pData);
    Repaint();
}

#ifdef PANELMETER_B
void cPageDolbyMeter::sltSoloAudio(bool On) {
    pMeterWidget->SetSoloAudio(On);
    Repaint();
}
#endif

// ---- touch and encoder -------------------------------------------------------------

bool cPageDolbyMeter::event(QEvent* pEvent) {
    if (pEvent->type() == QEvent::MouseButtonPress) {
        PressPoint = static_cast<QMouseEvent*>(pEvent)->position().toPoint();
        HoldTimer.start(HoldMs);
        pEvent->accept();
        return true;
    }
    if (pEvent->type() == QEvent::MouseButtonRelease) {
        const QPoint Point = static_cast<QMouseEvent*>(pEvent)->position().toPoint();
        HoldTimer.stop();
        // The timer has already handled this press as a hold, so the release only clears the flag;
        // without this check one long press would also count as a tap.
        if (HoldActed) {
            HoldActed = false;
        } else if (pMeterWidget->ProcessMeterTouch(Point, TOUCH_TAP)) {
            Repaint();
        }
        pEvent->accept();
        return true;
    }
    return cPageBase::event(pEvent);
}

// Runs while the finger is still down, and so uses the point stored at the press. HoldActed is set
// even if the meters ignore the hold, which keeps the release from becoming a tap.
void cPageDolbyMeter::sltEventHeldMouse() {
    HoldActed = true;
    HoldTimer.stop();
    if (pMeterWidget->ProcessMeterTouch(PressPoint, TOUCH_HOLD)) Repaint();
}

void cPageDolbyMeter::sltRotaryEncoderEvent(RotaryEncEvent_t* pEvent) {
    if (pEvent == nullptr || PageHidden || !isVisible()) return;
    // An event with no rotation passes only when it reports a switch press, and then reaches the
    // meters as a count of 0. The comparison is bounded by the field's size, so it does not read
    // beyond the field.
    if (pEvent->CountChange == 0 &&
        strncmp(pEvent->SwitchChange, "SwitchPressed", sizeof pEvent->SwitchChange) != 0) {
        return;
    }
    if (pMeterWidget->ParseRotaryEvent(pEvent->CountChange)) Repaint();
}

// ---- mutes out -------------------------------------------------------------------------

void cPageDolbyMeter::sltPublishMute(uint8_t* pMutes) {
    // While another page is shown it owns the mutes.
    if (pPeerPub == nullptr || pMutes == nullptr || PageHidden) return;
    // The 4.3 display sends as many mutes as the current layout has slots, other displays always
    // 10: after a layout of 6 channels that is 6 against 10.
    pPeerPub->PublishMute(pMutes, 0, IsDisplay43 ? NumSlots : MaxDolbyMeters);
}

// ---- CRC count ---------------------------------------------------------------------------

void cPageDolbyMeter::ShowCrc(bool Shown) {
    pCrcLabel->setVisible(Shown);
    pCrcCount->setVisible(Shown);
    pCrcReset->setVisible(Shown);
}

// A non-zero count shows the row in red and restarts the 10 second timer, so repeated reports keep
// it red. A count of 0 stops the timer and hides the row.
void cPageDolbyMeter::sltSetCrcError(int Count) {
    CrcErrorCount = Count;
    pCrcCount->setText(QString::number(Count));
    if (Count != 0) {
        ShowCrc(true);
        pCrcLabel->setStyleSheet(cButtonStyle::Get(QStringLiteral("RedWhite")));
        pCrcCount->setStyleSheet(cButtonStyle::Get(QStringLiteral("RedWhite")));
        CrcTimer.start(CrcColourMs);
    } else {
        CrcTimer.stop();
        ShowCrc(false);
    }
}

// Runs when CrcTimer expires: the count stays visible, but the calmer colour shows that the last
// report is some time old.
void cPageDolbyMeter::sltSetCrcErrorChange() {
    pCrcLabel->setStyleSheet(cButtonStyle::Get(QStringLiteral("SandYellow")));
    pCrcCount->setStyleSheet(cButtonStyle::Get(QStringLiteral("SandYellow")));
}

void cPageDolbyMeter::sltReSetCrcError() {
    CrcTimer.stop();
    ShowCrc(false);
    pCrcCount->setText(QStringLiteral("0"));
    // The row is already cleared on screen by now; the message to the peer goes out only if a
    // publisher has been set.
    if (pPeerPub != nullptr) pPeerPub->PublishDolbyFpControl(true);
}

// ---- metadata ------------------------------------------------------------------------------

void cPageDolbyMeter::sltSetDolbyMetaData(QHash<QString, QString>* pMetaData) {
    if (pMetaData == nullptr || pModel == nullptr) return;
    pModel->setData(*pMetaData);
    // Five rows show no scroll bar, six do. Each new long list also puts the bar back to its start
    // value of 2.
    if (pModel->rowCount() > 5) {
        pScrollBar->setValue(2);
        pScrollBar->show();
        pScrollBar->setEnabled(true);
    } else {
        pScrollBar->hide();
    }
}

void cPageDolbyMeter::scrollList(int Value) {
    if (pList != nullptr) DolbyList::Scroll(pList, Value);
}

// ---- painting and visibility --------------------------------------------------------------

void cPageDolbyMeter::paintEvent(QPaintEvent*) {
    RepaintPending = false;
    QPainter Painter(this);
    // QRect includes both corners, hence the -1: a screen 480 pixels wide is filled from x = 0 to
    // 479. The fill must come before the meters, which are drawn over it.
    Painter.fillRect(QRect(QPoint(0, 0), QPoint(MeterGeom::ScreenWidth - 1, MeterGeom::ScreenHeight - 1)),
                     Qt::black);
    pMeterWidget->UpdateDisplayContent(&Painter);
}

void cPageDolbyMeter::showEvent(QShowEvent* pEvent) {
    cPageBase::showEvent(pEvent);
    PageHidden = false;
    if (CrcErrorCount == 0) ShowCrc(false);
    Repaint();
}

void cPageDolbyMeter::hideEvent(QHideEvent* pEvent) {
    cPageBase::hideEvent(pEvent);
    // Stopped so that a press still down when the page goes away cannot act as a hold on a page
    // nobody sees.
    HoldTimer.stop();
    CrcTimer.stop();
    if (pScrollBar != nullptr) pScrollBar->hide();
    PageHidden = true;
}
