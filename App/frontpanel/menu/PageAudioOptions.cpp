/*
 * Keeps the operator's audio settings in one record, m_Options, and sends that whole record after
 * each change. A button slot changes its own field, restyles its button and calls Publish(). The
 * two solo slots store what is soloed in separate pending fields, even while mono is off, and
 * TakePending() copies these into the record when mono is switched on, or at once if it is already
 * on. Hiding the page restores the defaults and publishes them.
 */
#include "PageAudioOptions.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "ButtonMain.h"
#include "ButtonStyle.h"
#include "LabelMenu.h"
#include "MenuPages.h"
#include "MenuPublish.h"
#include "Platform/UnitAssert.h"

namespace {
// The array reference admits only 24-byte fields and keeps sizeof correct. At most 23 characters
// are copied, and clearing first leaves no remains of a longer earlier text behind the terminator.
void SetText(char (&Field)[24], const char* pText) {
    memset(Field, 0, sizeof Field);
    snprintf(Field, sizeof Field, "%.23s", pText);
}
}  // namespace

cAudioOptions::cAudioOptions(QWidget* pParent) : cPageBase(pParent) {
    cLabelMenu* pTitle = new cLabelMenu(this);
    pTitle->setText("Audio Options");
    pTitle->setGeometry(5, 5, 200, 40);
    cButtonMain* pBack = new cButtonMain(this);
    pBack->setText("Back");
    auto Make = [this](const char* pText) {
        cButtonMain* p = new cButtonMain(this);
        p->setText(pText);
        p->AdjustFontSize(30);
        p->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        return p;
    };
    m_pMono = Make("Mono");
    m_pCut = Make("Cut");
    m_pPhase = Make("Ph. Rev");
    m_p20dB = Make("+20dB");
    m_pDim = Make("Dim");
    QVBoxLayout* pBox = new QVBoxLayout(this);
    pBox->addStretch(3);
    QGridLayout* pGrid = new QGridLayout();
    pGrid->addWidget(m_pMono, 0, 0);
    pGrid->addWidget(m_pDim, 0, 1);
    pGrid->addWidget(m_pPhase, 1, 0);
    pGrid->addWidget(m_p20dB, 1, 1);
    pBox->addLayout(pGrid, 6);
    QHBoxLayout* pCutRow = new QHBoxLayout();
    pCutRow->addWidget(m_pCut);
    pBox->addLayout(pCutRow, 3);
    pBox->addStretch(1);
    bool Ok = bool(connect(m_pMono, &QPushButton::clicked, this, &cAudioOptions::sltSetMono));
    Ok &= bool(connect(m_pCut, &QPushButton::clicked, this, &cAudioOptions::sltCut));
    Ok &= bool(connect(m_pPhase, &QPushButton::clicked, this, &cAudioOptions::sltPhaseReverse));
    Ok &= bool(connect(m_p20dB, &QPushButton::clicked, this, &cAudioOptions::sltTwentydB));
    Ok &= bool(connect(m_pDim, &QPushButton::clicked, this, &cAudioOptions::sltDim));
    Ok &= bool(connect(pBack, &QPushButton::clicked, this, &cAudioOptions::sltCancelExit));
    // Back has two slots, which run in the order connected: the exit signal goes out first, then
    // the options are reset and published.
    Ok &= bool(connect(pBack, &QPushButton::clicked, this, &cAudioOptions::sltResetAudioOptions));
    if (!Ok) printf("BRX_ERROR : Could not make sig/slot connect in System Options Page.\n");
    // Has to follow the creation of the buttons, because it styles all five through their
    // pointers.
    setDefaultAudioOptions();
}

// Until this has been called, the buttons still change the record and their look, but Publish()
// sends nothing.
void cAudioOptions::InitAudioPublisher(cZmqQtPublisher* pPubAudioOpts_in) {
    UNIT_ASSERT(nullptr != pPubAudioOpts_in);
    m_pPub = new cJsonPublishMute(pPubAudioOpts_in, this);
}

// Routes without a case, such as 3 or a negative number, give "None".
const char* cAudioOptions::GetSpeakerRouteInfo(int Route) {
    switch (Route) {
        case 0:
            return "Left";
        case 1:
            return "Right";
        case 2:
            return "Center";
        case 4:
            return "Dolby";
        default:
            return "None";
    }
}

void cAudioOptions::Style(cButtonMain* pButton, bool On) {
    pButton->setStyleSheet(cButtonStyle::Get(On ? "Purple" : "GreenWhiteGreen"));
}

// Changes only the record and the button styles; the caller must publish. The pending solo fields
// are left alone, so mono switched on after a reset still uses the last reported solo.
void cAudioOptions::setDefaultAudioOptions() {
    m_Options = AudioOptions_t{};
    SetText(m_Options.MonoType, "None");
    SetText(m_Options.SpeakerAssignment, "None");
    m_Options.MeterNumber = -1;
    for (cButtonMain* p : {m_pMono, m_pCut, m_pPhase, m_p20dB, m_pDim}) Style(p, false);
}

void cAudioOptions::Publish() {
    if (m_pPub != nullptr) m_pPub->PublishAudioOptions(m_Options);
}

void cAudioOptions::TakePending() {
    SetText(m_Options.MonoType, m_SoloType);
    SetText(m_Options.SpeakerAssignment, m_SoloSpeaker);
    m_Options.MeterNumber = m_SoloMeter;
}

// A MonoType of "None" means mono is off. The pending type is only ever "Cluster" or "Channel", so
// taking it always turns mono on; with no solo reported yet the record gets "Cluster", speaker
// "None" and meter -1.
void cAudioOptions::sltSetMono() {
    if (strncmp(m_Options.MonoType, "None", sizeof m_Options.MonoType) != 0) {
        SetText(m_Options.MonoType, "None");
        SetText(m_Options.SpeakerAssignment, "None");
        m_Options.MeterNumber = -1;
        Style(m_pMono, false);
    } else {
        TakePending();
        Style(m_pMono, true);
    }
    Publish();
}

void cAudioOptions::sltCut() {
    m_Options.Cut = !m_Options.Cut;
    Style(m_pCut, m_Options.Cut);
    Publish();
}

void cAudioOptions::sltPhaseReverse() {
    m_Options.PhaseReverse = !m_Options.PhaseReverse;
    Style(m_pPhase, m_Options.PhaseReverse);
    Publish();
}

void cAudioOptions::sltTwentydB() {
    // Toggles between 0 and 20, and any value other than 20 becomes 20.
    m_Options.Boost = m_Options.Boost != 20 ? 20 : 0;
    Style(m_p20dB, m_Options.Boost == 20);
    Publish();
}

void cAudioOptions::sltDim() {
    m_Options.Dim = m_Options.Dim != 12 ? 12 : 0;
    Style(m_pDim, m_Options.Dim == 12);
    Publish();
}

void cAudioOptions::sltCancelExit() { emit sigExitToPage(PI_SYSTEM_OPTIONS); }

void cAudioOptions::sltResetAudioOptions() {
    setDefaultAudioOptions();
    Publish();
}

void cAudioOptions::hideEvent(QHideEvent* pEvent) {
    sltResetAudioOptions();
    cPageBase::hideEvent(pEvent);
}

void cAudioOptions::sltClusterSolo(int, bool Soloed) {
    SetText(m_SoloType, Soloed ? "Cluster" : "Channel");
    SetText(m_SoloSpeaker, "None");
    m_SoloMeter = -1;
    // With mono off, the new solo is only remembered and nothing is sent.
    if (strncmp(m_Options.MonoType, "None", sizeof m_Options.MonoType) != 0) {
        TakePending();
        Publish();
    }
}

// For example, a soloed channel with route 2 and meter 5 is stored as "Channel", "Center", 5; when
// its solo ends this becomes "Cluster", "None", -1. The channel id is not used.
void cAudioOptions::sltChannelSolo(int, bool Soloed, int Route, int MeterNumber) {
    SetText(m_SoloType, Soloed ? "Channel" : "Cluster");
    SetText(m_SoloSpeaker, Soloed ? GetSpeakerRouteInfo(Route) : "None");
    m_SoloMeter = Soloed ? MeterNumber : -1;
    if (strncmp(m_Options.MonoType, "None", sizeof m_Options.MonoType) != 0) {
        TakePending();
        Publish();
    }
}
