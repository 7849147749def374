#pragma once
// The meters of the Dolby decoder's output: up to 10 channels in the clusters
// of the decoded programme. A tap mutes a cluster, a hold solos it, the
// encoder solos one meter; every change of the mute set ends in
// sigSetPublishMute.

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "ChannelCluster.h"
#include "CompositeMeter.h"
#include "MeterGeometry.h"
#include "MeterTypes.h"

class QPainter;

class cDolbyMeter : public QWidget {
    Q_OBJECT

public:
    static constexpr int MaxMeters = 10;
    static constexpr int MaxColumns = 36;
    static constexpr int MaxClusters = 64;
#ifdef PANELMETER_B
    static constexpr int DrawWidth = 320;
#else
    static constexpr int DrawWidth = 240;
#endif
    static constexpr int DrawHeight = MeterGeom::ScreenHeight;
    static constexpr int MeterHeight = DrawHeight - DrawHeight / 10 - DrawHeight / 32;

    explicit cDolbyMeter(QWidget* pParent = nullptr);

    // Lays out NumChans slots of the table (at most SlotCount of them exist);
    // the k-th meter shown reads MeterData channel FirstChannel + k.
    void SetChanConfig(int NumChans, const DisplaySlotConfig_t* pTable, int FirstChannel, int SlotCount);
    void SetMeterData(const MeterData_s* pData);
    bool ProcessMeterTouch(const QPoint& Point, int TouchType);
    bool ParseRotaryEvent(int CountChange);
    void UpdateDisplayContent(QPainter* pPainter);
#ifdef PANELMETER_B
    void SetSoloAudio(bool On);
    bool IsSoloAudio() const { return SoloAudio; }
#endif

    // State as the page and tests see it.
    const uint8_t* PublishedMutes() const { return MuteBytes; }
    int NumColumns() const { return Columns; }
    int ColumnWidth() const { return Columns > 0 ? DrawWidth / Columns : 0; }
    int ColumnMeterNumber(int Column) const;
    int NumMeters() const { return MetersShown; }
    int NumClusters() const { return ClustersInUse; }
    const ChannelCluster& Cluster(int Index) const { return Clusters[Index]; }
    const CompositeMeter& MeterAt(int Position) const { return Meters[Position]; }
    bool IsClusterSoloOn() const { return ClusterSoloOn; }
    int SoloedClusterId() const { return SoloClusterId; }
    bool IsChannelSoloOn() const { return ChannelSoloOn; }
    int FocusedMeterNumber() const;
    bool IsHighlightHidden() const { return HighlightHidden; }

signals:
    void sigSetPublishMute(uint8_t* pMutes);
    void sigUpdateClusterSolo(int ClusterId, bool Soloed);
    void sigUpdateChannelSolo(int Position, bool Soloed);

public slots:
    void sltHideRotaryHighlighter();

private:
    void IdentifyChannelClusters();
    void UpdateMuteSettings();
    void ClearClusterFlags();
    void EndChannelSolo();
    void ClearFocus();
    int ClusterAt(const QPoint& Point) const;
    int PositionOfMeter(int MeterNumber) const;
    void SoloCluster(int Cluster);

    CompositeMeter Meters[MaxMeters];  // by position, in column order
    CompositeMeter Scale;              // draws the level lines
    int MeterColumn[MaxMeters] = {};
    int MetersShown = 0;
    int FirstDataChannel = 0;
    int Columns = 14;

    ChannelCluster Clusters[MaxClusters];
    int ClustersInUse = 0;
    uint8_t SavedMute[MaxClusters] = {};

    uint8_t MuteBytes[MeterGeom::NumChannels];
    bool ClusterSoloOn = false;
    int SoloClusterId = -1;
    bool ChannelSoloOn = false;
    int SoloMeter = -1;  // position of the soloed meter

    int FocusList[MaxMeters] = {};
    int FocusIndex = 0;
    bool HighlightHidden = true;
    QTimer HighlightTimer;
#ifdef PANELMETER_B
    bool SoloAudio = false;
#endif
};
