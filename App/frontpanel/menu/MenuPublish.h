/*
 * Splits the outgoing messages into small classes over one shared base. An owner creates each with
 * the publisher of the right port, and from then on the class only chooses the topic and the text.
 * Several objects may share a publisher, since they keep no state beyond that pointer. All
 * publishing methods return void, so a message that could not be built shows only as a printed
 * line.
 */
#pragma once
// The message classes of the menu program's three publishers: web (5560),
// mute (5559) and meters (5575). Each holds one publisher and builds one
// message family; relayed texts go out as received.

#include <QObject>
#include <cstdint>

#include "MenuRecords.h"

// The pointer member needs no more than this declaration; the full type is included where the
// messages are sent.
class cZmqQtPublisher;

// Shared sending: a built text that came out empty (a member could not be
// set or the dump failed) is reported with the class's lines and not sent.
class cMenuPublishBase : public QObject {
    Q_OBJECT
protected:
    // Protected, so only the message classes can be created. pPub must not be null; the
    // constructor asserts it.
    cMenuPublishBase(cZmqQtPublisher* pPub, QObject* pParent);
    // pTag and pLine are printed together when Text is empty.
    void SendBuilt(const char* pTopic, const std::string& Text, const char* pTag, const char* pLine);
    void SendRelayed(const char* pTopic, const char* pText, const char* pNullLine);
    // Borrowed: no class here deletes it, so the publisher has to outlive the objects that use it.
    cZmqQtPublisher* m_pPub;
};

class cJpwPresetRecall : public cMenuPublishBase {
    Q_OBJECT
public:
    explicit cJpwPresetRecall(cZmqQtPublisher* pPub, QObject* pParent = nullptr);
    void Publish(const PresetRecall_s& Recall);
};

class cJsonPublishSourceSelect : public cMenuPublishBase {
    Q_OBJECT
public:
    explicit cJsonPublishSourceSelect(cZmqQtPublisher* pPub, QObject* pParent = nullptr);
    // ChannelGroup counts from 1; pass a value outside 1 to 16, such as 0, to leave it out of the
    // message.
    void PublishSourceSelect(const char* pSourceType, const char* pMadiType, int ChannelGroup);
};

class cJsonPublishDolbyControl : public cMenuPublishBase {
    Q_OBJECT
public:
    explicit cJsonPublishDolbyControl(cZmqQtPublisher* pPub, QObject* pParent = nullptr);
    void SetDolbyEPrgSel(int Program);
    void SetDolbyDPlusSel(const char* pMixMode);
};

class cJsonPublishLoudness : public cMenuPublishBase {
    Q_OBJECT
public:
    explicit cJsonPublishLoudness(cZmqQtPublisher* pPub, QObject* pParent = nullptr);
    void Publish(const FpLoudness_t& Loudness);
    // Sends a command word as text, unlike the number that MenuText::ReadLoudnessCommand gives for
    // received commands.
    void PublishCommand(const char* pCommand);
    void PublishConfiguration(const LoudnessConfig_t& Config);
};

class cJsonPublishSysUpdate : public cMenuPublishBase {
    Q_OBJECT
public:
    explicit cJsonPublishSysUpdate(cZmqQtPublisher* pPub, QObject* pParent = nullptr);
    void PubGetPackages();
    void PubApplyPackages(const char* pFileName);
};

class cJsonPublishPeerWeb : public cMenuPublishBase {
    Q_OBJECT
public:
    explicit cJsonPublishPeerWeb(cZmqQtPublisher* pPub, QObject* pParent = nullptr);
    // Expects finished JSON, not a value; it is sent without being parsed.
    void PublishDolbyFpControl(const char* pText);
    void PublishDolbyZoomPair(const char* pText);
};

class cJsonPublishToneControls : public cMenuPublishBase {
    Q_OBJECT
public:
    explicit cJsonPublishToneControls(cZmqQtPublisher* pPub, QObject* pParent = nullptr);
    void Publish(const ToneControl_s& Tone);
};

class cJsonPublishMute : public cMenuPublishBase {
    Q_OBJECT
public:
    explicit cJsonPublishMute(cZmqQtPublisher* pPub, QObject* pParent = nullptr);
    // The 16 is not enforced by the compiler: a shorter array would be read past its end.
    void Publish(const uint8_t Mutes[16]);
    void PublishAudioOptions(const AudioOptions_t& Options);
};

class cJsonPublishMeters : public cMenuPublishBase {
    Q_OBJECT
public:
    explicit cJsonPublishMeters(cZmqQtPublisher* pPub, QObject* pParent = nullptr);
    void PublishSetPage(int PageId);
    // pTopic has no effect on the topic used, unlike in the relaying methods below.
    void PublishSetMetersPage(const char* pTopic, const char* pText);
    void PublishSetLoudness(const FpLoudness_t& Loudness);
    void PublishApi(const char* pTopic, const char* pText);
    void PublishDolbyInfo(const char* pTopic, const char* pText);
    void PublishHwStatusInfo(const char* pTopic, const char* pText);
    void PublishLoudnessConfig(const char* pTopic, const char* pText);
};

class cJsonPublishHwConfig : public cMenuPublishBase {
    Q_OBJECT
public:
    explicit cJsonPublishHwConfig(cZmqQtPublisher* pPub, QObject* pParent = nullptr);
    void Publish(const char* pText);
};
