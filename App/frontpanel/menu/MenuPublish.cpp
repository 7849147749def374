/*
 * Sends the menu program's messages, each under its fixed or given topic, through the publisher
 * that the object was constructed with. There are two paths. Values set on the panel are turned
 * into JSON by MenuMessages and go through SendBuilt, which drops an empty text. Texts that
 * already are JSON go through SendRelayed, which only checks for null and does not parse them.
 * Both end in sltZmqPublish, and neither tells the caller whether anything was sent.
 */
#include "MenuPublish.h"

#include <Contracts/Wire.h>

#include <cstdio>

#include "MenuMessages.h"
#include "Platform/UnitAssert.h"
#include "ZmqQtPublisher.h"

#ifndef ZQT_ERROR
// Defined here only when no included header has done so, which keeps the error lines alike without
// a redefinition.
#define ZQT_ERROR "ZQT ERROR : "
#endif

// The publisher is checked once here, so the send methods use m_pPub without testing it.
cMenuPublishBase::cMenuPublishBase(cZmqQtPublisher* pPub, QObject* pParent) : QObject(pParent), m_pPub(pPub) {
    UNIT_ASSERT(__null != pPub);
}

void cMenuPublishBase::SendBuilt(const char* pTopic, const std::string& Text, const char* pTag,
                                 const char* pLine) {
    // Empty is the failure mark of MenuMessages; even an object without members would be dumped as
    // "{}", so no valid message is lost.
    if (Text.empty()) {
        printf("%s%s\n", pTag, pLine);
        return;
    }
    // Text is a reference to the caller's temporary string, which lives until the end of the
    // calling statement. The pointer is valid during this call.
    m_pPub->sltZmqPublish(pTopic, Text.c_str());
}

// Both pointers are tested because some callers pass on a topic they were given, not only a text.
void cMenuPublishBase::SendRelayed(const char* pTopic, const char* pText, const char* pNullLine) {
    if (pTopic == nullptr || pText == nullptr) {
        printf(ZQT_ERROR "%s\n", pNullLine);
        return;
    }
    m_pPub->sltZmqPublish(pTopic, pText);
}

cJpwPresetRecall::cJpwPresetRecall(cZmqQtPublisher* pPub, QObject* pParent)
    : cMenuPublishBase(pPub, pParent) {}

void cJpwPresetRecall::Publish(const PresetRecall_s& Recall) {
    SendBuilt(Wire::Panels::PresetRecallTopic, MenuMessages::PresetRecall(Recall), ZQT_ERROR,
              "Creating Web Preset Recall string.");
}

cJsonPublishSourceSelect::cJsonPublishSourceSelect(cZmqQtPublisher* pPub, QObject* pParent)
    : cMenuPublishBase(pPub, pParent) {}

// A null or empty pMadiType and a group outside 1 to 16 are valid here: the builder leaves those
// members out and the rest is still sent.
void cJsonPublishSourceSelect::PublishSourceSelect(const char* pSourceType, const char* pMadiType,
                                                   int ChannelGroup) {
    SendBuilt(Wire::Panels::SourceSelectTopic,
              MenuMessages::SourceSelect(pSourceType, pMadiType, ChannelGroup), ZQT_ERROR,
              "Creating Web Preset Recall string.");
}

cJsonPublishDolbyControl::cJsonPublishDolbyControl(cZmqQtPublisher* pPub, QObject* pParent)
    : cMenuPublishBase(pPub, pParent) {}

// Shares its topic with SetDolbyDPlusSel; the receiver tells the two apart by the member,
// "DeProgramSelect" here and "Dd+MixMode" there.
void cJsonPublishDolbyControl::SetDolbyEPrgSel(int Program) {
    SendBuilt(Wire::Decoder::FpControlTopic, MenuMessages::DolbyProgramSelect(Program), ZQT_ERROR,
              "Publishing Dolby Control string.");
}

void cJsonPublishDolbyControl::SetDolbyDPlusSel(const char* pMixMode) {
    SendBuilt(Wire::Decoder::FpControlTopic, MenuMessages::DolbyMixMode(pMixMode), ZQT_ERROR,
              "Publishing Dolby Control string.");
}

cJsonPublishLoudness::cJsonPublishLoudness(cZmqQtPublisher* pPub, QObject* pParent)
    : cMenuPublishBase(pPub, pParent) {}

// Sends the same JSON as cJsonPublishMeters::PublishSetLoudness but under a different topic, so a
// change in MenuMessages::LoudnessCluster affects both.
void cJsonPublishLoudness::Publish(const FpLoudness_t& Loudness) {
    SendBuilt(Wire::Panels::SetLoudnessClusterTopic, MenuMessages::LoudnessCluster(Loudness),
              "Loudness Publish ERROR: ", " - creating JSON string.");
}

// The word is sent as given, with no check against a list; a null pointer goes out as an empty
// "Command".
void cJsonPublishLoudness::PublishCommand(const char* pCommand) {
    SendBuilt(Wire::Panels::LoudnessCommandTopic, MenuMessages::LoudnessCommand(pCommand),
              "Loudness Publish ERROR: ", " - creating JSON string.");
}

void cJsonPublishLoudness::PublishConfiguration(const LoudnessConfig_t& Config) {
    SendBuilt(Wire::Panels::SetLoudnessConfigurationTopic, MenuMessages::LoudnessConfiguration(Config),
              "Loudness Publish ERROR: ", " - creating JSON string.");
}

cJsonPublishSysUpdate::cJsonPublishSysUpdate(cZmqQtPublisher* pPub, QObject* pParent)
    : cMenuPublishBase(pPub, pParent) {}

// Both update requests use one topic and are distinguished by the "task" member.
void cJsonPublishSysUpdate::PubGetPackages() {
    SendBuilt(Wire::WebServer::SystemUpdateTopic, MenuMessages::GetPackages(),
              "System Update Publish ERROR: ", " - creating JSON string.");
}

// The file name goes out unchanged as "DebianPackage"; null becomes an empty text and is still
// sent.
void cJsonPublishSysUpdate::PubApplyPackages(const char* pFileName) {
    SendBuilt(Wire::WebServer::SystemUpdateTopic, MenuMessages::ApplyPackage(pFileName),
              "System Update Publish ERROR: ", " - creating JSON string.");
}

cJsonPublishPeerWeb::cJsonPublishPeerWeb(cZmqQtPublisher* pPub, QObject* pParent)
    : cMenuPublishBase(pPub, pParent) {}

// Passes on a finished JSON text under the same topic that cJsonPublishDolbyControl uses for the
// texts it builds.
void cJsonPublishPeerWeb::PublishDolbyFpControl(const char* pText) {
    SendRelayed(Wire::Decoder::FpControlTopic, pText, "Sending the Hardware config Data to Meters.");
}

void cJsonPublishPeerWeb::PublishDolbyZoomPair(const char* pText) {
    SendRelayed(Wire::Panels::DolbyZoomPairTopic, pText, "Sending the Hardware config Data to Meters.");
}

cJsonPublishToneControls::cJsonPublishToneControls(cZmqQtPublisher* pPub, QObject* pParent)
    : cMenuPublishBase(pPub, pParent) {}

void cJsonPublishToneControls::Publish(const ToneControl_s& Tone) {
    SendBuilt(Wire::WebServer::SpeakersTopic, MenuMessages::Speakers(Tone),
              "Tone Publish ERROR: ", " - creating JSON string.");
}

cJsonPublishMute::cJsonPublishMute(cZmqQtPublisher* pPub, QObject* pParent)
    : cMenuPublishBase(pPub, pParent) {}

// Reads exactly 16 values, whatever array the caller holds.
void cJsonPublishMute::Publish(const uint8_t Mutes[16]) {
    SendBuilt(Wire::Panels::MuteStatusTopic, MenuMessages::MuteStatus(Mutes), ZQT_ERROR,
              "Creating Web Preset Recall string.");
}

void cJsonPublishMute::PublishAudioOptions(const AudioOptions_t& Options) {
    SendBuilt(Wire::Panels::AudioOptionsTopic, MenuMessages::AudioOptions(Options), ZQT_ERROR,
              "Creating Audio Ostions string.");
}

cJsonPublishMeters::cJsonPublishMeters(cZmqQtPublisher* pPub, QObject* pParent)
    : cMenuPublishBase(pPub, pParent) {}

// Builds the page message from a number, while PublishSetMetersPage passes on a page text that
// already exists. Both use the Page topic.
void cJsonPublishMeters::PublishSetPage(int PageId) {
    SendBuilt(Wire::Panels::PageTopic, MenuMessages::Page(PageId),
              "TonePub ERROR: ", " - creating JSON string.");
}

// The first argument is ignored: the text goes out under the Page topic whatever topic the caller
// names.
void cJsonPublishMeters::PublishSetMetersPage(const char*, const char* pText) {
    SendRelayed(Wire::Panels::PageTopic, pText, "Sending the Switch Page Data to Meters.");
}

void cJsonPublishMeters::PublishSetLoudness(const FpLoudness_t& Loudness) {
    SendBuilt(Wire::WebServer::LoudnessClusterTopic, MenuMessages::LoudnessCluster(Loudness),
              "TonePub ERROR: ", " - creating JSON string.");
}

// Keeps the topic it is given, so one method serves any number of topics. Topic and text must both
// be non-null, or a line is printed and nothing is sent.
void cJsonPublishMeters::PublishApi(const char* pTopic, const char* pText) {
    SendRelayed(pTopic, pText, "Sending the API Data to Meters.");
}

void cJsonPublishMeters::PublishDolbyInfo(const char* pTopic, const char* pText) {
    SendRelayed(pTopic, pText, "Sending the API Data to Meters.");
}

void cJsonPublishMeters::PublishHwStatusInfo(const char* pTopic, const char* pText) {
    SendRelayed(pTopic, pText, "Sending the Hardware Status Data to Meters.");
}

void cJsonPublishMeters::PublishLoudnessConfig(const char* pTopic, const char* pText) {
    SendRelayed(pTopic, pText, "Sending the Loudness Config to Meters.");
}

cJsonPublishHwConfig::cJsonPublishHwConfig(cZmqQtPublisher* pPub, QObject* pParent)
    : cMenuPublishBase(pPub, pParent) {}

void cJsonPublishHwConfig::Publish(const char* pText) {
    SendRelayed(Wire::Panels::WebHwConfigTopic, pText, "Sending the Hardware config Data to Meters.");
}
