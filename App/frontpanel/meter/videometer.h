#pragma once
// The sixteen-channel meter widget: lays meters out in clusters, takes the
// readings and keeps the operator's mute, solo, focus and loudness state.
// Every change of the mute set ends in sigSetPublishMute.

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "ChannelCluster.h"
#include "CompositeMeter.h"
#include "MeterGeometry.h"
#include "MeterTypes.h"

class QPainter;

enum TouchType_e { TOUCH_TAP = 1, TOUCH_HOLD = 3 };

// Cluster id standing for "the cluster soloed now" in peer messages.
constexpr int CURRENT_SOLO_CLUSTER = 99999;

class videometer : public QWidget {
    Q_OBJECT

public:
    explicit videometer(QWidget* pParent = nullptr);

    void SetChanConfig(uint8_t NumEntries, const DisplaySlotConfig_t* pConfig, int StartIndex,
                       int FocusCount);
    void SetMeterData(const MeterData_s* pData);
    void SetDolbyDetectInfo(const uint8_t* pCodes, int StartIndex);
    bool ProcessMeterTouch(const QPoint& Point, int TouchType);
    bool ParseRotaryEvent(int CountChange);

    // Commands of the web/API server, relayed by the main board.
    void SetClusterSolo(const char* pName);
    void SetClustersMute(uint8_t Count, const DisplaySlotConfig_t* pEntries);
    void UpdateChannelSolo(int MeterNumber);

    // The other meter board's actions.
    void UpdateClusterSolo(int ClusterId, bool On);
    void UpdateChannelSolo(int Slot, bool On);

    void SetLoudnessMode(bool On);
    void UpdateLoudnessCluster(int ClusterId);
    void AdjustChannelClusterWidth();
    void UpdateDisplayContent(QPainter* pPainter);

#ifdef PANELMETER_B
    void SetSoloFunctionality(bool On);
    void SetClusterSoloById(int ClusterId);
#endif

    // State as the page and tests see it.
    const uint8_t* PublishedMutes() const { return PublishedMute; }
    int NumColumns() const { return NumSlots; }
    int SlotWidth() const { return MeterGeom::ScreenWidth / NumSlots; }
    int NumClusters() const { return ClustersInUse; }
    const ChannelCluster& Cluster(int Index) const { return Clusters[Index]; }
    int SlotMeterNumber(int Slot) const { return SlotMeter[Slot]; }
    const CompositeMeter& MeterByNumber(int MeterNumber) const { return Meters[MeterNumber - 1]; }
    int LoudnessClusterIndex() const { return LoudnessCluster; }
    bool IsClusterSoloOn() const { return bIsClusterSoloOn; }
    bool IsChannelSoloOn() const { return bIsChannelMeterSolo; }
    int FocusedMeterNumber() const;

signals:
    void sigSetPublishMute(uint8_t* pMutes);
    void sigUpdateClusterSolo(int ClusterId, bool Soloed);
#ifdef PANELMETER_B
    void sigUpdateChannelSolo(int Slot, bool Soloed, int SpeakerKind, int MeterNumber);
#else
    void sigUpdateChannelSolo(int Slot, bool Soloed);
#endif
    void sigSetDolbyZoomPair(uint8_t Pair);
    void sigSetPublishSwitchPage(int Page);
    void sigUpdateLoudnessCluster(int ClusterId);

private slots:
    void sltHideRotaryHighlighter();

private:
    bool MapAudioChannelToLogicalChannel(const DisplaySlotConfig_t& Entry, int Slot);
    void IdentifyClusters();
    void UpdateMuteSettings();
    void ClearClusterFlags();
    void MuteAll();
    void RestoreAudibleFromCache();
    void EndChannelSolo();
    void ClearFocus();
    void EmitChannelSolo(int Slot, bool On);
    int FindClusterById(int ClusterId) const;
    int FindClusterByName(const char* pName) const;
    int FindSlotOfMeter(int MeterNumber) const;
    int ClusterAt(const QPoint& Point) const;
    void ToggleClusterMute(int Cluster);
    void StartChannelSolo(int Slot);

    CompositeMeter Meters[MeterGeom::NumMeters];
    CompositeMeter SpareMeter;
    ChannelCluster Clusters[MeterGeom::NumMeters];
    int ClustersInUse = 0;

    int NumSlots = MeterGeom::MaxSlots;
    int SlotMeter[MeterGeom::MaxSlots] = {};  // meter number per slot, 0 = empty
    CompositeMeter* pSlotComposite[MeterGeom::MaxSlots];

    uint8_t PublishedMute[MeterGeom::NumChannels];
    uint8_t CachedMute[MeterGeom::MaxSlots];
    bool bIsClusterSoloOn = false;
    int giSystemSoloClusterId = -1;
    bool bIsChannelMeterSolo = false;
    int giChannelMeterSoloId = -1;  // slot of the soloed meter

    int FocusList[MeterGeom::NumMeters] = {};
    int FocusIndex = 0;
    int FocusCount = 0;
    bool HighlightHidden = true;
    QTimer HighlightTimer;

    int StartIndex = 0;
    int BoardPosition = 3;
    bool IsDisplay43 = true;

    bool LoudnessMode = false;
    int LoudnessCluster = -1;
#ifdef PANELMETER_B
    bool SoloAudio = false;
#endif
};
