#pragma once
// The relay between the meter boards, the web server and the daemons: mutes
// to the hardware manager, tone, loudness and Dolby requests to the web
// server, and presets, Dolby, detection, API, page and loudness messages to
// the meter boards. It keeps what is merged from several sources: the 16
// channel mutes and the tone settings. A page that is never shown.

#include <cstdint>

#include "IpSet.h"
#include "MenuPages.h"
#include "MenuRecords.h"
#include "PageBase.h"

class cZmqQtPublisher;
class cJsonPublishMute;
class cJsonPublishToneControls;
class cJsonPublishPeerWeb;
class cJsonPublishLoudness;
class cJsonPublishMeters;
class cJsonPublishHwConfig;

class cPeerCommHandler : public cPageBase {
    Q_OBJECT
public:
    explicit cPeerCommHandler(QWidget* pParent = nullptr);

    void InitMutePublisher(cZmqQtPublisher* pPubMute_in);
    void InitTonePublisher(cZmqQtPublisher* pPubTone_in);
    void InitWebPublisher(cZmqQtPublisher* pPubWeb_in);
    void InitLoudnessPublisher(cZmqQtPublisher* pPubLoudness_in);
    void InitTonePubMeter(cZmqQtPublisher* pPubMeter_in);
    void InitPubMeter(cZmqQtPublisher* pPubMeter_in);
    void InitHwConfigPublisher(cZmqQtPublisher* pPubHwConfig_in);

    const uint8_t* ChannelMutes() const { return m_Mutes; }
    const ToneControl_s& Tone() const { return m_Tone; }

signals:
    void sigNewIpSetRecieved(IpSet_st* pIpSet);
    void sigExitToPage(PageIndex_e NewPage);
    void sigSUWebUpdate(const char* pMessage);
    void sigSetLastPreset();
    void sigSetLastInputSource();

public slots:
    void sltPublishMute(uint8_t* pMutes, int StartIndex, int EndIndex);
    void sltSetToneControl(ToneControl_s* pTone, int Display);
    void sltSetToneControlMeters(ToneControl_s* pTone, int Display);
    void sltSaveToneControl();
    void sltPublishDolbyPair(const char* pText);
    void sltPublishFpControl(const char* pText);
    void sltSetMetersPage(const char* pText);
    void sltPubSetLoudCluster(int ClusterId);
    void sltSetLoudnessFromWeb(LoudnessCluster_t* pCluster);
    void sltLoudnessConfig(const char* pTopic, const char* pText);
    void sltPublishHwConfig(const char* pText);
    void sltPublishApiConfig(const char* pTopic, const char* pText);
    void sltPublishDolbyInfoMeters(const char* pTopic, const char* pText);
    void sltPublishHwStatusInfoMeters(const char* pTopic, const char* pText);
    void sltSetIpsset(SysInfo_s* pInfo);
    void sltSuStop();
    void sltSetPresetSelected(bool);
    void sltSetSourceSelected(bool);
    void sltPublishSource();

private:
    uint8_t m_Mutes[16];
    ToneControl_s m_Tone{};
    bool m_bToneChanged = false;
    bool m_bLastWasPreset = false;
    FpLoudness_t m_Loudness{};
    IpSet_st m_IpSet{};
    cJsonPublishMute* m_pMute = nullptr;
    cJsonPublishToneControls* m_pToneWeb = nullptr;
    cJsonPublishToneControls* m_pToneMeters = nullptr;
    cJsonPublishPeerWeb* m_pPeerWeb = nullptr;
    cJsonPublishLoudness* m_pLoudness = nullptr;
    cJsonPublishMeters* m_pMeters = nullptr;
    cJsonPublishHwConfig* m_pHwConfig = nullptr;
};
