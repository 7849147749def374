/*
 * Runs the audio meter page around a videometer that stays hidden and is painted by the page.
 * Incoming layouts, readings, solo, mute and loudness states go through slots into the meter
 * widget, which is then redrawn. Touches and encoder turns are offered to the same widget, and
 * what it decides comes back as signals that the publishing slots hand to the peer publisher.
 * BoardPosition and IsDisplay43 decide which part of the 16 entries this board handles. Loudness
 * mode is shared by the buttons, the encoder and an idle timer.
 */
#include "PageAudioMeter.h"

#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cstdio>
#include <cstring>

#include "ButtonMain.h"
#include "ButtonStyle.h"
#include "JsonPublishPeerInfo.h"
#include "MeterGeometry.h"
#include "SingletonGlobal.h"
#include "VideoInput.h"
#include "videometer.h"

namespace {
// A press held this long counts as a hold instead of a tap.
constexpr int HoldMs = 1000;
// Loudness mode ends after this long without a touch or encoder event.
constexpr int LoudnessIdleMs = 15000;

// An unplaced row gets meter number 0, which marks an empty slot, but keeps its speaker name and
// source channel. The memset also clears the fields not set below, such as PhaseFlag.
DisplaySlotConfig_t SimpleRow(int Row, bool Placed, const char* pSpeaker, const char* pCluster, int Cluster) {
    DisplaySlotConfig_t Slot;
    memset(&Slot, 0, sizeof Slot);
    Slot.MuteFlag = 1;
    Slot.MeterNumber = uint8_t(Placed ? Row : 0);
    // One byte of the field is kept back for the terminator, so names are cut at 15 characters
    // here and at 23 for the speaker.
    CopyBounded(Slot.ClusterName, pCluster, sizeof Slot.ClusterName - 1);
    Slot.ClusterIndex = uint8_t(Cluster);
    CopyBounded(Slot.SpeakerName, pSpeaker, sizeof Slot.SpeakerName - 1);
    Slot.SourceChannel = uint8_t(Row);
    return Slot;
}

// Eight pairs; the first pair of the SDI layout is two centre channels.
void BuildSimpleLayout(DisplaySlotConfig_t* pTable, bool Mpeg) {
    for (int Row = 1; Row <= 16; ++Row) {
        // Rows 1 and 2 give pair 1, rows 15 and 16 give pair 8.
        const int Pair = (Row + 1) / 2;
        // The MPEG layout places pairs 1 to 4 only, so rows 9 to 16 become empty slots with no
        // cluster name and cluster number 0.
        const bool Placed = !Mpeg || Pair <= 4;
        const char* pSpeaker = (Row % 2 == 1) ? "Left" : "Right";
        if (!Mpeg && Pair == 1) pSpeaker = "Center";
        char Cluster[16] = {};
        if (Placed) snprintf(Cluster, sizeof Cluster, "Pair %d", Pair);
        pTable[Row - 1] = SimpleRow(Row, Placed, pSpeaker, Cluster, Placed ? Pair : 0);
    }
}
}  // namespace

cPageAudioMeter::cPageAudioMeter(QWidget* pParent) : cPageBase(pParent) {
    // Position and display type are read once here; the page does not follow later changes.
    const cSingletonGlobal* pGlobal = cSingletonGlobal::GetInstance("");
    BoardPosition = pGlobal->BoardPosition;
    IsDisplay43 = pGlobal->IsDisplay43;
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // page.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);

    HoldTimer.setSingleShot(true);
    LoudnessTimer.setSingleShot(true);

    pSourceLabel = new QLabel(this);
    pUnitLabel = new QLabel(this);
    pLoudnessValue = new cButtonMain(this);
    // This button lies directly below the value and runs the same slot, so the two form one touch
    // area 50 pixels high.
    pLoudnessTouch = new cButtonMain(this);
#ifdef PANELMETER_B
    pSourceLabel->setGeometry(71, 0, 178, 25);
    pUnitLabel->setGeometry(125, 2, 80, 25);
    pLoudnessValue->setGeometry(215, 0, 100, 25);
    pLoudnessTouch->setGeometry(215, 25, 100, 25);
#else
    pSourceLabel->setGeometry(32, 5, 198, 25);
    pUnitLabel->setGeometry(265, 10, 80, 25);
    pLoudnessValue->setGeometry(365, 10, 100, 25);
    pLoudnessTouch->setGeometry(365, 35, 100, 25);
#endif
    pSourceLabel->setText(QStringLiteral("No Source or Presets"));
    pSourceLabel->setFont(QFont(pSourceLabel->font().family(), 16));
    pSourceLabel->setAlignment(Qt::AlignCenter);
    pSourceLabel->setStyleSheet(cButtonStyle::Get(QStringLiteral("PinkRedSm")));

    pUnitLabel->setText(QStringLiteral("LKFS-M"));
    QFont UnitFont(pUnitLabel->font().family(), 16);
    UnitFont.setBold(true);
    pUnitLabel->setFont(UnitFont);
    pUnitLabel->setAlignment(Qt::AlignCenter);
    pUnitLabel->setStyleSheet(cButtonStyle::Get(QStringLiteral("BlackYellow")));

    pLoudnessValue->setText(QString());
    QFont ValueFont(pLoudnessValue->font().family(), 22);
    ValueFont.setBold(false);
    pLoudnessValue->setFont(ValueFont);
    pLoudnessValue->setCheckable(true);
    pLoudnessValue->setStyleSheet(cButtonStyle::Get(QStringLiteral("OrangeGreen")));

    pLoudnessTouch->setText(QString());
    pLoudnessTouch->setFont(QFont(pLoudnessTouch->font().family(), 22));
    pLoudnessTouch->setCheckable(true);
    pLoudnessTouch->setStyleSheet(QStringLiteral("color: #770099; border:0px solid #FF0000;"));

    pMeterWidget = new videometer(this);
    pMeterWidget->hide();  // drawn by this page; takes no input of its own

    // Every connect runs even after one has failed, because &= does not stop early; a single
    // message then covers them all.
    bool Ok = true;
    Ok &= bool(connect(&HoldTimer, &QTimer::timeout, this, &cPageAudioMeter::sltEventHeldMouse));
    Ok &= bool(connect(&LoudnessTimer, &QTimer::timeout, this, &cPageAudioMeter::sltResetLoudness));
    Ok &= bool(connect(pMeterWidget, &videometer::sigUpdateClusterSolo, this,
                       &cPageAudioMeter::sltPublishSoloCluster));
    Ok &= bool(connect(pMeterWidget, &videometer::sigUpdateChannelSolo, this,
                       &cPageAudioMeter::sltPublishSoloChannel));
    Ok &= bool(connect(pMeterWidget, &videometer::sigSetPublishMute, this, &cPageAudioMeter::sltPublishMute));
    Ok &= bool(connect(pMeterWidget, &videometer::sigSetPublishSwitchPage, this,
                       &cPageAudioMeter::sltPublishSwitchPage));
    Ok &= bool(
        connect(pMeterWidget, &videometer::sigSetDolbyZoomPair, this, &cPageAudioMeter::sltDolbyZoomPair));
    Ok &= bool(connect(pMeterWidget, &videometer::sigUpdateLoudnessCluster, this,
                       &cPageAudioMeter::sltPublishLoudnessCluster));
    Ok &=
        bool(connect(pLoudnessValue, &QPushButton::clicked, this, &cPageAudioMeter::sltPublishLoudnessMode));
    Ok &=
        bool(connect(pLoudnessTouch, &QPushButton::clicked, this, &cPageAudioMeter::sltPublishLoudnessMode));
    if (!Ok) printf("BRX_ERROR : One or more meter connections failed.\n");

    // Comes last because ApplyLayout uses the meter widget and, in the PANELMETER_B build, the
    // labels and loudness buttons too.
    SelectSimpleModeSdi();
    Repaint();
}

// Until this is called pPeerPub is null and the publishing slots send nothing. The page is the
// publisher's Qt parent and so deletes it.
void cPageAudioMeter::InitClusterChannelPublisher(cZmqQtPublisher* pPublisher) {
    pPeerPub = new cJsonPublishPeerInfo(this);
    pPeerPub->pPub = pPublisher;
}

// Sets the layout only; the redraw is left to the caller, as in the constructor.
void cPageAudioMeter::SelectSimpleModeSdi() {
    DisplaySlotConfig_t Table[16];
    BuildSimpleLayout(Table, false);
    ApplyLayout(16, Table);
}

void cPageAudioMeter::SelectSimpleModeMpeg() {
    DisplaySlotConfig_t Table[16];
    BuildSimpleLayout(Table, true);
    ApplyLayout(16, Table);
}

// Qt merges several update() calls into one paint event, so slots may call this freely.
void cPageAudioMeter::Repaint() {
    RedrawPending = true;
    update();
}

// ---- layout and readings ---------------------------------------------------------

void cPageAudioMeter::ApplyLayout(uint8_t NumChans, DisplaySlotConfig_t* pChanConfigs) {
    // NumEntries later bounds the mutes that are published, so it must not exceed the 16 slots.
    if (NumChans > 16) NumChans = 16;
    NumEntries = NumChans;
    // With 12 channels a 4.3 display passes 12, 0, 12, board position 1 passes 8, 0, 12 and the
    // other board passes 12, 8, 12. sltDolbyDetectInfo and sltPublishMute use the same split at 8,
    // so the three have to change together.
    if (IsDisplay43) {
        pMeterWidget->SetChanConfig(NumChans, pChanConfigs, 0, NumChans);
    } else if (BoardPosition == 1) {
        pMeterWidget->SetChanConfig(NumChans < 8 ? NumChans : 8, pChanConfigs, 0, NumChans);
    } else {
        pMeterWidget->SetChanConfig(NumChans, pChanConfigs, 8, NumChans);
    }
#ifdef PANELMETER_B
    pLoudnessValue->hide();
    pLoudnessTouch->hide();
    pUnitLabel->hide();
    // The source label and the loudness controls never show together: the label belongs to boards
    // other than position 2, the controls to position 2, and solo audio hides them all.
    pSourceLabel->setVisible(!(SoloAudio || BoardPosition == 2));
    if (BoardPosition == 2 && !SoloAudio) {
        pLoudnessValue->show();
        pLoudnessTouch->show();
        pUnitLabel->show();
    }
#endif
}

void cPageAudioMeter::sltSetChanConfig(uint8_t NumChans, DisplaySlotConfig_t* pChanConfigs) {
    if (pChanConfigs == nullptr) return;
    ApplyLayout(NumChans, pChanConfigs);
    Repaint();
}

void cPageAudioMeter::sltPullMeterData(MeterData_s* pData) {
    // Readings that arrive while the page is hidden are dropped, not kept for the next show.
    if (IsHidden()) return;
    pMeterWidget->SetMeterData(pData);
    Repaint();
}

void cPageAudioMeter::sltDolbyDetectInfo(uint8_t* pCodes) {
    pMeterWidget->SetDolbyDetectInfo(pCodes, (IsDisplay43 || BoardPosition == 1) ? 0 : 8);
    Repaint();
}

void cPageAudioMeter::sltPresetRecalled(const PresetRecall_s* pRecall) {
    if (pRecall == nullptr) return;
    // strnlen stops at the end of the field, so a preset name that fills it without a terminator
    // is still read correctly.
    pSourceLabel->setText(
        QString::fromLatin1(pRecall->Preset, int(strnlen(pRecall->Preset, sizeof pRecall->Preset))));
}

void cPageAudioMeter::sltSourceSelected(const SourceSelect_s* pSource) {
    if (pSource == nullptr) return;
    // One byte longer than the field and zeroed, so the text ends properly even when the field is
    // full.
    char Type[sizeof pSource->SourceType + 1] = {};
    memcpy(Type, pSource->SourceType, sizeof pSource->SourceType);
    char Madi[sizeof pSource->MadiExpectedType + 1] = {};
    memcpy(Madi, pSource->MadiExpectedType, sizeof pSource->MadiExpectedType);
    // A type with no user name is shown from its raw parts: type "A", MADI type "B" and group 2
    // give "A B - 2".
    const char* pUserName = GetUserNameFromJsonName(Type);
    if (pUserName != nullptr) {
        pSourceLabel->setText(QString::fromLatin1(pUserName));
    } else {
        pSourceLabel->setText(QStringLiteral("%1 %2 - %3")
                                  .arg(QString::fromLatin1(Type), QString::fromLatin1(Madi))
                                  .arg(pSource->ChannelGroup));
    }
}

// ---- touch and encoder ----------------------------------------------------------------

bool cPageAudioMeter::event(QEvent* pEvent) {
    if (pEvent->type() == QEvent::MouseButtonPress) {
#ifdef PANELMETER_B
        // With solo audio on, loudness is meant to stay, so a touch does not start its idle time.
        if (LoudnessMode && !SoloAudio) LoudnessTimer.start(LoudnessIdleMs);
#else
        if (LoudnessMode) LoudnessTimer.start(LoudnessIdleMs);
#endif
        // Kept for sltEventHeldMouse, which has no event to ask. The point is in page coordinates,
        // the same ones PaintFrame draws in.
        PressPoint = static_cast<QMouseEvent*>(pEvent)->position().toPoint();
        HoldTimer.start(HoldMs);
        pEvent->accept();
        return true;
    }
    if (pEvent->type() == QEvent::MouseButtonRelease) {
        // The touch's own position: a touch screen need not move a cursor.
        const QPoint Point = static_cast<QMouseEvent*>(pEvent)->position().toPoint();
        // Stopped first, so a short tap cannot turn into a hold after the finger has left.
        HoldTimer.stop();
        // The hold has already used this touch; without the flag its release would count as a tap
        // as well.
        if (HoldActed) {
            HoldActed = false;
        } else if (pMeterWidget->ProcessMeterTouch(Point, TOUCH_TAP)) {
            Repaint();
        }
        pEvent->accept();
        return true;
    }
    // Paint, show and hide events take this way to their handlers.
    return cPageBase::event(pEvent);
}

// Runs when the press has lasted HoldMs. The flag is set whether or not the widget acts on the
// hold, so the release that follows is swallowed in both cases.
void cPageAudioMeter::sltEventHeldMouse() {
    HoldActed = true;
    HoldTimer.stop();
    if (pMeterWidget->ProcessMeterTouch(PressPoint, TOUCH_HOLD)) Repaint();
}

void cPageAudioMeter::sltRotaryEncoderEvent(RotaryEncEvent_t* pEvent) {
    if (pEvent == nullptr) return;
    // Only a turn or a press of the knob goes on. The compare is bounded by the field size and
    // includes the terminator, so the text must match exactly.
    if (pEvent->CountChange == 0 &&
        strncmp(pEvent->SwitchChange, "SwitchPressed", sizeof pEvent->SwitchChange) != 0) {
        return;
    }
    if (IsHidden()) return;
    // In loudness mode the encoder only restarts the idle time and the meters do not see the turn.
    // In the PANELMETER_B build, solo audio lets it through.
    if (LoudnessMode) {
        LoudnessTimer.start(LoudnessIdleMs);
#ifdef PANELMETER_B
        if (!SoloAudio) return;
#else
        return;
#endif
    }
    // A press without a turn arrives here as a change of 0.
    if (pMeterWidget->ParseRotaryEvent(pEvent->CountChange)) Repaint();
}

// ---- API and peer solo and mute ---------------------------------------------------------

void cPageAudioMeter::sltSetSoloCluster(const char* pClusterName) {
    // A request to set a solo is ignored while the page is hidden, whereas sltUpdateSoloCluster
    // and sltUpdateSoloChannel apply the state they are given at any time.
    if (IsHidden()) return;
    pMeterWidget->SetClusterSolo(pClusterName);
    Repaint();
}

void cPageAudioMeter::sltUpdateSoloCluster(int ClusterId, bool Soloed) {
    pMeterWidget->UpdateClusterSolo(ClusterId, Soloed);
    Repaint();
}

// Uses the overload without a state; sltUpdateSoloChannel passes the wanted state along.
void cPageAudioMeter::sltSetSoloChannel(int MeterNumber) {
    if (IsHidden()) return;
    pMeterWidget->UpdateChannelSolo(MeterNumber);
    Repaint();
}

void cPageAudioMeter::sltUpdateSoloChannel(int ChannelId, bool Soloed) {
    pMeterWidget->UpdateChannelSolo(ChannelId, Soloed);
    Repaint();
}

void cPageAudioMeter::sltSetMuteClusters(uint8_t Count, DisplaySlotConfig_t* pClusters) {
    if (IsHidden()) return;
    pMeterWidget->SetClustersMute(Count, pClusters);
    Repaint();
}

// ---- loudness ------------------------------------------------------------------------------

void cPageAudioMeter::sltSetLoudnessConfig(LoudnessConfig_t* pConfig) {
    if (pConfig == nullptr) return;
    char Standard[sizeof pConfig->LoudnessStandard + 1] = {};
    memcpy(Standard, pConfig->LoudnessStandard, sizeof pConfig->LoudnessStandard);
    char Window[sizeof pConfig->LoudnessWindow + 1] = {};
    memcpy(Window, pConfig->LoudnessWindow, sizeof pConfig->LoudnessWindow);
    // "ITU BS1770-3" with "Short Term" gives "LKFS-ST". An unknown standard adds nothing, which
    // leaves only the window suffix.
    QString Unit;
    if (strcmp(Standard, "ITU BS1770-3") == 0) {
        Unit = QStringLiteral("LKFS");
    } else if (strcmp(Standard, "EBU R128 (+9)") == 0 || strcmp(Standard, "EBU R128 (+18)") == 0) {
        Unit = QStringLiteral("LUFS");
    }
    // An unknown window text therefore falls back to the momentary reading, without a suffix.
    LoudnessWindowMode = 0;
    if (strcmp(Window, "Momentary") == 0) {
        Unit += QStringLiteral("-M");
    } else if (strcmp(Window, "Short Term") == 0) {
        Unit += QStringLiteral("-ST");
        LoudnessWindowMode = 1;
    } else if (strcmp(Window, "Custom") == 0) {
        Unit += QStringLiteral("-C");
        LoudnessWindowMode = 2;
    }
    pUnitLabel->setText(Unit);
}

void cPageAudioMeter::sltSetLoudnessData(LoudnessRawData_t* pData) {
    if (pData == nullptr || IsHidden()) return;
    // The order must match LoudnessWindowMode: 0 momentary, 1 short term, 2 integrated, which is
    // what "Custom" shows.
    const int16_t Readings[3] = {pData->Momentary, pData->ShortTerm, pData->Integrated};
    // Readings come in tenths: -235 is shown as "-23.5".
    pLoudnessValue->setText(QString::number(Readings[LoudnessWindowMode] / 10.0, 'f', 1));
}

// Takes over a state set elsewhere, so it neither publishes it nor starts the idle timer.
void cPageAudioMeter::sltSetLoudnessMode(bool On) {
    LoudnessMode = On;
    pMeterWidget->SetLoudnessMode(On);
    Repaint();
}

void cPageAudioMeter::sltUpdateLoudnessCluster(int ClusterId) {
    pMeterWidget->UpdateLoudnessCluster(ClusterId);
    Repaint();
}

// Toggles the mode for either button. The idle timer starts in both directions, so after 15
// seconds sltResetLoudness publishes the mode even if it was switched off by hand.
void cPageAudioMeter::sltPublishLoudnessMode() {
    LoudnessTimer.start(LoudnessIdleMs);
    LoudnessMode = !LoudnessMode;
    // A click checks only the button that was hit; this brings both in line with the mode.
    // setChecked does not emit clicked, so the slot is not entered again.
    pLoudnessValue->setChecked(LoudnessMode);
    pLoudnessTouch->setChecked(LoudnessMode);
    pMeterWidget->SetLoudnessMode(LoudnessMode);
    if (pPeerPub != nullptr) pPeerPub->PublishSetLoudnessMeters(LoudnessMode);
}

void cPageAudioMeter::sltResetLoudness() {
    LoudnessTimer.stop();
#ifdef PANELMETER_B
    // Solo audio keeps loudness on past the idle time; the unchanged mode is still handed to the
    // widget and published below.
    if (!SoloAudio) LoudnessMode = false;
#else
    LoudnessMode = false;
#endif
    pLoudnessValue->setChecked(LoudnessMode);
    pLoudnessTouch->setChecked(LoudnessMode);
    pMeterWidget->SetLoudnessMode(LoudnessMode);
    if (pPeerPub != nullptr) pPeerPub->PublishSetLoudnessMeters(LoudnessMode);
}

#ifdef PANELMETER_B
// Loudness follows solo audio both ways. A running idle timer is stopped first, so it cannot act
// on the new state.
void cPageAudioMeter::sltSoloAudio(bool On) {
    LoudnessTimer.stop();
    SoloAudio = On;
    LoudnessMode = On;
    pLoudnessValue->setChecked(On);
    pLoudnessTouch->setChecked(On);
    pMeterWidget->SetLoudnessMode(On);
    if (pPeerPub != nullptr) pPeerPub->PublishSetLoudnessMeters(On);
    pMeterWidget->SetSoloFunctionality(On);
}
#endif

// ---- publishing --------------------------------------------------------------------------

void cPageAudioMeter::sltPublishSoloCluster(int ClusterId, bool Soloed) {
    if (pPeerPub != nullptr) pPeerPub->PublishSoloCluster(ClusterId, Soloed);
}

#ifdef PANELMETER_B
// The PANELMETER_B build sends the speaker kind and meter number too, so this slot has a longer
// parameter list there.
void cPageAudioMeter::sltPublishSoloChannel(int Slot, bool Soloed, int SpeakerKind, int MeterNumber) {
    if (pPeerPub != nullptr) pPeerPub->PublishSoloChannel(Slot, Soloed, SpeakerKind, MeterNumber);
}
#else
void cPageAudioMeter::sltPublishSoloChannel(int Slot, bool Soloed) {
    if (pPeerPub != nullptr) pPeerPub->PublishSoloChannel(Slot, Soloed);
}
#endif

void cPageAudioMeter::sltPublishMute(uint8_t* pMutes) {
    // While another page is shown it owns the mutes; ours go out when we return.
    if (pPeerPub == nullptr || pMutes == nullptr || IsHidden()) return;
    if (IsDisplay43) {
        pPeerPub->PublishMute(pMutes, 0, NumEntries);
    } else if (BoardPosition == 1) {
        // Position 1 passes 0 and 8, the other board 8 and NumEntries, so each reports its own
        // part of the mutes.
        pPeerPub->PublishMute(pMutes, 0, 8);
    } else {
        pPeerPub->PublishMute(pMutes, 8, NumEntries);
    }
}

void cPageAudioMeter::sltPublishSwitchPage(int PageId) {
    if (pPeerPub != nullptr) pPeerPub->PublishSetPage(PageId);
}

void cPageAudioMeter::sltDolbyZoomPair(uint8_t Pair) {
    if (pPeerPub != nullptr) pPeerPub->PublishDolbyZoomPair(Pair);
}

void cPageAudioMeter::sltPublishLoudnessCluster(int ClusterId) {
    if (pPeerPub != nullptr) pPeerPub->PublishLoudnessCluster(ClusterId);
}

// ---- painting and visibility ---------------------------------------------------------------

void cPageAudioMeter::paintEvent(QPaintEvent*) {
    // Every paint draws the whole frame, so an expose never leaves a stale page.
    RedrawPending = false;
    // The painter belongs to the page, so the hidden meter widget draws straight onto it.
    QPainter Painter(this);
    pMeterWidget->PaintFrame(&Painter);
}

void cPageAudioMeter::showEvent(QShowEvent* pEvent) {
    cPageBase::showEvent(pEvent);
    // Must be cleared before the mutes are sent, because sltPublishMute drops them while IsHidden
    // is true.
    PageHidden = false;
    Repaint();
    // The cast only fits the slot's parameter type. Sending here makes up for mutes held back
    // while the page was hidden.
    sltPublishMute(const_cast<uint8_t*>(pMeterWidget->PublishedMutes()));
}

void cPageAudioMeter::hideEvent(QHideEvent* pEvent) {
    cPageBase::hideEvent(pEvent);
    PageHidden = true;
    // Otherwise a press begun before the page went away could still act as a hold.
    HoldTimer.stop();
}
