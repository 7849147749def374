/*
 * Declares the page as a set of slots around one meter widget: some take in data and remote
 * states, others pass the widget's signals to the peer publisher. InitClusterChannelPublisher must
 * run before anything can be published. Visibility matters to many slots, which do nothing while
 * the page is hidden.
 */
#pragma once
// The audio meter page: hosts the meter widget, turns touch and encoder into
// its operations, shows the preset or source and the loudness reading, and
// publishes the board's mute and solo state.

#include <QTimer>
#include <cstdint>

#include "FpSharedRecords.h"
#include "JsonParseLoudnessData.h"
#include "MeterTypes.h"
#include "PageBase.h"

class QLabel;
class cButtonMain;
class cJsonPublishPeerInfo;
class cZmqQtPublisher;
class videometer;

class cPageAudioMeter : public cPageBase {
    Q_OBJECT
public:
    explicit cPageAudioMeter(QWidget* pParent = nullptr);

    void InitClusterChannelPublisher(cZmqQtPublisher* pPublisher);
    // Both simple modes replace the whole 16-slot layout and leave the redraw to the caller.
    void SelectSimpleModeSdi();
    void SelectSimpleModeMpeg();

    videometer* Meters() const { return pMeterWidget; }
    QLabel* SourceLabel() const { return pSourceLabel; }
    QLabel* UnitLabel() const { return pUnitLabel; }
    cButtonMain* LoudnessValueButton() const { return pLoudnessValue; }
    cButtonMain* LoudnessTouchButton() const { return pLoudnessTouch; }
    bool IsLoudnessMode() const { return LoudnessMode; }

public slots:
    void sltSetChanConfig(uint8_t NumChans, DisplaySlotConfig_t* pChanConfigs);
    void sltPullMeterData(MeterData_s* pData);
    void sltRotaryEncoderEvent(RotaryEncEvent_t* pEvent);
    // Called by HoldTimer, not by a Qt mouse event.
    void sltEventHeldMouse();
    void sltSetSoloCluster(const char* pClusterName);
    void sltUpdateSoloCluster(int ClusterId, bool Soloed);
    void sltSetSoloChannel(int MeterNumber);
    void sltUpdateSoloChannel(int ChannelId, bool Soloed);
    void sltSetMuteClusters(uint8_t Count, DisplaySlotConfig_t* pClusters);
    void sltDolbyDetectInfo(uint8_t* pCodes);
    void sltPresetRecalled(const PresetRecall_s* pRecall);
    void sltSourceSelected(const SourceSelect_s* pSource);
    void sltSetLoudnessData(LoudnessRawData_t* pData);
    void sltSetLoudnessConfig(LoudnessConfig_t* pConfig);
    void sltSetLoudnessMode(bool On);
    void sltUpdateLoudnessCluster(int ClusterId);
    void sltPublishLoudnessMode();
    void sltResetLoudness();
    void sltPublishSoloCluster(int ClusterId, bool Soloed);
#ifdef PANELMETER_B
    // The parameter list has to fit the videometer signal it is connected to, which is longer in
    // this build.
    void sltPublishSoloChannel(int Slot, bool Soloed, int SpeakerKind, int MeterNumber);
    void sltSoloAudio(bool On);
#else
    void sltPublishSoloChannel(int Slot, bool Soloed);
#endif
    void sltPublishMute(uint8_t* pMutes);
    void sltPublishSwitchPage(int PageId);
    void sltDolbyZoomPair(uint8_t Pair);
    void sltPublishLoudnessCluster(int ClusterId);

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    void Repaint();
    void ApplyLayout(uint8_t NumChans, DisplaySlotConfig_t* pChanConfigs);
    // PageHidden starts as true, so the page counts as hidden until its first show event.
    bool IsHidden() const { return PageHidden || !isVisible(); }

    videometer* pMeterWidget;
    int BoardPosition;
    bool IsDisplay43;
    QTimer HoldTimer;
    QTimer LoudnessTimer;
    bool RedrawPending = false;
    bool PageHidden = true;
    // Set by a hold and cleared by the release that ends it, so one touch never counts twice.
    bool HoldActed = false;
    bool LoudnessMode = false;
    // Index into the three loudness readings, 0 to 2.
    int LoudnessWindowMode = 0;
    // Channels in the current layout, at most 16.
    int NumEntries = 16;
    QPoint PressPoint;
    // Null until InitClusterChannelPublisher; check it before each use.
    cJsonPublishPeerInfo* pPeerPub = nullptr;
#ifdef PANELMETER_B
    // While set, loudness mode outlasts its idle time and the encoder still reaches the meters.
    bool SoloAudio = false;
#endif

    QLabel* pSourceLabel;
    QLabel* pUnitLabel;
    cButtonMain* pLoudnessValue;
    cButtonMain* pLoudnessTouch;
};
