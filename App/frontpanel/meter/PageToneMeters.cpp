/*
 * Keeps the treble, bass and delay levels in step with three sliders and sends them out as one
 * record. Each change by the user goes through a small slot that stores the new value and calls
 * Publish, which reports the levels by signal and then sends the record to the peer. Settings from
 * outside enter through sltSetValues, which moves the controls while PublishEnabled is off.
 * InitPublisher must run before records can be sent; until then only the signal goes out.
 */
#include "PageToneMeters.h"

#include <QLabel>
#include <cstdio>
#include <cstring>

#include "ButtonMain.h"
#include "ButtonStyle.h"
#include "JsonPublishPeerInfo.h"
#include "LabelMenu.h"
#include "OptionButton.h"
#include "SingletonGlobal.h"
#include "Slider.h"
#include "ToneChoices.h"
#include "ToneGeometry.h"

namespace {
cSlider* MakeSlider(QWidget* pParent, const QString& Title, const QString& Unit, int Low, int High,
                    const QRect& Place) {
    cSlider* pSlider = new cSlider(pParent);
    pSlider->setGeometry(Place);
    pSlider->SetLabelTitle(Title);
    pSlider->SetMeasurement(Unit);
    pSlider->SetRange(Low, High);
    pSlider->AdjustFontSize(12);
    pSlider->AdjustGeomtery();
    return pSlider;
}
}  // namespace

cPageToneMeters::cPageToneMeters(QWidget* pParent) : cPageBase(pParent) {
    Display = cSingletonGlobal::GetInstance("")->BoardPosition;
    memset(&Record, 0, sizeof Record);

    // The slider counts positions, not dB: -6 to 6 stands for -12 to 12 dB, and the slots double
    // the position.
    pTreble =
        MakeSlider(this, QStringLiteral("Treble"), QStringLiteral("dB"), -6, 6, ToneRect(10, 34, 469, 93));
    pTreble->SetStep(2);
    pTreble->SetSliderTicks(QString::number(-12), QString::number(12));
    pBass = MakeSlider(this, QStringLiteral("Bass"), QStringLiteral("dB"), -6, 6, ToneRect(10, 88, 469, 132));
    pBass->SetStep(2);
    pDelay =
        MakeSlider(this, QStringLiteral("Delay"), QStringLiteral("mS"), 0, 170, ToneRect(10, 126, 469, 185));
    pDelay->SetSliderTicks(QString::number(0), QString::number(170));
    pDelay->SetSliderTicksPos(7);
    pDelay->SetSliderColor(QStringLiteral("BlueSky"), QStringLiteral("BlueSkyDark"));

    pFlat = new cButtonMain(this);
    pFlat->setText(QStringLiteral("Set to \n Flat"));
    pFlat->setGeometry(ToneRect(390, 193, 469, 262));
    pFlat->setStyleSheet(cButtonStyle::Get(QStringLiteral("GreenWhiteGreen")));

    bool Ok = true;
#ifndef PANELMETER_B
    // PANELMETER_B builds skip these widgets, so pSpeakers and pLowCut stay null there and are
    // checked before use.
    pTitle = new cLabelMenu(this);
    pTitle->setText(QStringLiteral("Speaker Options"));
    pTitle->setGeometry(ToneRect(10, 0, 469, 30));
    pSpeakers = new cOptionButton(this);
    pSpeakers->setGeometry(ToneRect(10, 185, 384, 229));
    ToneChoices::SetUpSpeakers(pSpeakers, 14);
    pLowCut = new cOptionButton(this);
    pLowCut->setGeometry(ToneRect(10, 230, 309, 271));
    ToneChoices::SetUpLowCut(pLowCut, 14);
    Ok &= bool(connect(pSpeakers, &cOptionButton::buttonClicked, this, &cPageToneMeters::sltSpeakerChosen));
    Ok &= bool(connect(pLowCut, &cOptionButton::buttonClicked, this, &cPageToneMeters::sltLowCutChosen));
#endif
    Ok &= bool(connect(pTreble, &cSlider::valueChanged, this, &cPageToneMeters::sltTrebleChanged));
    Ok &= bool(connect(pBass, &cSlider::valueChanged, this, &cPageToneMeters::sltBassChanged));
    Ok &= bool(connect(pDelay, &cSlider::valueChanged, this, &cPageToneMeters::sltDelayChanged));
    for (cSlider* pSlider : {pTreble, pBass, pDelay}) {
        // The lambda takes pSlider by value because the loop variable is gone when the signal
        // fires; the encoder then steps the slider that last took focus.
        Ok &= bool(connect(pSlider, &cSlider::sigTookFocus, this, [this, pSlider] { pFocused = pSlider; }));
    }
    Ok &= bool(connect(pFlat, &QPushButton::clicked, this, &cPageToneMeters::sltFlatClicked));
    if (!Ok) printf("BRX_ERROR : Sig/slot connections in PresetSelect.\n");
}

void cPageToneMeters::InitPublisher(cZmqQtPublisher* pPublisher) {
    pPeerPub = new cJsonPublishPeerInfo(this);
    pPeerPub->pPub = pPublisher;
}

void cPageToneMeters::Publish() {
    // Emitted before the check below, so listeners follow the levels even while sending is off or
    // no publisher is set.
    emit sigToneLevels(TrebleDb, BassDb, DelayMs);
    if (!PublishEnabled || pPeerPub == nullptr) return;
    // Record is reused, so it is cleared first; otherwise the end of a longer earlier speaker text
    // could remain behind a shorter one.
    memset(&Record, 0, sizeof Record);
    Record.TrebleDb = TrebleDb;
    Record.BassDb = BassDb;
    Record.DelayMs = DelayMs;
#ifdef PANELMETER_B
    // The options live on the other board's page: only the levels go out here.
    Record.AlwaysOn = false;
    Record.LowCutOn = false;
    Record.OriginFromFP = false;
#else
    Record.AlwaysOn = AlwaysOn;
    Record.LowCutOn = LowCutOn;
    Record.OriginFromFP = true;
    const QByteArray Mute = SpeakerMute.toLatin1();
    CopyBounded(Record.SpeakerMute, Mute.constData(), sizeof Record.SpeakerMute - 1);
#endif
    Record.Save = false;
    pPeerPub->PublishToneSettings(&Record, Display);
}

void cPageToneMeters::sltTrebleChanged(int Position) {
    // Position 3 means 6 dB, and position -6 means -12 dB.
    TrebleDb = 2 * Position;
    pFocused = pTreble;
    Publish();
}

void cPageToneMeters::sltBassChanged(int Position) {
    BassDb = 2 * Position;
    Publish();
}

void cPageToneMeters::sltDelayChanged(int Position) {
    DelayMs = Position;
    Publish();
}

void cPageToneMeters::sltSpeakerChosen(int Id) {
    const QString Text = ToneChoices::SpeakerText(Id);
    // An Id without a text is no valid choice and leaves the settings as they are.
    if (Text.isEmpty()) return;
    SpeakerMute = Text;
    AlwaysOn = Id == 1;
    Publish();
}

void cPageToneMeters::sltLowCutChosen(int Id) {
    // Id 1 switches the filter on and 2 switches it off; other ids are ignored. The same numbers
    // are used when the option is set from LowCutOn.
    if (Id != 1 && Id != 2) return;
    LowCutOn = Id == 1;
    Publish();
}

// Sets treble and bass to 0 but keeps the delay and the options. Sending is off while the sliders
// move, so one message with the final levels goes out and not one for each slider: 8 and -4 dB
// become a single record with 0 and 0.
void cPageToneMeters::ApplyFlat() {
    PublishEnabled = false;
    TrebleDb = BassDb = 0;
    pTreble->SetValue(0);
    pBass->SetValue(0);
    if (pLowCut != nullptr) pLowCut->setChecked(LowCutOn ? 1 : 2);
    PublishEnabled = true;
    Publish();
}

void cPageToneMeters::sltFlatClicked() { ApplyFlat(); }

void cPageToneMeters::sltSetFlatTone(bool SetFlat) {
#ifdef PANELMETER_B
    if (!SetFlat) return;
#else
    (void)SetFlat;
#endif
    ApplyFlat();
}

void cPageToneMeters::sltRotaryEncoderEvent(RotaryEncEvent_t* pEvent) {
    // pFocused is null until a slider takes focus or the treble changes; turns before that do
    // nothing.
    if (pEvent == nullptr || !isVisible() || pFocused == nullptr) return;
    if (pEvent->CountChange == 1) {
        pFocused->StepUp();
    } else if (pEvent->CountChange == -1) {
        pFocused->StepDown();
    }
}

void cPageToneMeters::sltSetValues(ToneControl_s* pTone, int DisplayOfMessage) {
    // Only the menu application's "Speakers" (display 0) is shown here.
    if (pTone == nullptr || DisplayOfMessage != 0) return;
    // Out-of-range levels from the relay are clamped to what the sliders show.
    auto Clamp = [](int32_t Value, int Low, int High) {
        return Value < Low ? Low : (Value > High ? High : int(Value));
    };
    // Moving the sliders can run the change slots, which call Publish; with this off, the received
    // settings are not sent back to their sender.
    PublishEnabled = false;
    // The sliders can show only even dB values, so the level is clamped and then cut towards zero:
    // 5 gives 4, -5 gives -4, 20 gives 12. Halving it below is then exact, and the slider's own
    // doubling gives the same value again.
    TrebleDb = 2 * (Clamp(pTone->TrebleDb, -12, 12) / 2);
    BassDb = 2 * (Clamp(pTone->BassDb, -12, 12) / 2);
    DelayMs = Clamp(pTone->DelayMs, 0, 170);
    pTreble->SetValue(TrebleDb / 2);
    pBass->SetValue(BassDb / 2);
    pDelay->SetValue(DelayMs);
    AlwaysOn = pTone->AlwaysOn;
    LowCutOn = pTone->LowCutOn;
    // One byte longer than the field and zero-filled, so the text ends properly even if the field
    // is full and has no terminator.
    char Mute[sizeof pTone->SpeakerMute + 1] = {};
    memcpy(Mute, pTone->SpeakerMute, sizeof pTone->SpeakerMute);
    SpeakerMute = QString::fromLatin1(Mute);
    const int SpeakerId = ToneChoices::SpeakerId(SpeakerMute);
    // An id of 0 means the text matches no option: the text is kept, and the buttons stay as they
    // were.
    if (pSpeakers != nullptr && SpeakerId != 0) pSpeakers->setChecked(SpeakerId);
    if (pLowCut != nullptr) pLowCut->setChecked(LowCutOn ? 1 : 2);
    PublishEnabled = true;
    // Publish was silenced above, so the final levels are reported to listeners here.
    emit sigToneLevels(TrebleDb, BassDb, DelayMs);
}
