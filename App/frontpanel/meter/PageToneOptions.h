#pragma once
// The "Tone Options" page: the speaker-mute rule, the low-cut filter and a
// flat button. Each choice goes out as "PeerTone".

#include <QString>

#include "FpSharedRecords.h"
#include "PageBase.h"

class QLabel;
class cButtonMain;
class cJsonPublishPeerInfo;
class cOptionButton;
class cZmqQtPublisher;

class cPageToneOptions : public cPageBase {
    Q_OBJECT
public:
    explicit cPageToneOptions(QWidget* pParent = nullptr);

    void InitPublisher(cZmqQtPublisher* pPublisher);

    cOptionButton* Speakers() const { return pSpeakers; }
    cOptionButton* LowCut() const { return pLowCut; }
    cButtonMain* FlatButton() const { return pFlat; }

public slots:
    void sltSetValues(ToneControl_s* pTone, int DisplayOfMessage);
    // The levels the tone meters page of this board holds now.
    void sltSetToneLevels(int TrebleDb, int BassDb, int DelayMs);

private slots:
    void sltSpeakerChosen(int Id);
    void sltLowCutChosen(int Id);
    void sltFlatClicked();

private:
    void Publish();

    QLabel* pTitle;
    cOptionButton* pSpeakers;
    cOptionButton* pLowCut;
    cButtonMain* pFlat;
    bool AlwaysOn = false;
    bool LowCutOn = false;
    QString SpeakerMute;
    int TrebleDb = 0;
    int BassDb = 0;
    int DelayMs = 0;
    int Display;
    bool SingleBoard;
    cJsonPublishPeerInfo* pPeerPub = nullptr;
    ToneControl_s Record;
};
