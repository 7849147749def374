/*
 * Declares the listener with the widest set of topics, which keeps one member record for each kind
 * of message it parses. Signals pass pointers to these members, so a record is valid as long as
 * this object lives but changes with the next message of its kind.
 */
#pragma once
// Subscriber of the web server's port 9987: unit information, presets and
// their recall, tone, loudness, API commands and software update.

#include <Contracts/Wire.h>

#include "MenuListener.h"
#include "MenuRecords.h"

class cJsonParseWap;

class cJsonParseWebBase : public cMenuListener {
    Q_OBJECT
public:
    explicit cJsonParseWebBase(QObject* pParent = nullptr);
    void SetupAndRun(const char* pMainBoardAddress, const char* pPort = Wire::Ports::Web.pText);
    // Gives access to the preset tree last parsed, for a page that was not connected when the
    // signal came. The object stays owned by this listener.
    cJsonParseWap* Presets() const { return m_pWap; }

signals:
    void sigNewSystemInfo(SysInfo_s* pInfo);
    void sigNewHwConfig(const char* pText);
    void sigWebToneInfo(ToneControl_s* pTone, int Display);
    void sigApiInfo(const char* pTopic, const char* pText);
    void sigNewPresetCollection(const NamedList_s* pNewList);
    void sigWebRecalledPreset(const PresetRecall_s* pRecall);
    void sigWebRecalledSource(const PresetRecall_s* pRecall);
    void sigNewSUPackages(SystemUpdate_t* pOffer);
    void sigSUMessages(const char* pMessage);
    void sigSUStop();
    void sigSoloAudio(bool On);
    void sigLoudnessCluster(LoudnessCluster_t* pCluster);
    void sigLoudnessConfig(LoudnessConfig_t* pConfig);
    void sigRawLoudnessConfig(const char* pTopic, const char* pText);

protected:
    void HandleTopic(const char* pTopic, const char* pText) override;

private:
    cJsonParseWap* m_pWap;
    SysInfo_s m_SysInfo{};
    SystemUpdate_t m_Offer{};
    char m_UpdateMessage[128] = {};
    // Shared by sigWebRecalledPreset and sigWebRecalledSource; the signal, not the record's
    // address, tells which kind of recall it was.
    PresetRecall_s m_Recall{};
    ToneControl_s m_Tone{};
    LoudnessCluster_t m_Cluster{};
    LoudnessConfig_t m_LoudnessConfig{};
};
