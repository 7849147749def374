#pragma once
// "Audio Options": mono of what is soloed, cut, phase reverse, +20 dB and
// dim for the unit's outputs, each change sent at once; all off again when
// the page is left.

#include "MenuRecords.h"
#include "PageBase.h"

class cButtonMain;
class cZmqQtPublisher;
class cJsonPublishMute;

class cAudioOptions : public cPageBase {
    Q_OBJECT
public:
    explicit cAudioOptions(QWidget* pParent = nullptr);
    void InitAudioPublisher(cZmqQtPublisher* pPubAudioOpts_in);
    const AudioOptions_t& Options() const { return m_Options; }
    static const char* GetSpeakerRouteInfo(int Route);

public slots:
    void sltSetMono();
    void sltCut();
    void sltPhaseReverse();
    void sltTwentydB();
    void sltDim();
    void sltCancelExit();
    void sltResetAudioOptions();
    void sltClusterSolo(int ClusterId, bool Soloed);
    void sltChannelSolo(int ChannelId, bool Soloed, int Route, int MeterNumber);

protected:
    void hideEvent(QHideEvent* pEvent) override;

private:
    void setDefaultAudioOptions();
    void Publish();
    void Style(cButtonMain* pButton, bool On);
    void TakePending();

    AudioOptions_t m_Options{};
    char m_SoloType[24] = "Cluster";
    char m_SoloSpeaker[24] = "None";
    int m_SoloMeter = -1;
    cButtonMain* m_pMono;
    cButtonMain* m_pCut;
    cButtonMain* m_pPhase;
    cButtonMain* m_p20dB;
    cButtonMain* m_pDim;
    cJsonPublishMute* m_pPub = nullptr;
};
