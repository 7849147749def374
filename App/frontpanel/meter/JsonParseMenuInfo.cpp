/*
 * Receives the subscribed topics, hands each text to the parser for its topic and passes the
 * parsers' results on as signals of its own. A message runs from sigMessageReceived through
 * sltNewMessage and sigNewSystemData to sltSystemTopicSwitch, which calls the parser. SetupAndRun
 * creates the parsers and makes these links, so it must run before a message is dispatched.
 */
#include "JsonParseMenuInfo.h"

#include <Contracts/Wire.h>
#include <Platform/OutsideText.h>

#include <cstdio>
#include <cstring>

#include "FpZmq.h"
#include "JsonParseApi.h"
#include "JsonParseDolbyCluster.h"
#include "JsonParseDolbyDetect.h"
#include "JsonParseDolbyMetaData.h"
#include "JsonParseLoudnessInfo.h"
#include "JsonParsePageInfo.h"
#include "JsonParseToneInfo.h"
#include "JsonParseWebCluster.h"
#include "JsonParseWebRecall.h"
#include "TopicMessage.h"

namespace {
// Used for both subscribing and unsubscribing. A new topic also needs a branch in
// sltSystemTopicSwitch, or it is reported as unhandled.
const char* const Topics[] = {Wire::Panels::PageTopic,
                              Wire::WebServer::SpeakersTopic,
                              Wire::WebServer::ApiMuteClusterTopic,
                              Wire::WebServer::ApiSoloClusterTopic,
                              Wire::WebServer::ApiSoloChannelTopic,
                              Wire::Panels::WebHwConfigTopic,
                              Wire::Decoder::MetadataTopic,
                              Wire::HardwareManager::DolbyDetectedTopic,
                              Wire::Decoder::CrcTopic,
                              Wire::Decoder::ClusterTopic,
                              Wire::WebServer::LoudnessClusterTopic,
                              Wire::WebServer::SetLoudnessConfigurationTopic};
}

cJsonParseMenuInfo::cJsonParseMenuInfo(QObject* pParent) : cZmqQtListenerBase(pParent) {}

cJsonParseMenuInfo::~cJsonParseMenuInfo() {
    // SetupAndRun may not have run, so there may be no socket to unsubscribe on.
    if (IsSocketReady()) {
        for (const char* pTopic : Topics) SockUnSubscribe(pTopic);
    }
    CloseSocket();
}

// Call it once. A second run would create another set of parsers and repeat the connections on
// this object, so each message would be handled more than once.
void cJsonParseMenuInfo::SetupAndRun(const char* pHost, const char* pPort) {
    // The parsers get this object as parent, so Qt deletes them with it.
    pPageInfo = new cJsonParsePageInfo(this);
    pToneInfo = new cJsonParseToneInfo(this);
    pApi = new cJsonParseApi(this);
    pWebCluster = new cJsonParseWebCluster(this);
    pDolbyMetaData = new cJsonParseDolbyMetaData(this);
    pDolbyDetect = new cJsonParseDolbyDetect(this);
    pDolbyCluster = new cJsonParseDolbyCluster(this);
    pWebRecall = new cJsonParseWebRecall(this);
    pLoudnessInfo = new cJsonParseLoudnessInfo(this);

    // Pages, layouts and decoder states replace each other: a backlog of
    // them is worked off by showing the newest.
    SetMaxMessagesPerTick(1000);
    // Solo and mute commands, CRC counts, speaker and loudness topics are not marked this way.
    for (const char* pTopic :
         {Wire::Panels::PageTopic, Wire::Panels::WebHwConfigTopic, Wire::Decoder::ClusterTopic,
          Wire::Decoder::MetadataTopic, Wire::HardwareManager::DolbyDetectedTopic})
        SetNewestWins(pTopic);
    SockInit(FpZmq::Endpoint(pHost ? pHost : "", pPort).constData());
    for (const char* pTopic : Topics) SockSubscribe(pTopic);

    // The &= operator does not short-circuit, so the remaining connections are still tried after
    // one fails.
    bool Ok = true;
    // This connection and the next form the input chain; those after them forward a parser's
    // signal straight to a signal of this class.
    Ok &= bool(
        connect(this, &cZmqQtListenerBase::sigMessageReceived, this, &cJsonParseMenuInfo::sltNewMessage));
    Ok &= bool(connect(this, &cJsonParseMenuInfo::sigNewSystemData, this,
                       &cJsonParseMenuInfo::sltSystemTopicSwitch));
    Ok &= bool(connect(pPageInfo, &cJsonParsePageInfo::sigSwitchPageModule, this,
                       &cJsonParseMenuInfo::sigSwitchPage));
    Ok &= bool(connect(pToneInfo, &cJsonParseToneInfo::sigNewToneInfoData, this,
                       &cJsonParseMenuInfo::sigNewToneInfoData));
    Ok &=
        bool(connect(pApi, &cJsonParseApi::sigSetSoloChannel, this, &cJsonParseMenuInfo::sigSetSoloChannel));
    Ok &=
        bool(connect(pApi, &cJsonParseApi::sigSetSoloCluster, this, &cJsonParseMenuInfo::sigSetSoloCluster));
    Ok &= bool(
        connect(pApi, &cJsonParseApi::sigSetMuteClusters, this, &cJsonParseMenuInfo::sigSetMuteClusters));
    Ok &= bool(connect(pWebCluster, &cJsonParseWebCluster::sigNewChanConfig, this,
                       &cJsonParseMenuInfo::sigNewChanConfig));
    Ok &= bool(connect(pDolbyMetaData, &cJsonParseDolbyMetaData::sigNewDolbyMetaData, this,
                       &cJsonParseMenuInfo::sigNewDolbyMetaData));
    Ok &= bool(connect(pDolbyMetaData, &cJsonParseDolbyMetaData::sigDolbyCrcErrInfo, this,
                       &cJsonParseMenuInfo::sigDolbyCrcErrInfo));
    Ok &= bool(connect(pDolbyDetect, &cJsonParseDolbyDetect::sigNewDolbyDetectData, this,
                       &cJsonParseMenuInfo::sigNewDolbyDetectData));
    Ok &= bool(connect(pDolbyCluster, &cJsonParseDolbyCluster::sigNewDolbyCluster, this,
                       &cJsonParseMenuInfo::sigNewDolbyCluster));
    Ok &= bool(connect(pWebRecall, &cJsonParseWebRecall::sigWebRecalledPreset, this,
                       &cJsonParseMenuInfo::sigWebRecalledPreset));
    Ok &= bool(connect(pWebRecall, &cJsonParseWebRecall::sigSourceSelected, this,
                       &cJsonParseMenuInfo::sigSourceSelected));
    Ok &= bool(connect(pLoudnessInfo, &cJsonParseLoudnessInfo::sigSetLoudnessClusterBar, this,
                       &cJsonParseMenuInfo::sigSetLoudnessClusterBar));
    Ok &= bool(connect(pLoudnessInfo, &cJsonParseLoudnessInfo::sigLoudnessConfig, this,
                       &cJsonParseMenuInfo::sigLoudnessConfig));
#ifdef PANELMETER_B
    Ok &= bool(
        connect(pWebRecall, &cJsonParseWebRecall::sigSoloAudio, this, &cJsonParseMenuInfo::sigSoloAudio));
#endif
    // A missing link would lose its messages without a trace, so polling is not started at all.
    if (!Ok) {
        printf(ZQT_ERROR "Unable to connect signal to slot in JsonParseWebBase().\n");
        return;
    }
    StartPolling(20);
}

void cJsonParseMenuInfo::sltNewMessage(zmsg_t* pMessage) {
    // The lambda passes the topic and text pointers on without copying them.
    HandleTopicMessage(
        pMessage, [this](const char* pTopic, const char* pText) { emit sigNewSystemData(pTopic, pText); });
}

// Topics are compared in full, while ZeroMQ subscriptions match by prefix. A longer topic that
// begins like a subscribed one can therefore arrive, and it ends up in the last branch.
void cJsonParseMenuInfo::sltSystemTopicSwitch(const char* pTopic, const char* pText) {
    if (pTopic == nullptr) return;
    if (strcmp(pTopic, Wire::Panels::PageTopic) == 0) {
        pPageInfo->ParsePageInfo(pText);
    } else if (strcmp(pTopic, Wire::WebServer::SpeakersTopic) == 0) {
        pToneInfo->Parse(pText);
    } else if (strcmp(pTopic, Wire::WebServer::ApiMuteClusterTopic) == 0) {
        pApi->ParseMuteClusters(pText);
    } else if (strcmp(pTopic, Wire::WebServer::ApiSoloClusterTopic) == 0) {
        pApi->ParseSoloCluster(pText);
    } else if (strcmp(pTopic, Wire::WebServer::ApiSoloChannelTopic) == 0) {
        pApi->ParseSoloChannel(pText);
    } else if (strcmp(pTopic, Wire::Panels::WebHwConfigTopic) == 0) {
#ifdef PANELMETER_B
        // Runs before the layout is parsed, so the solo audio state can be known when the layout
        // arrives; cDolbyMeter, for one, reads its flag while laying out.
        pWebRecall->ParseSoloAudio(pText);
#endif
        // The same text goes to both parsers, the layout first and the recall after it.
        pWebCluster->Parse(pText);
        pWebRecall->Parse(pText);
        // Emitted whether or not the parsers accepted the text, and after them, so the page change
        // follows their signals.
        emit sigExitToPage(PI_AUDIO_METER);
    } else if (strcmp(pTopic, Wire::Decoder::MetadataTopic) == 0) {
        pDolbyMetaData->Parse(pText);
    } else if (strcmp(pTopic, Wire::HardwareManager::DolbyDetectedTopic) == 0) {
        pDolbyDetect->Parse(pText);
    } else if (strcmp(pTopic, Wire::Decoder::CrcTopic) == 0) {
        // Shares the metadata parser but leaves its stored table alone.
        pDolbyMetaData->ParseDolbyCrcError(pText);
    } else if (strcmp(pTopic, Wire::Decoder::ClusterTopic) == 0) {
        pDolbyCluster->Parse(pText);
    } else if (strcmp(pTopic, Wire::WebServer::LoudnessClusterTopic) == 0) {
        pLoudnessInfo->ParseLoudnessClusterInfo(pText);
    } else if (strcmp(pTopic, Wire::WebServer::SetLoudnessConfigurationTopic) == 0) {
        pLoudnessInfo->ParseLoudnessConfig(pText);
    } else {
        // Static, so it keeps its memory between calls; an ordinary local would start afresh with
        // every message.
        static OutsideText::cOncePerChange Report;
        const std::string Quoted = OutsideText::Quote(pTopic);
        if (Report.ShouldReport(Quoted))
            printf("WEBBASE_ERROR: Parse Web Base - Unhandled topic: %s\n", Quoted.c_str());
    }
}
