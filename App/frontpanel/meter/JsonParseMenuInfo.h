/*
 * Declares the listener that splits the menu program's messages by topic and hands the results out
 * as typed signals. A raw message comes in at sltNewMessage, a topic with its text at
 * sltSystemTopicSwitch, and there is a parser object for each group of topics. The remaining
 * signals carry parsed values to the display code.
 */
#pragma once
// The one subscriber to the main board's menu program (port 5575): page
// changes, tone settings, API solo and mute, presets, Dolby data, loudness.

#include <Contracts/Wire.h>

#include <QHash>
#include <QString>
#include <cstdint>

#include "FpSharedRecords.h"
#include "MeterTypes.h"
#include "ZmqQtListenerBase.h"

class cJsonParsePageInfo;
class cJsonParseToneInfo;
class cJsonParseApi;
class cJsonParseWebCluster;
class cJsonParseDolbyMetaData;
class cJsonParseDolbyDetect;
class cJsonParseDolbyCluster;
class cJsonParseWebRecall;
class cJsonParseLoudnessInfo;

class cJsonParseMenuInfo : public cZmqQtListenerBase {
    Q_OBJECT
public:
    explicit cJsonParseMenuInfo(QObject* pParent = nullptr);
    ~cJsonParseMenuInfo() override;

    void SetupAndRun(const char* pHost, const char* pPort = Wire::Ports::MenuLink.pText);

signals:
    // Topic and text travel as bare pointers. A queued connection would copy the pointers and not
    // the characters, so receivers must read them during the emit.
    void sigNewSystemData(const char* pTopic, const char* pText);
    void sigSwitchPage(int PageId);
    void sigNewToneInfoData(ToneControl_s* pTone, int Display);
    void sigSetSoloChannel(int ChannelNumber);
    void sigSetSoloCluster(const char* pClusterName);
    void sigSetMuteClusters(uint8_t Count, DisplaySlotConfig_t* pClusters);
    void sigNewChanConfig(uint8_t NumChans, DisplaySlotConfig_t* pChanConfigs);
    // The pointer parameters here and below hand over no ownership in their types; a receiver that
    // needs the data later must copy it.
    void sigNewDolbyMetaData(QHash<QString, QString>* pMetaData);
    void sigDolbyCrcErrInfo(int Count);
    void sigNewDolbyDetectData(uint8_t* pCodes);
    void sigNewDolbyCluster(uint8_t NumMeters, DisplaySlotConfig_t* pChanConfigs);
    void sigWebRecalledPreset(const PresetRecall_s* pRecall);
    void sigSourceSelected(const SourceSelect_s* pSource);
    void sigSetLoudnessClusterBar(int ClusterId);
    void sigLoudnessConfig(LoudnessConfig_t* pConfig);
    void sigExitToPage(PageIndex_e NewPage);
#ifdef PANELMETER_B
    void sigSoloAudio(bool SoloAudio);
#endif

public slots:
    void sltNewMessage(zmsg_t* pMessage);
    void sltSystemTopicSwitch(const char* pTopic, const char* pText);

private:
    // The parsers start as null, so nothing may be dispatched to them before they are created.
    cJsonParsePageInfo* pPageInfo = nullptr;
    cJsonParseToneInfo* pToneInfo = nullptr;
    cJsonParseApi* pApi = nullptr;
    cJsonParseWebCluster* pWebCluster = nullptr;
    cJsonParseDolbyMetaData* pDolbyMetaData = nullptr;
    cJsonParseDolbyDetect* pDolbyDetect = nullptr;
    cJsonParseDolbyCluster* pDolbyCluster = nullptr;
    cJsonParseWebRecall* pWebRecall = nullptr;
    cJsonParseLoudnessInfo* pLoudnessInfo = nullptr;
};
