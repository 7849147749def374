#include "JsonParseWebBase.h"

#include <cstdio>
#include <cstring>

#include "JsonParseWap.h"
#include "MenuText.h"

cJsonParseWebBase::cJsonParseWebBase(QObject* pParent)
    : cMenuListener(pParent,
                    {"HwMgrConfig", "SysInfo", "AvailablePresets", "PresetConfiguration", "Speakers",
                     "ApiMuteCluster", "ApiSoloCluster", "ApiSoloChannel", "SystemUpdate", "ServiceStop",
                     "LoudnessCluster", "SetLoudnessConfiguration"},
                    "Metadata message returned null elements.",
                    "Unable to connect signal to slot in JsonParseWebConfig()."),
      m_pWap(new cJsonParseWap(this)) {
    connect(m_pWap, &cJsonParseWap::sigNewPresetCollection, this, &cJsonParseWebBase::sigNewPresetCollection);
}

void cJsonParseWebBase::SetupAndRun(const char* pMainBoardAddress, const char* pPort) {
#ifdef PANELMENU_B
    const uint16_t PeriodMs = 10;
#else
    const uint16_t PeriodMs = 500;
#endif
    // Everything waiting is taken each tick: a recall comes with its
    // announcements and must not wait behind them.
    Start(pMainBoardAddress, pPort, PeriodMs, true);
}

void cJsonParseWebBase::HandleTopic(const char* pTopic, const char* pText) {
    if (strcmp(pTopic, "HwMgrConfig") == 0) {
        // An array of clusters, not a preset: the meter boards read their
        // relayed presets as objects, so it is checked and goes no further.
        if (MenuText::ReadHwMgrConfig(pText))
            printf(ZQT_ERROR "HwMgrConfig is not relayed to the meter boards.\n");
    } else if (strcmp(pTopic, "SysInfo") == 0) {
        if (MenuText::ReadSysInfo(pText, &m_SysInfo)) emit sigNewSystemInfo(&m_SysInfo);
    } else if (strcmp(pTopic, "AvailablePresets") == 0) {
        m_pWap->ParseNew(pText);
    } else if (strcmp(pTopic, "PresetConfiguration") == 0) {
#ifndef PANELMENU_B
        emit sigSoloAudio(MenuText::ReadSoloAudio(pText));
#endif
        emit sigNewHwConfig(pText);
        if (MenuText::ReadWebRecall(pText, &m_Recall)) {
            emit sigWebRecalledSource(&m_Recall);
        } else {
            emit sigWebRecalledPreset(&m_Recall);
        }
    } else if (strcmp(pTopic, "Speakers") == 0) {
        int Display = 0;
        if (MenuText::ReadToneInfo(pText, &m_Tone, &Display)) emit sigWebToneInfo(&m_Tone, Display);
    } else if (strcmp(pTopic, "ApiMuteCluster") == 0 || strcmp(pTopic, "ApiSoloCluster") == 0 ||
               strcmp(pTopic, "ApiSoloChannel") == 0) {
        emit sigApiInfo(pTopic, pText);
    } else if (strcmp(pTopic, "SystemUpdate") == 0) {
        switch (MenuText::ReadSystemUpdate(pText, m_UpdateMessage, sizeof m_UpdateMessage, &m_Offer)) {
            case MenuText::Update::Message:
                emit sigSUMessages(m_UpdateMessage);
                break;
            case MenuText::Update::Offer:
                emit sigNewSUPackages(&m_Offer);
                break;
            case MenuText::Update::None:
                break;
        }
    } else if (strcmp(pTopic, "ServiceStop") == 0) {
        if (MenuText::ReadServiceStop(pText)) emit sigSUStop();
    } else if (strcmp(pTopic, "LoudnessCluster") == 0) {
        int32_t Id = 0;
        if (MenuText::ReadLoudnessCluster(pText, &Id)) {
            m_Cluster.ClusterId = Id;
            emit sigLoudnessCluster(&m_Cluster);
        }
    } else if (strcmp(pTopic, "SetLoudnessConfiguration") == 0) {
        if (MenuText::ReadLoudnessConfig(pText, &m_LoudnessConfig)) emit sigLoudnessConfig(&m_LoudnessConfig);
        emit sigRawLoudnessConfig(pTopic, pText);
    } else {
        printf(WEBBASE_ERROR "WEB BASE - Unhandled topic: %s\n", pTopic);
    }
}
