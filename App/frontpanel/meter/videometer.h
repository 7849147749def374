#pragma once
// The sixteen-channel meter widget: lays meters out in clusters, takes the
// readings and keeps the operator's mute, solo, focus and loudness state.
// Every change of the mute set ends in sigSetPublishMute.

#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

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
    // Draws everything over what the painter holds, every piece afresh.
    void UpdateDisplayContent(QPainter* pPainter);
    // Draws the whole frame on a black ground. With the paint cache (the
    // default) the still parts come from layers made once per state and only
    // what moves is painted; the pixels are the same either way.
    void PaintFrame(QPainter* pPainter);
    void SetPaintCache(bool On) { PaintCache = On; }
    // How often the still layers were made (each state change once).
    int StillLayerBuilds() const { return StillBuilds; }
    // How often the frame picture was brought to new readings or a new state;
    // a steady frame (nothing changed) copies the last one.
    int FramePictureBuilds() const { return FrameBuilds; }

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
    void SelectLoudnessCluster(int Cluster);
    void StartChannelSolo(int Slot);

    enum PaintLayer_e : unsigned {
        PL_MOVING = 1,   // bars, peak markers, phase strips
        PL_HEADERS = 2,  // route glyphs and channel numbers (between the bars)
        PL_TEXT = 4,     // scale labels and cluster names (over the bars)
        PL_SHAPES = 8,   // scale lines, cluster and selection frames, loudness marker (over the bars)
        PL_ALL = 15,
    };
    // The chosen layers in the order of a full frame; with pOnly, only pieces that may reach it.
    void PaintItems(QPainter* pPainter, unsigned Layers, const QRect* pOnly);
    void AppendStillKey(const QPaintDevice* pDevice, const QRect& Window);
    void RefreshStillLayers(QPainter* pPainter);
    QRect ClusterNameBounds(int Cluster, const QPaintDevice* pDevice) const;
    // Brings the frame picture to the readings of FrameKeyNext.
    void ComposeFrame();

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
    int LoudnessCluster = -1;    // index into the cluster records
    int LoudnessClusterId = -1;  // the chosen cluster's id, which outlives a layout
#ifdef PANELMETER_B
    bool SoloAudio = false;
#endif

    // Paint cache: the still picture and the key of the state it was made for.
    bool PaintCache = true;
    int StillBuilds = 0;
    QImage Under;
    std::vector<QRect> OverRects;  // pixels of lines and frames over the bars
    std::vector<QRect> StillTextBounds;
    std::vector<int> StillKey, StillKeyNext;
    QString StillNames, StillNamesNext;
    // The last frame as painted, for the still picture of build FrameBuild and
    // the moving fills in FrameKey (per slot a count, then rectangle and colour
    // of each).
    QImage Frame;
    int FrameBuild = -1;
    int FrameBuilds = 0;
    std::vector<int> FrameKey, FrameKeyNext;
};
