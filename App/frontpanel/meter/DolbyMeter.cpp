/*
 * Draws the Dolby channel meters in clusters and keeps the mute bytes that touches and the rotary
 * encoder change. SetChanConfig builds the state: it fills the meters, derives the clusters from
 * them and then the pixel positions, and readings, touches and painting work on that result. The
 * clusters' Audible flags are the base; a channel solo only overlays MuteBytes, so ending it
 * rebuilds the bytes with UpdateMuteSettings. sigSetPublishMute passes a pointer to MuteBytes
 * itself, so a receiver that keeps it sees later changes.
 */
#include "DolbyMeter.h"

#include <QPainter>
#include <QPen>
#include <cstdio>
#include <cstring>

#include "MeterScale.h"
#include "SysColor.h"
#include "videometer.h"

namespace {
constexpr int HighlightMs = 5000;
constexpr int FirstColumn = 2;  // two columns stay free on the left
constexpr int ExtraColumns = 12;
const char* const SoloColourName = "Blue";
}  // namespace

cDolbyMeter::cDolbyMeter(QWidget* pParent) : QWidget(pParent) {
    // The class gives this array no initial value. 1 means muted, so all channels start muted.
    memset(MuteBytes, 1, sizeof MuteBytes);
    HighlightTimer.setSingleShot(true);
    if (!connect(&HighlightTimer, &QTimer::timeout, this, &cDolbyMeter::sltHideRotaryHighlighter)) {
        printf("BRX_ERROR : Meter connections failed.\n");
    }
    for (auto& M : Meters) {
        M.y = MeterHeight;
        M.height = MeterHeight;
        M.Phase.PhaseEnabled = false;
        // The division is done in integers: a width of 240 gives a pen of 2, 320 gives 3.
        M.Bar.SelectionPenWidth = float(DrawWidth / 100);
    }
}

int cDolbyMeter::ColumnMeterNumber(int Column) const {
    for (int p = 0; p < MetersShown; ++p) {
        if (MeterColumn[p] == Column) return Meters[p].MeterNumber;
    }
    return 0;
}

int cDolbyMeter::FocusedMeterNumber() const {
    if (MetersShown == 0) return 0;
    return FocusList[FocusIndex];
}

int cDolbyMeter::PositionOfMeter(int MeterNumber) const {
    for (int p = 0; p < MetersShown; ++p) {
        if (Meters[p].MeterNumber == MeterNumber) return p;
    }
    return -1;
}

// ---- layout ------------------------------------------------------------------------

void cDolbyMeter::SetChanConfig(int NumChans, const DisplaySlotConfig_t* pTable, int FirstChannel,
                                int SlotCount) {
    // Solos and focus refer to positions in the old layout, so they go before the tables are
    // refilled.
    EndChannelSolo();
    ClearFocus();
    FocusIndex = 0;
    ClusterSoloOn = false;
    SoloClusterId = -1;
    MetersShown = 0;
    memset(FocusList, 0, sizeof FocusList);
    for (auto& M : Meters) {
        M.ClusterName.clear();
        M.MeterNumber = 0;
    }
    FirstDataChannel = FirstChannel < 0 ? 0 : FirstChannel;

    if (NumChans > SlotCount) NumChans = SlotCount;
    int Column = FirstColumn;
    int PrevCluster = -1;
    for (int i = 0; pTable != nullptr && i < NumChans; ++i) {
        const DisplaySlotConfig_t& Slot = pTable[i];
        // One column stays free between clusters: cluster indexes 1, 1, 2 land in columns 2, 3 and
        // 5. PrevCluster is -1 at the start, so no gap comes before the first slot.
        if (PrevCluster != -1 && Slot.ClusterIndex != PrevCluster) ++Column;
        PrevCluster = Slot.ClusterIndex;
        const int ThisColumn = Column++;
        // A slot without a meter still uses up its column, so the meters after it keep their
        // place.
        if (Slot.MeterNumber == 0) continue;
        // Out of columns or meters: the rest of the table is not shown.
        if (ThisColumn >= MaxColumns || MetersShown >= MaxMeters) break;
        CompositeMeter& M = Meters[MetersShown];
        MeterColumn[MetersShown] = ThisColumn;
        M.MeterNumber = Slot.MeterNumber;
        // A name that fills its whole field has no terminator; the extra zero byte supplies one.
        char Name[sizeof Slot.ClusterName + 1] = {};
        memcpy(Name, Slot.ClusterName, sizeof Slot.ClusterName);
        M.ClusterName = QString::fromLatin1(Name);
        M.ClusterNumber = Slot.ClusterIndex;
        M.MuteOnRecall = Slot.MuteFlag != 0;
        char Speaker[sizeof Slot.SpeakerName + 1] = {};
        memcpy(Speaker, Slot.SpeakerName, sizeof Slot.SpeakerName);
        M.SetSpeakerKindFromName(Speaker);
        M.ChannelNumber = Slot.SourceChannel == 0 ? -1 : Slot.SourceChannel;
#ifdef PANELMETER_B
        M.Bar.SetSoloSelectionColor(SoloAudio ? "PurpleLight" : SoloColourName);
#else
        M.Bar.SetSoloSelectionColor(SoloColourName);
#endif
        FocusList[MetersShown] = Slot.MeterNumber;
        ++MetersShown;
    }
    // Needs the filled Meters and must come before the geometry below, which uses the cluster
    // count and each cluster's first and last position.
    IdentifyChannelClusters();

    const int K = ClustersInUse;
    // Rounds the cluster count up to an even number and adds 12: three clusters give 3 + 1 + 12 =
    // 16 columns, each 15 pixels wide on a width of 240.
    Columns = K + (K % 2) + ExtraColumns;
    if (Columns > MaxColumns) Columns = MaxColumns;
    const int W = ColumnWidth();
    for (int p = 0; p < MetersShown; ++p) {
        Meters[p].x = MeterColumn[p] * W;
        Meters[p].width = W;
        Meters[p].setRoutePath();
    }
    for (int c = 0; c < ClustersInUse; ++c) {
        Clusters[c].XStart = MeterColumn[Clusters[c].FirstSlot] * W + 2;
        Clusters[c].XEnd = (MeterColumn[Clusters[c].LastSlot] + 1) * W;
    }
#ifdef PANELMETER_B
    // SavedMute already holds the recalled mutes at this point, so the solo does not lose them.
    if (SoloAudio && ClustersInUse > 0) {
        // The first cluster heard on recall, else the last one.
        int Chosen = ClustersInUse - 1;
        for (int c = 0; c < ClustersInUse; ++c) {
            if (Clusters[c].Audible) {
                Chosen = c;
                break;
            }
        }
        SoloCluster(Chosen);
    }
#endif
    UpdateMuteSettings();
    emit sigSetPublishMute(MuteBytes);
}

// Splits the shown meters into runs of neighbours with the same cluster number. A number that
// comes back after another cluster starts a second entry, because only neighbours are compared.
void cDolbyMeter::IdentifyChannelClusters() {
    for (auto& C : Clusters) C.Clear();
    ClustersInUse = 0;
    const int Top = int(0.3 * MeterHeight) + 8;
    const int Bottom = MeterHeight - DrawHeight / 32 + 8;
    int p = 0;
    while (p < MetersShown && ClustersInUse < MaxClusters) {
        ChannelCluster& C = Clusters[ClustersInUse];
        C.Name = Meters[p].ClusterName;
        if (C.Name.isEmpty()) C.Name = QStringLiteral(" ");
        C.ClusterId = Meters[p].ClusterNumber;
        C.FirstSlot = p;  // positions of its first and last meter
        int Last = p;
        while (Last + 1 < MetersShown && Meters[Last + 1].ClusterNumber == C.ClusterId) ++Last;
        C.LastSlot = Last;
        // The first meter's recall flag decides for the whole run. SavedMute is the state to
        // return to when a cluster solo ends.
        C.Audible = !Meters[p].MuteOnRecall;
        SavedMute[ClustersInUse] = C.Audible ? 0 : 1;
        C.Top = Top;
        C.Bottom = Bottom;
        ++ClustersInUse;
        p = Last + 1;
    }
}

// ---- readings ---------------------------------------------------------------------------

void cDolbyMeter::SetMeterData(const MeterData_s* pData) {
    if (pData == nullptr) return;
    for (int p = 0; p < MetersShown; ++p) {
        // Data channels follow the position on screen, not the meter number: with FirstDataChannel
        // 4 the third meter reads channel 6.
        const int Channel = FirstDataChannel + p;
        if (Channel >= MeterGeom::NumChannels) break;
        Meters[p].Bar.Level = float(HundredthsToWholeDb(pData->Average[Channel]));
        Meters[p].Peak.PeakLevel = float(HundredthsToWholeDb(pData->Peak[Channel]));
    }
}

// ---- mutes and solos ----------------------------------------------------------------------

void cDolbyMeter::UpdateMuteSettings() {
    // Writes only positions that belong to a cluster; other bytes keep what they held.
    for (int c = 0; c < ClustersInUse; ++c) {
        for (int p = Clusters[c].FirstSlot; p <= Clusters[c].LastSlot && p < MeterGeom::NumChannels; ++p) {
            MuteBytes[p] = Clusters[c].Audible ? 0 : 1;
        }
    }
}

void cDolbyMeter::ClearClusterFlags() {
    for (int c = 0; c < ClustersInUse; ++c) Clusters[c].Solo = Clusters[c].Audible = false;
}

void cDolbyMeter::ClearFocus() {
    for (auto& M : Meters) M.Bar.Focused = false;
}

// Resets the flags only. MuteBytes still holds the soloed set afterwards, so the caller has to
// refill it.
void cDolbyMeter::EndChannelSolo() {
    for (auto& M : Meters) M.Bar.SetSoloed(false);
    ChannelSoloOn = false;
    SoloMeter = -1;
}

// Leaves MuteBytes fully muted; the caller's UpdateMuteSettings then opens this cluster. SavedMute
// is not touched, so the mutes from before the solo can be restored.
void cDolbyMeter::SoloCluster(int c) {
    ClearClusterFlags();
    memset(MuteBytes, 1, sizeof MuteBytes);
    Clusters[c].Solo = Clusters[c].Audible = true;
    ClusterSoloOn = true;
    SoloClusterId = Clusters[c].ClusterId;
}

int cDolbyMeter::ClusterAt(const QPoint& Point) const {
    // Half a column is added on both sides, which shares out the gap between clusters. With 15
    // pixel columns, a single meter in column 2 spans 32 to 45 and takes touches with x from 26 to
    // 51.
    const int Half = ColumnWidth() / 2;
    for (int c = 0; c < ClustersInUse; ++c) {
        const ChannelCluster& C = Clusters[c];
        if (C.XStart - Half < Point.x() && Point.x() < C.XEnd + Half && C.Top < Point.y() &&
            Point.y() < C.Bottom) {
            return c;
        }
    }
    return -1;
}

bool cDolbyMeter::ProcessMeterTouch(const QPoint& Point, int TouchType) {
    // While a single meter is soloed, a touch anywhere only ends that solo and brings back the
    // cluster state underneath.
    if (ChannelSoloOn) {
        EndChannelSolo();
        UpdateMuteSettings();
        emit sigSetPublishMute(MuteBytes);
        emit sigUpdateClusterSolo(CURRENT_SOLO_CLUSTER, ClusterSoloOn);
        return true;
    }
    const int Hit = ClusterAt(Point);
    if (Hit < 0) return false;
    ChannelCluster& C = Clusters[Hit];

    if (TouchType == TOUCH_HOLD) {
        SoloCluster(Hit);
        UpdateMuteSettings();
        emit sigSetPublishMute(MuteBytes);
        emit sigUpdateClusterSolo(C.ClusterId, true);
        return true;
    }
    if (TouchType != TOUCH_TAP) return false;

    if (ClusterSoloOn) {
        // Read before ClearClusterFlags wipes it, as the branch below depends on it.
        const bool WasSoloed = C.Solo;
#ifdef PANELMETER_B
        if (WasSoloed && SoloAudio) return false;  // solo audio keeps its cluster
#endif
        ClearClusterFlags();
        memset(MuteBytes, 1, sizeof MuteBytes);
        ClusterSoloOn = false;
        if (WasSoloed) {
            for (int c = 0; c < ClustersInUse; ++c) Clusters[c].Audible = SavedMute[c] == 0;
            SoloClusterId = -1;
            emit sigUpdateClusterSolo(C.ClusterId, false);
        } else {
            // A tap on another cluster moves the solo there; SavedMute still holds the state from
            // before the first solo.
            SoloCluster(Hit);
            emit sigUpdateClusterSolo(C.ClusterId, true);
        }
    } else {
        C.Audible = !C.Audible;
        // A mute toggled outside a solo becomes the state that later solos return to.
        SavedMute[Hit] = C.Audible ? 0 : 1;
        emit sigUpdateClusterSolo(C.ClusterId, false);
    }
    UpdateMuteSettings();
    emit sigSetPublishMute(MuteBytes);
    return true;
}

bool cDolbyMeter::ParseRotaryEvent(int CountChange) {
    if (MetersShown == 0) return false;
    HighlightHidden = false;
    // A turn wraps at both ends: with three meters, one step back from index 0 gives (-1 % 3 + 3)
    // % 3 = 2. A change of 0 skips this block and toggles the solo of the focused meter.
    if (CountChange != 0) {
        // A fast turn moves by every step it reports.
        FocusIndex = ((FocusIndex + CountChange) % MetersShown + MetersShown) % MetersShown;
        ClearFocus();
        const int p = PositionOfMeter(FocusList[FocusIndex]);
        if (p >= 0) Meters[p].Bar.Focused = true;
        HighlightTimer.start(HighlightMs);
        return true;
    }

    const int p = PositionOfMeter(FocusList[FocusIndex]);
    if (p < 0) return false;
    ClearFocus();
    Meters[p].Bar.Focused = true;
    HighlightTimer.start(HighlightMs);
    // Starts from all muted; the branches then reopen either the clusters' set or the one soloed
    // meter.
    memset(MuteBytes, 1, sizeof MuteBytes);
    if (ChannelSoloOn && SoloMeter == p) {
        EndChannelSolo();
        UpdateMuteSettings();
        emit sigUpdateChannelSolo(p, false);
    } else {
        // Ends a solo on another meter first, so no two meters are soloed together.
        EndChannelSolo();
        Meters[p].Bar.SetSoloed(true);
        ChannelSoloOn = true;
        SoloMeter = p;
        const int Index = Meters[p].MeterNumber - 1;
        if (Index >= 0 && Index < MeterGeom::NumChannels) MuteBytes[Index] = 0;
        emit sigUpdateChannelSolo(p, true);
    }
    emit sigSetPublishMute(MuteBytes);
    return true;
}

// The focus itself stays, so the next solo toggle still acts on the same meter.
void cDolbyMeter::sltHideRotaryHighlighter() { HighlightHidden = true; }

#ifdef PANELMETER_B
void cDolbyMeter::SetSoloAudio(bool On) {
    // Sets the flag and the colours only; the cluster to solo is chosen when SetChanConfig next
    // runs.
    SoloAudio = On;
    for (auto& M : Meters) M.Bar.SetSoloSelectionColor(On ? "PurpleLight" : SoloColourName);
}
#endif

// ---- drawing ---------------------------------------------------------------------------------

void cDolbyMeter::UpdateDisplayContent(QPainter* pPainter) {
    if (pPainter == nullptr) return;
    const int W = ColumnWidth();
    for (int p = 0; p < MetersShown; ++p) {
        Meters[p].x = MeterColumn[p] * W;
        Meters[p].Draw(pPainter);
        Meters[p].DrawChannelRouteInfo(pPainter);
    }
    Scale.DrawLines(pPainter, 0, MeterHeight, DrawWidth, MeterHeight);

    for (int c = 0; c < ClustersInUse; ++c) {
        ChannelCluster& C = Clusters[c];
        C.SetGeometry((MeterColumn[C.LastSlot] + 1) * W,
                      int(DrawHeight - DrawHeight / 32 - 0.7 * MeterHeight), W, MeterHeight);
#ifdef PANELMETER_B
        C.DrawClusterNameHorizontal(pPainter, C.XEnd);
#else
        C.DrawClusterName(pPainter);
#endif
    }
    if (!ChannelSoloOn) {
        // With a brush set, drawRect would fill the frames and paint over the meters.
        pPainter->setBrush(Qt::NoBrush);
        for (int c = 0; c < ClustersInUse; ++c) {
            const ChannelCluster& C = Clusters[c];
            const char* pColour = nullptr;
            if (C.Solo) {
#ifdef PANELMETER_B
                pColour = SoloAudio ? "Orange" : "Blue";
#else
                pColour = "Blue";
#endif
            } else if (!ClusterSoloOn && !C.Audible) {
                // Muted clusters are marked only without a cluster solo, because a solo clears
                // Audible on all the others.
                pColour = "Pink";
            }
            if (pColour == nullptr) continue;
            QPen Pen(cSysColor::GetColor(pColour));
            Pen.setWidth(DrawWidth / 100);
            pPainter->setPen(Pen);
            pPainter->drawRect(QRect(QPoint(C.XStart, C.Top), QPoint(C.XEnd, C.Bottom)));
        }
    }
    for (int p = 0; p < MetersShown; ++p) {
        const CompositeMeter& M = Meters[p];
        // A soloed meter keeps its frame after the highlight timer runs out; one that is merely
        // focused loses it.
        if (M.Bar.Soloed || (M.Bar.Focused && !HighlightHidden)) M.DrawMeterSelection(pPainter);
    }
}
