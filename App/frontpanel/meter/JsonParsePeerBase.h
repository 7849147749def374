/*
 * Declares the listener for the other board's actions, which splits messages by topic, lets one
 * parser per kind of action read the text, and passes the parsers' signals on as its own.
 */
#pragma once
// Subscriber of the other meter board's port 5591: its solo actions, the
// flat-tone action and its loudness choices.

#include <Contracts/Wire.h>

#include "ZmqQtListenerBase.h"

class cJsonParsePeerClusterSolo;
class cJsonParsePeerChannelSolo;
class cJsonParseToneInfo;
class cJsonParseLoudnessInfo;

class cJsonParsePeerBase : public cZmqQtListenerBase {
    Q_OBJECT
public:
    explicit cJsonParsePeerBase(QObject* pParent = nullptr);
    ~cJsonParsePeerBase() override;

    void SetupAndRun(const char* pPeerAddress, const char* pPort = Wire::Ports::Peer.pText);

signals:
    void sigNewSystemData(const char* pTopic, const char* pText);
    void sigUpdateClusterSolo(int ClusterId, bool Soloed);
    void sigUpdateChannelSolo(int ChannelId, bool Soloed);
    void sigNewToneFlat(bool SetFlat);
    void sigSetLoudnessCluster(int ClusterId);
    void sigSetNextLoudness(bool Next);

public slots:
    void sltNewMessage(zmsg_t* pMessage);
    // Public as a slot, but it relies on the parsers that SetupAndRun creates.
    void sltSystemTopicSwitch(const char* pTopic, const char* pText);

private:
    // Null until SetupAndRun; afterwards owned through the Qt parent link, so the destructor
    // doesn't delete them.
    cJsonParsePeerClusterSolo* pClusterSolo = nullptr;
    cJsonParsePeerChannelSolo* pChannelSolo = nullptr;
    cJsonParseToneInfo* pToneInfo = nullptr;
    cJsonParseLoudnessInfo* pLoudnessInfo = nullptr;
};
