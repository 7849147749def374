/*
 * Lets the user choose the speaker-mute rule and the low-cut filter, and sends each choice as a
 * full tone record. The page has no level controls: sltSetToneLevels stores the levels from
 * elsewhere so that Publish can include them on a single board. sltSetValues takes over settings
 * from outside and updates the buttons without calling Publish itself. Nothing is sent before
 * InitPublisher has run.
 */
#include "PageToneOptions.h"

#include <cstdio>
#include <cstring>

#include "ButtonMain.h"
#include "ButtonStyle.h"
#include "JsonPublishPeerInfo.h"
#include "LabelMenu.h"
#include "MeterTypes.h"
#include "OptionButton.h"
#include "SingletonGlobal.h"
#include "ToneChoices.h"
#include "ToneGeometry.h"

cPageToneOptions::cPageToneOptions(QWidget* pParent) : cPageBase(pParent) {
    const cSingletonGlobal* pGlobal = cSingletonGlobal::GetInstance("");
    Display = pGlobal->BoardPosition;
    SingleBoard = pGlobal->IsDisplay43;
    memset(&Record, 0, sizeof Record);

    pTitle = new cLabelMenu(this);
    pTitle->setText(QStringLiteral("Speaker Options"));
    pTitle->setGeometry(ToneRect(10, 0, 309, 40));
    pSpeakers = new cOptionButton(this);
    pSpeakers->setGeometry(ToneRect(10, 45, 309, 89));
    ToneChoices::SetUpSpeakers(pSpeakers, 12);
    pLowCut = new cOptionButton(this);
    pLowCut->setGeometry(ToneRect(10, 105, 309, 149));
    ToneChoices::SetUpLowCut(pLowCut, 14);
    pFlat = new cButtonMain(this);
    pFlat->setText(QStringLiteral("Set to Flat"));
    pFlat->setGeometry(ToneRect(15, 170, 304, 219));
    pFlat->setStyleSheet(cButtonStyle::Get(QStringLiteral("GreenWhiteGreen")));

    bool Ok = true;
    Ok &= bool(connect(pSpeakers, &cOptionButton::buttonClicked, this, &cPageToneOptions::sltSpeakerChosen));
    Ok &= bool(connect(pLowCut, &cOptionButton::buttonClicked, this, &cPageToneOptions::sltLowCutChosen));
    Ok &= bool(connect(pFlat, &QPushButton::clicked, this, &cPageToneOptions::sltFlatClicked));
    if (!Ok) printf("BRX_ERROR : Sig/slot connections in PresetSelect.\n");
}

void cPageToneOptions::InitPublisher(cZmqQtPublisher* pPublisher) {
    pPeerPub = new cJsonPublishPeerInfo(this);
    pPeerPub->pPub = pPublisher;
}

void cPageToneOptions::Publish() {
    if (pPeerPub == nullptr) return;
    // Clearing comes first because, with more than one board, the levels and OriginFromFP are not
    // set below and must go out as zero and false.
    memset(&Record, 0, sizeof Record);
    Record.AlwaysOn = AlwaysOn;
    Record.LowCutOn = LowCutOn;
    const QByteArray Mute = SpeakerMute.toLatin1();
    CopyBounded(Record.SpeakerMute, Mute.constData(), sizeof Record.SpeakerMute - 1);
    Record.Save = false;
    if (SingleBoard) {
        // The menu application takes the whole record from the single board:
        // zeros here would flatten the levels set on the tone meters page.
        Record.TrebleDb = TrebleDb;
        Record.BassDb = BassDb;
        Record.DelayMs = DelayMs;
        Record.OriginFromFP = true;
    }
    pPeerPub->PublishToneSettings(&Record, Display);
}

void cPageToneOptions::sltSpeakerChosen(int Id) {
    const QString Text = ToneChoices::SpeakerText(Id);
    // Ids without a text are ignored. For a valid one the text and the flag are set together: id 1
    // turns AlwaysOn on, and the others turn it off.
    if (Text.isEmpty()) return;
    SpeakerMute = Text;
    AlwaysOn = Id == 1;
    Publish();
}

void cPageToneOptions::sltLowCutChosen(int Id) {
    if (Id != 1 && Id != 2) return;
    LowCutOn = Id == 1;
    Publish();
}

// Only sends a request; the levels held here do not change until sltSetToneLevels brings new ones.
void cPageToneOptions::sltFlatClicked() {
    if (pPeerPub != nullptr) pPeerPub->PublishSetFlatTone(true);
}

// Stores without publishing, since these levels are only reported to this page; they go out with
// the next choice made here.
void cPageToneOptions::sltSetToneLevels(int NewTrebleDb, int NewBassDb, int NewDelayMs) {
    TrebleDb = NewTrebleDb;
    BassDb = NewBassDb;
    DelayMs = NewDelayMs;
}

void cPageToneOptions::sltSetValues(ToneControl_s* pTone, int DisplayOfMessage) {
    // Only messages for display 0 are accepted; others leave the page unchanged.
    if (pTone == nullptr || DisplayOfMessage != 0) return;
    AlwaysOn = pTone->AlwaysOn;
    LowCutOn = pTone->LowCutOn;
    // The extra zero byte ends the text even when the field is completely filled.
    char Mute[sizeof pTone->SpeakerMute + 1] = {};
    memcpy(Mute, pTone->SpeakerMute, sizeof pTone->SpeakerMute);
    SpeakerMute = QString::fromLatin1(Mute);
    const int SpeakerId = ToneChoices::SpeakerId(SpeakerMute);
    // Text that matches no option gives 0; the current button then stays checked.
    if (SpeakerId != 0) pSpeakers->setChecked(SpeakerId);
    pLowCut->setChecked(LowCutOn ? 1 : 2);
}
