/*
 * Listens to the other meter board and routes each text to the parser for its topic. A raw message
 * is split in sltNewMessage and re-emitted as sigNewSystemData, which this object connects to its
 * own sltSystemTopicSwitch. The parsers' results are forwarded signal to signal, so users connect
 * to this class alone. SetupAndRun must come before any dispatch, because it creates the parsers.
 */
#include "JsonParsePeerBase.h"

#include <Contracts/Wire.h>
#include <Platform/OutsideText.h>

#include <cstdio>
#include <cstring>

#include "FpZmq.h"
#include "JsonParseLoudnessInfo.h"
#include "JsonParsePeerChannelSolo.h"
#include "JsonParsePeerClusterSolo.h"
#include "JsonParseToneInfo.h"
#include "TopicMessage.h"

namespace {
// Subscribing and unsubscribing both walk this table. A new topic needs an entry here and a branch
// in sltSystemTopicSwitch.
const char* const Topics[] = {Wire::Panels::SoloClusterTopic, Wire::Panels::SoloChannelTopic,
                              Wire::Panels::PeerFlatTopic, Wire::Panels::EventLoudnessClusterTopic,
                              Wire::Panels::SetLoudPeerClusterTopic};
}

cJsonParsePeerBase::cJsonParsePeerBase(QObject* pParent) : cZmqQtListenerBase(pParent) {}

cJsonParsePeerBase::~cJsonParsePeerBase() {
    // Unsubscribing needs a live socket, and SetupAndRun may never have been called.
    if (IsSocketReady()) {
        for (const char* pTopic : Topics) SockUnSubscribe(pTopic);
    }
    CloseSocket();
}

void cJsonParsePeerBase::SetupAndRun(const char* pPeerAddress, const char* pPort) {
    // The parsers come first, since the connects below and the topic switch use them without a
    // null check. Having this object as parent, they are deleted with it.
    pClusterSolo = new cJsonParsePeerClusterSolo(this);
    pChannelSolo = new cJsonParsePeerChannelSolo(this);
    pToneInfo = new cJsonParseToneInfo(this);
    pLoudnessInfo = new cJsonParseLoudnessInfo(this);

    SetMaxMessagesPerTick(1000);
    SockInit(FpZmq::Endpoint(pPeerAddress ? pPeerAddress : "", pPort).constData());
    for (const char* pTopic : Topics) SockSubscribe(pTopic);

    // Using &= rather than && lets every connect be tried even after one has failed; a single
    // failure is enough to leave polling off.
    bool Ok = true;
    Ok &= bool(
        connect(this, &cZmqQtListenerBase::sigMessageReceived, this, &cJsonParsePeerBase::sltNewMessage));
    Ok &= bool(connect(this, &cJsonParsePeerBase::sigNewSystemData, this,
                       &cJsonParsePeerBase::sltSystemTopicSwitch));
    Ok &= bool(connect(pClusterSolo, &cJsonParsePeerClusterSolo::sigUpdateClusterSolo, this,
                       &cJsonParsePeerBase::sigUpdateClusterSolo));
    Ok &= bool(connect(pChannelSolo, &cJsonParsePeerChannelSolo::sigUpdateChannelSolo, this,
                       &cJsonParsePeerBase::sigUpdateChannelSolo));
    Ok &= bool(
        connect(pToneInfo, &cJsonParseToneInfo::sigNewToneFlat, this, &cJsonParsePeerBase::sigNewToneFlat));
    Ok &= bool(connect(pLoudnessInfo, &cJsonParseLoudnessInfo::sigSetLoudnessCluster, this,
                       &cJsonParsePeerBase::sigSetLoudnessCluster));
    Ok &= bool(connect(pLoudnessInfo, &cJsonParseLoudnessInfo::sigSetNextLoudness, this,
                       &cJsonParsePeerBase::sigSetNextLoudness));
    if (!Ok) {
        printf(ZQT_ERROR "Unable to connect signal to slot in cJsonParsePeerBase().\n");
        return;
    }
    // Polling starts last, so no message can arrive before the whole signal chain stands.
    StartPolling(50);
}

void cJsonParsePeerBase::sltNewMessage(zmsg_t* pMessage) {
    // The lambda emits while the topic and text are still at hand, and a direct connection runs
    // the parser inside that emit.
    HandleTopicMessage(
        pMessage, [this](const char* pTopic, const char* pText) { emit sigNewSystemData(pTopic, pText); });
}

void cJsonParsePeerBase::sltSystemTopicSwitch(const char* pTopic, const char* pText) {
    if (pTopic == nullptr) return;
    // Topics are compared in full. ZeroMQ subscriptions match by prefix, so a longer topic that
    // starts with a subscribed one can get through and ends in the last branch.
    if (strcmp(pTopic, Wire::Panels::SoloClusterTopic) == 0) {
        pClusterSolo->Parse(pText);
    } else if (strcmp(pTopic, Wire::Panels::SoloChannelTopic) == 0) {
        pChannelSolo->Parse(pText);
    } else if (strcmp(pTopic, Wire::Panels::PeerFlatTopic) == 0) {
        pToneInfo->ParseFlatTone(pText);
    } else if (strcmp(pTopic, Wire::Panels::EventLoudnessClusterTopic) == 0) {
        pLoudnessInfo->ParseLoudnessEvent(pText);
    } else if (strcmp(pTopic, Wire::Panels::SetLoudPeerClusterTopic) == 0) {
        pLoudnessInfo->ParseLoudnessClusterId(pText);
    } else {
        // Being static, the reporter keeps its state between calls and limits how often the line
        // is printed. The topic comes from outside, so it is quoted before printing.
        static OutsideText::cOncePerChange Report;
        const std::string Quoted = OutsideText::Quote(pTopic);
        if (Report.ShouldReport(Quoted))
            printf("WEBBASE_ERROR: Peer Communication - Unhandled topic: %s\n", Quoted.c_str());
    }
}
