#pragma once
// The "Tone Meters" page: treble, bass and delay sliders, the flat button
// and, on the 480x272 panel, the speaker and low-cut options. Every change
// goes out as "PeerTone"; settings from the menu application are shown
// without an echo.

#include <QString>

#include "FpSharedRecords.h"
#include "MeterTypes.h"
#include "PageBase.h"

class QLabel;
class cButtonMain;
class cJsonPublishPeerInfo;
class cOptionButton;
class cSlider;
class cZmqQtPublisher;

class cPageToneMeters : public cPageBase {
    Q_OBJECT
public:
    explicit cPageToneMeters(QWidget* pParent = nullptr);

    void InitPublisher(cZmqQtPublisher* pPublisher);

    cSlider* Treble() const { return pTreble; }
    cSlider* Bass() const { return pBass; }
    cSlider* Delay() const { return pDelay; }
    cOptionButton* Speakers() const { return pSpeakers; }
    cOptionButton* LowCut() const { return pLowCut; }
    cButtonMain* FlatButton() const { return pFlat; }
    int DisplayNumber() const { return Display; }

signals:
    // Treble, bass and delay after every change, for the options page.
    void sigToneLevels(int TrebleDb, int BassDb, int DelayMs);

public slots:
    void sltSetValues(ToneControl_s* pTone, int DisplayOfMessage);
    void sltRotaryEncoderEvent(RotaryEncEvent_t* pEvent);
    void sltSetFlatTone(bool SetFlat);

private slots:
    void sltTrebleChanged(int Position);
    void sltBassChanged(int Position);
    void sltDelayChanged(int Position);
    void sltSpeakerChosen(int Id);
    void sltLowCutChosen(int Id);
    void sltFlatClicked();

private:
    void Publish();
    void ApplyFlat();

    cSlider* pTreble;
    cSlider* pBass;
    cSlider* pDelay;
    cSlider* pFocused = nullptr;
    cOptionButton* pSpeakers = nullptr;
    cOptionButton* pLowCut = nullptr;
    cButtonMain* pFlat;
    QLabel* pTitle = nullptr;

    int TrebleDb = 0;
    int BassDb = 0;
    int DelayMs = 0;
    bool AlwaysOn = false;
    bool LowCutOn = false;
    QString SpeakerMute;
    bool PublishEnabled = true;
    int Display;
    cJsonPublishPeerInfo* pPeerPub = nullptr;
    ToneControl_s Record;
};
