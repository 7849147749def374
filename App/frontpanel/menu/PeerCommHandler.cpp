/*
 * Slots here take requests and reports, merge the partial ones into kept state and hand the result
 * to a JSON publisher chosen by destination. Each publisher pointer stays null until its Init
 * method has run, and a slot that finds it null still updates the kept state but sends nothing, so
 * the Init methods may run in any order. The mutes and the tone record are shared by several
 * slots: an update changes its own part, and what goes to the hardware manager or the web server
 * is the merged whole. IP settings and the recall of the last source leave as signals instead.
 */
#include "PeerCommHandler.h"

#include <Contracts/Wire.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MenuPublish.h"
#include "Platform/UnitAssert.h"

cPeerCommHandler::cPeerCommHandler(QWidget* pParent) : cPageBase(pParent) {
    // Every channel starts as 1 until an update covers it, so a first partial update publishes 1
    // for the channels outside its range. The elements are single bytes, which is why memset can
    // set them.
    memset(m_Mutes, 1, sizeof m_Mutes);
    snprintf(m_Tone.SpeakerMute, sizeof m_Tone.SpeakerMute, "%s", "Mute with Headphone Insertion");
    hide();
}

void cPeerCommHandler::InitMutePublisher(cZmqQtPublisher* pPubMute_in) {
    UNIT_ASSERT(__null != pPubMute_in);
    m_pMute = new cJsonPublishMute(pPubMute_in, this);
}

void cPeerCommHandler::InitTonePublisher(cZmqQtPublisher* pPubTone_in) {
    UNIT_ASSERT(__null != pPubTone_in);
    m_pToneWeb = new cJsonPublishToneControls(pPubTone_in, this);
}

void cPeerCommHandler::InitWebPublisher(cZmqQtPublisher* pPubWeb_in) {
    UNIT_ASSERT(__null != pPubWeb_in);
    m_pPeerWeb = new cJsonPublishPeerWeb(pPubWeb_in, this);
}

void cPeerCommHandler::InitLoudnessPublisher(cZmqQtPublisher* pPubLoudness_in) {
    UNIT_ASSERT(__null != pPubLoudness_in);
    m_pLoudness = new cJsonPublishLoudness(pPubLoudness_in, this);
}

// Same publisher class as the web one but a separate instance, so a tone change can go to one side
// without being echoed to the other.
void cPeerCommHandler::InitTonePubMeter(cZmqQtPublisher* pPubMeter_in) {
    UNIT_ASSERT(__null != pPubMeter_in);
    m_pToneMeters = new cJsonPublishToneControls(pPubMeter_in, this);
}

void cPeerCommHandler::InitPubMeter(cZmqQtPublisher* pPubMeter_in) {
    UNIT_ASSERT(__null != pPubMeter_in);
    m_pMeters = new cJsonPublishMeters(pPubMeter_in, this);
}

void cPeerCommHandler::InitHwConfigPublisher(cZmqQtPublisher* pPubHwConfig_in) {
    UNIT_ASSERT(__null != pPubHwConfig_in);
    m_pHwConfig = new cJsonPublishHwConfig(pPubHwConfig_in, this);
}

// The range is half open and clamped to 0..16: StartIndex 8 with EndIndex 20 copies channels 8 to
// 15. pMutes is indexed by channel number, not from StartIndex, so it must reach up to the clamped
// end. An empty or reversed range copies nothing, yet all 16 values are still published.
void cPeerCommHandler::sltPublishMute(uint8_t* pMutes, int StartIndex, int EndIndex) {
    if (pMutes == nullptr) return;
    const int Start = std::clamp(StartIndex, 0, 16);
    const int End = std::clamp(EndIndex, 0, 16);
    for (int i = Start; i < End; ++i) m_Mutes[i] = pMutes[i];
    if (m_pMute != nullptr) m_pMute->Publish(m_Mutes);
}

// Display tells which part of the record counts: 1 the switches and the speaker mute text, 2
// treble, bass and delay, anything else all of it. The other part keeps its earlier values, so a
// call with 1 followed by one with 2 publishes both changes together.
void cPeerCommHandler::sltSetToneControl(ToneControl_s* pTone, int Display) {
    if (pTone == nullptr) return;
    if (Display == 1) {
        m_Tone.AlwaysOn = pTone->AlwaysOn;
        m_Tone.LowCutOn = pTone->LowCutOn;
        memcpy(m_Tone.SpeakerMute, pTone->SpeakerMute, sizeof m_Tone.SpeakerMute);
    } else if (Display == 2) {
        m_Tone.TrebleDb = pTone->TrebleDb;
        m_Tone.BassDb = pTone->BassDb;
        m_Tone.DelayMs = pTone->DelayMs;
    } else {
        m_Tone.AlwaysOn = pTone->AlwaysOn;
        m_Tone.LowCutOn = pTone->LowCutOn;
        memcpy(m_Tone.SpeakerMute, pTone->SpeakerMute, sizeof m_Tone.SpeakerMute);
        m_Tone.TrebleDb = pTone->TrebleDb;
        m_Tone.BassDb = pTone->BassDb;
        m_Tone.DelayMs = pTone->DelayMs;
        m_Tone.OriginFromFP = pTone->OriginFromFP;
        // A full record from elsewhere than the front panel goes to the meter boards alone.
        // Returning here also leaves m_bToneChanged as it was, so such a record does not trigger a
        // later save.
        if (!pTone->OriginFromFP) {
            if (m_pToneMeters != nullptr) m_pToneMeters->Publish(*pTone);
            return;
        }
    }
    m_Tone.Save = pTone->Save;
    if (m_pToneWeb != nullptr) m_pToneWeb->Publish(m_Tone);
    m_bToneChanged = true;
}

// Records that began at the front panel are dropped here. The others are merged and forwarded
// without touching m_bToneChanged, so a save still pending for the operator's change survives.
void cPeerCommHandler::sltSetToneControlMeters(ToneControl_s* pTone, int) {
    if (pTone == nullptr || pTone->OriginFromFP) return;
    m_Tone.DelayMs = pTone->DelayMs;
    m_Tone.LowCutOn = pTone->LowCutOn;
    m_Tone.AlwaysOn = pTone->AlwaysOn;
    m_Tone.TrebleDb = pTone->TrebleDb;
    m_Tone.BassDb = pTone->BassDb;
    memcpy(m_Tone.SpeakerMute, pTone->SpeakerMute, sizeof m_Tone.SpeakerMute);
    m_Tone.OriginFromFP = false;
    if (m_pToneMeters != nullptr) m_pToneMeters->Publish(*pTone);
}

// Publishes once per batch of changes: a second call without a new change finds the flag cleared
// and sends nothing. Save stays set in m_Tone until sltSetToneControl next overwrites it.
void cPeerCommHandler::sltSaveToneControl() {
    m_Tone.Save = true;
    if (m_bToneChanged && m_pToneWeb != nullptr) m_pToneWeb->Publish(m_Tone);
    m_bToneChanged = false;
}

void cPeerCommHandler::sltPublishDolbyPair(const char* pText) {
    if (m_pPeerWeb != nullptr) m_pPeerWeb->PublishDolbyZoomPair(pText);
}

void cPeerCommHandler::sltPublishFpControl(const char* pText) {
    if (m_pPeerWeb != nullptr) m_pPeerWeb->PublishDolbyFpControl(pText);
}

void cPeerCommHandler::sltSetMetersPage(const char* pText) {
    if (m_pMeters != nullptr) m_pMeters->PublishSetMetersPage(Wire::Panels::PageTopic, pText);
}

// The record is zeroed first so that no value of the previous cluster travels with the new id.
void cPeerCommHandler::sltPubSetLoudCluster(int ClusterId) {
    memset(&m_Loudness, 0, sizeof m_Loudness);
    m_Loudness.ClusterId = ClusterId;
    if (m_pLoudness != nullptr) m_pLoudness->Publish(m_Loudness);
}

// Only the cluster id is taken from the web; the other fields go out as m_Loudness holds them.
void cPeerCommHandler::sltSetLoudnessFromWeb(LoudnessCluster_t* pCluster) {
    if (pCluster == nullptr) return;
    m_Loudness.ClusterId = pCluster->ClusterId;
    if (m_pMeters != nullptr) m_pMeters->PublishSetLoudness(m_Loudness);
}

void cPeerCommHandler::sltLoudnessConfig(const char* pTopic, const char* pText) {
    if (m_pMeters != nullptr) m_pMeters->PublishLoudnessConfig(pTopic, pText);
}

void cPeerCommHandler::sltPublishHwConfig(const char* pText) {
    if (m_pHwConfig != nullptr) m_pHwConfig->Publish(pText);
}

void cPeerCommHandler::sltPublishApiConfig(const char* pTopic, const char* pText) {
    if (m_pMeters != nullptr) m_pMeters->PublishApi(pTopic, pText);
}

void cPeerCommHandler::sltPublishDolbyInfoMeters(const char* pTopic, const char* pText) {
    if (m_pMeters != nullptr) m_pMeters->PublishDolbyInfo(pTopic, pText);
}

void cPeerCommHandler::sltPublishHwStatusInfoMeters(const char* pTopic, const char* pText) {
    if (m_pMeters != nullptr) m_pMeters->PublishHwStatusInfo(pTopic, pText);
}

// The signal carries a pointer to a member rather than to a local, so it stays valid after this
// call, but the next call overwrites the contents. Each copy takes the size of the destination
// field, so the source fields must be at least as large.
void cPeerCommHandler::sltSetIpsset(SysInfo_s* pInfo) {
    if (pInfo == nullptr) return;
    memset(&m_IpSet, 0, sizeof m_IpSet);
    memcpy(m_IpSet.IpAddress, pInfo->IpAddress, sizeof m_IpSet.IpAddress);
    memcpy(m_IpSet.Netmask, pInfo->Netmask, sizeof m_IpSet.Netmask);
    memcpy(m_IpSet.Dns, pInfo->Dns, sizeof m_IpSet.Dns);
    memcpy(m_IpSet.Gateway, pInfo->Gateway, sizeof m_IpSet.Gateway);
    m_IpSet.IsDhcp = pInfo->IsDhcp;
    // The address manager validates and applies only what changed.
    emit sigNewIpSetRecieved(&m_IpSet);
}

// The message is emitted before the page change, so directly connected receivers have the text
// before the update page is asked for.
void cPeerCommHandler::sltSuStop() {
    emit sigSUWebUpdate("Software Upgrade through Web UI");
    if (m_pMeters != nullptr) m_pMeters->PublishSetPage(4);
    emit sigExitToPage(PI_SYSTEM_UPDATE);
}

// The argument is ignored here and in sltSetSourceSelected: the call itself records which kind was
// chosen last, and sltPublishSource reads that to decide what to restore.
void cPeerCommHandler::sltSetPresetSelected(bool) { m_bLastWasPreset = true; }

void cPeerCommHandler::sltSetSourceSelected(bool) { m_bLastWasPreset = false; }

void cPeerCommHandler::sltPublishSource() {
    if (m_bLastWasPreset) {
        emit sigSetLastPreset();
    } else {
        emit sigSetLastInputSource();
    }
}
