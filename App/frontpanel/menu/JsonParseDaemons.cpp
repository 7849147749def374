/*
 * Turns messages on the topics of three listeners into Qt signals. Each constructor hands its
 * topic list to cMenuListener, SetupAndRun starts the listener, and HandleTopic compares the topic
 * text. A payload is then either passed on as it came or read by MenuText, and what was read is
 * signalled as a plain value or as the address of a member. A payload the reader rejects raises no
 * signal, and an unknown topic only prints a line.
 */
#include "JsonParseDaemons.h"

#include <Contracts/Wire.h>

#include <cstdio>
#include <cstring>

#include "MenuText.h"

// Keep this list in step with HandleTopic: a topic added only here would end in the unhandled
// line.
cJsonParseDolby::cJsonParseDolby(QObject* pParent)
    : cMenuListener(pParent,
                    {Wire::Decoder::MetadataTopic, Wire::Decoder::CrcTopic, Wire::Decoder::ClusterTopic,
                     Wire::Decoder::DecodingStatusTopic},
                    "Metadata message returned null elements.",
                    "   Unable to connect signal to slot in JsonParseWebConfig().") {}

void cJsonParseDolby::SetupAndRun(const char* pMainBoardAddress, const char* pPort) {
    // The period is 50 ms, and false declines the taking of everything waiting per tick that
    // cJsonParseWebBase asks for.
    Start(pMainBoardAddress, pPort, 50, false);
}

void cJsonParseDolby::HandleTopic(const char* pTopic, const char* pText) {
    if (strcmp(pTopic, Wire::Decoder::MetadataTopic) == 0 || strcmp(pTopic, Wire::Decoder::CrcTopic) == 0 ||
        strcmp(pTopic, Wire::Decoder::ClusterTopic) == 0) {
        // Three topics share one signal, so the topic goes along for the receiver to tell them
        // apart.
        emit sigDolbyMetaInfo(pTopic, pText);
    } else if (strcmp(pTopic, Wire::Decoder::DecodingStatusTopic) == 0) {
        if (MenuText::ReadDecoderStatus(pText, &m_Status)) emit sigDolbyDecStatus(&m_Status);
    } else {
        printf(WEBBASE_ERROR "DOLBY INFO - Unhandled topic: %s\n", pTopic);
    }
}

cJsonParseHwStatus::cJsonParseHwStatus(QObject* pParent)
    : cMenuListener(pParent, {Wire::HardwareManager::DolbyDetectedTopic},
                    "rackd Status message returned null elements.",
                    "Unable to connect signal to slot in JsonParseWebConfig().") {}

void cJsonParseHwStatus::SetupAndRun(const char* pMainBoardAddress, const char* pPort) {
    Start(pMainBoardAddress, pPort, 50, false);
}

void cJsonParseHwStatus::HandleTopic(const char* pTopic, const char* pText) {
    if (strcmp(pTopic, Wire::HardwareManager::DolbyDetectedTopic) == 0) {
        emit sigDolbyDetectInfo(pTopic, pText);
    } else {
        printf(WEBBASE_ERROR "DOLBY INFO - Unhandled topic: %s\n", pTopic);
    }
}

cJsonParseLoudnessBase::cJsonParseLoudnessBase(QObject* pParent)
    : cMenuListener(pParent, {Wire::WebServer::LoudnessClusterTopic, Wire::WebServer::LoudnessCmdTopic},
                    "rackd Status message returned null elements.",
                    "Unable to connect signalt to slot in JsonParseLoudnessData().") {}

void cJsonParseLoudnessBase::SetupAndRun(const char* pMainBoardAddress, const char* pPort) {
    Start(pMainBoardAddress, pPort, 50, false);
}

void cJsonParseLoudnessBase::HandleTopic(const char* pTopic, const char* pText) {
    if (strcmp(pTopic, Wire::WebServer::LoudnessClusterTopic) == 0) {
        int32_t Id = 0;
        // The id goes into a local first, so a rejected message leaves the last good id in
        // m_Cluster.
        if (MenuText::ReadLoudnessCluster(pText, &Id)) {
            m_Cluster.ClusterId = Id;
            emit sigLoudnessCluster(&m_Cluster);
        }
    } else if (strcmp(pTopic, Wire::WebServer::LoudnessCmdTopic) == 0) {
        int Code = 0;
        if (MenuText::ReadLoudnessCommand(pText, &Code)) emit sigLoudnessCommand(Code);
    } else {
        printf(ZQT_ERROR "LOUDNESS DATA - Unhandled topic: %s\n", pTopic);
    }
}
