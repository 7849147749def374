/*
 * Fans the web server's messages out as signals, one HandleTopic branch per topic or group of
 * related topics. Records are read by MenuText into members and signalled by address, while API
 * commands and configuration texts go on raw. The list of available presets goes to a child
 * cJsonParseWap, whose signal is forwarded. One message can raise several signals, so the order of
 * the emits within a branch matters to receivers on direct connections.
 */
#include "JsonParseWebBase.h"

#include <Contracts/Wire.h>

#include <cstdio>
#include <cstring>

#include "JsonParseWap.h"
#include "MenuText.h"

cJsonParseWebBase::cJsonParseWebBase(QObject* pParent)
    : cMenuListener(pParent,
                    {Wire::WebServer::HwMgrConfigTopic, Wire::WebServer::SysInfoTopic,
                     Wire::WebServer::AvailablePresetsTopic, Wire::WebServer::PresetConfigurationTopic,
                     Wire::WebServer::SpeakersTopic, Wire::WebServer::ApiMuteClusterTopic,
                     Wire::WebServer::ApiSoloClusterTopic, Wire::WebServer::ApiSoloChannelTopic,
                     Wire::WebServer::SystemUpdateTopic, Wire::Messaging::ServiceStopTopic,
                     Wire::WebServer::LoudnessClusterTopic, Wire::WebServer::SetLoudnessConfigurationTopic},
                    "Metadata message returned null elements.",
                    "Unable to connect signal to slot in JsonParseWebConfig()."),
      m_pWap(new cJsonParseWap(this)) {
    // The child builds the tree and this object only repeats its signal, so listeners need one
    // connection point.
    connect(m_pWap, &cJsonParseWap::sigNewPresetCollection, this, &cJsonParseWebBase::sigNewPresetCollection);
}

void cJsonParseWebBase::SetupAndRun(const char* pMainBoardAddress, const char* pPort) {
#ifdef PANELMENU_B
    // PANELMENU_B builds tick fifty times as often, 10 ms against 500 ms, so a message waits far
    // less before it is handled.
    const uint16_t PeriodMs = 10;
#else
    const uint16_t PeriodMs = 500;
#endif
    // Everything waiting is taken each tick: a recall comes with its
    // announcements and must not wait behind them.
    Start(pMainBoardAddress, pPort, PeriodMs, true);
}

void cJsonParseWebBase::HandleTopic(const char* pTopic, const char* pText) {
    if (strcmp(pTopic, Wire::WebServer::HwMgrConfigTopic) == 0) {
        // Here the reader acts as a gate: the raw text is signalled only if it returns true.
        if (MenuText::ReadHwMgrConfig(pText)) emit sigNewHwConfig(pText);
    } else if (strcmp(pTopic, Wire::WebServer::SysInfoTopic) == 0) {
        if (MenuText::ReadSysInfo(pText, &m_SysInfo)) emit sigNewSystemInfo(&m_SysInfo);
    } else if (strcmp(pTopic, Wire::WebServer::AvailablePresetsTopic) == 0) {
        m_pWap->ParseNew(pText);
    } else if (strcmp(pTopic, Wire::WebServer::PresetConfigurationTopic) == 0) {
#ifndef PANELMENU_B
        emit sigSoloAudio(MenuText::ReadSoloAudio(pText));
#endif
        // Unlike the HwMgrConfigTopic branch, this sends the text without a check, and it does so
        // before the recall signal so that the configuration arrives first.
        emit sigNewHwConfig(pText);
        // False is not a failure here: it selects the preset signal, true the source signal. Both
        // carry the same m_Recall, so exactly one of them follows each message.
        if (MenuText::ReadWebRecall(pText, &m_Recall)) {
            emit sigWebRecalledSource(&m_Recall);
        } else {
            emit sigWebRecalledPreset(&m_Recall);
        }
    } else if (strcmp(pTopic, Wire::WebServer::SpeakersTopic) == 0) {
        int Display = 0;
        if (MenuText::ReadToneInfo(pText, &m_Tone, &Display)) emit sigWebToneInfo(&m_Tone, Display);
    } else if (strcmp(pTopic, Wire::WebServer::ApiMuteClusterTopic) == 0 ||
               strcmp(pTopic, Wire::WebServer::ApiSoloClusterTopic) == 0 ||
               strcmp(pTopic, Wire::WebServer::ApiSoloChannelTopic) == 0) {
        emit sigApiInfo(pTopic, pText);
    } else if (strcmp(pTopic, Wire::WebServer::SystemUpdateTopic) == 0) {
        // The result tells which of the two outputs to signal, the text buffer or the offer; None
        // raises nothing. The buffer size goes along as the limit for the text.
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
    } else if (strcmp(pTopic, Wire::Messaging::ServiceStopTopic) == 0) {
        if (MenuText::ReadServiceStop(pText)) emit sigSUStop();
    } else if (strcmp(pTopic, Wire::WebServer::LoudnessClusterTopic) == 0) {
        int32_t Id = 0;
        if (MenuText::ReadLoudnessCluster(pText, &Id)) {
            m_Cluster.ClusterId = Id;
            emit sigLoudnessCluster(&m_Cluster);
        }
    } else if (strcmp(pTopic, Wire::WebServer::SetLoudnessConfigurationTopic) == 0) {
        if (MenuText::ReadLoudnessConfig(pText, &m_LoudnessConfig)) emit sigLoudnessConfig(&m_LoudnessConfig);
        // Sent even when the parsed form was rejected, so raw listeners get each message on this
        // topic.
        emit sigRawLoudnessConfig(pTopic, pText);
    } else {
        printf(WEBBASE_ERROR "WEB BASE - Unhandled topic: %s\n", pTopic);
    }
}
