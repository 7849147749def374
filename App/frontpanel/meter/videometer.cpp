/*
 * Lays out audio meters in screen columns, groups neighbouring ones into clusters, works out which
 * meters are muted or soloed, and paints the result. SetChanConfig builds the slot map, and the
 * clusters, column widths and mutes are derived from it in that order. Touches, the rotary
 * encoder, named commands and the other board's signals change the same cluster and solo flags,
 * which are then turned into PublishedMute and sent out by signal. Painting keeps a still picture
 * of text, headers and lines and a composed frame on top of it, so a frame in which nothing
 * changed is a plain image copy. Slots are indexed from 0 and meters are numbered from 1, with 0
 * marking an empty slot.
 */
#include "videometer.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MeterScale.h"
#include "SingletonGlobal.h"
#include "SysColor.h"

using namespace MeterGeom;

namespace {
// Handed to QTimer::start, so the unit is milliseconds: the encoder highlight goes away after five
// seconds without use.
constexpr int HighlightMs = 5000;
constexpr int FirstMeterSlot = 3;  // 1-based: two columns stay free on the left
}  // namespace

videometer::videometer(QWidget* pParent) : QWidget(pParent) {
    // Empty slots point at SpareMeter rather than at null, so a slot pointer can be followed
    // before any layout has arrived.
    for (auto& p : pSlotComposite) p = &SpareMeter;
    const cSingletonGlobal* pGlobal = cSingletonGlobal::GetInstance("");
    BoardPosition = pGlobal->BoardPosition;
    IsDisplay43 = pGlobal->IsDisplay43;
    for (int m = 0; m < NumMeters; ++m) Meters[m].MeterNumber = m + 1;

    HighlightTimer.setSingleShot(true);
    if (!connect(&HighlightTimer, &QTimer::timeout, this, &videometer::sltHideRotaryHighlighter)) {
        printf("BRX_ERROR : Meter connections failed.\n");
    }
    // A 1 means muted. Until SetChanConfig places meters, each one counts as muted.
    memset(PublishedMute, 1, sizeof PublishedMute);
    memset(CachedMute, 1, sizeof CachedMute);
    IdentifyClusters();
}

// Returns 0 both for an index outside the list and for a focus position that holds no meter,
// because unused FocusList entries are 0.
int videometer::FocusedMeterNumber() const {
    if (FocusIndex < 0 || FocusIndex >= NumMeters) return 0;
    return FocusList[FocusIndex];
}

// ---- layout -----------------------------------------------------------------

void videometer::SetChanConfig(uint8_t NumEntries, const DisplaySlotConfig_t* pConfig, int Start,
                               int NewFocusCount) {
    // Has to come before the slot map is wiped: EndChannelSolo looks up the soloed meter through
    // SlotMeter, and with the map already zeroed that meter would keep its solo and focus marks
    // into the new layout.
    EndChannelSolo();
    ClearFocus();
    bIsClusterSoloOn = false;
    giSystemSoloClusterId = -1;
    FocusIndex = 0;

    for (int s = 0; s < MaxSlots; ++s) {
        pSlotComposite[s] = &SpareMeter;
        SlotMeter[s] = 0;
    }
    memset(FocusList, 0, sizeof FocusList);
    for (auto& M : Meters) M.ClusterName.clear();
    for (auto& C : Clusters) C.Solo = C.Audible = false;
    // Meters that get no column in the new layout are not reached by UpdateMuteSettings, so this
    // is what keeps them muted.
    memset(PublishedMute, 1, sizeof PublishedMute);
    memset(CachedMute, 1, sizeof CachedMute);

    StartIndex = Start < 0 ? 0 : Start;
    // The count comes from the caller and may exceed the number of meters placed below. Focus
    // positions past the placed ones hold 0, which ParseRotaryEvent treats as having no meter.
    FocusCount = NewFocusCount < 0 ? 0 : (NewFocusCount > NumMeters ? NumMeters : NewFocusCount);

    int Slot = FirstMeterSlot;
    int Placed = 0;
    int PrevCluster = -1;
    if (pConfig != nullptr) {
        for (int i = StartIndex; i < NumEntries; ++i) {
            const DisplaySlotConfig_t& Entry = pConfig[i];
            // Empty entries take no column.
            if (Entry.MeterNumber == 0 || Entry.MeterNumber > NumChannels) continue;
            // One column stays free between clusters, which leaves room for the name drawn to the
            // right of the last meter. Three entries of clusters 1, 1 and 2 land in the 1-based
            // slots 3, 4 and 6.
            if (PrevCluster != -1 && Entry.ClusterIndex != PrevCluster) ++Slot;
            if (Slot > MaxSlots) break;
            // A meter that already has a column is refused, so a repeated entry takes neither a
            // slot nor a focus position.
            if (MapAudioChannelToLogicalChannel(Entry, Slot)) {
                FocusList[Placed++] = Entry.MeterNumber;
                PrevCluster = Entry.ClusterIndex;
                ++Slot;
            }
        }
    }
    // Builds the cluster records as well as the widths, so it must run before anything below that
    // looks up a cluster or reads its Audible flag.
    AdjustChannelClusterWidth();
#ifdef PANELMETER_B
    // Solo audio: the first board hears its first cluster, the second board nothing.
    if (SoloAudio) {
        const bool HasFirst = pConfig != nullptr && StartIndex < NumEntries;
        // Passing -1 leaves cluster solo switched on with no audible cluster, which mutes this
        // whole board.
        SetClusterSoloById(BoardPosition == 1 && HasFirst ? pConfig[StartIndex].ClusterIndex : -1);
    }
#endif
    UpdateMuteSettings();
    emit sigSetPublishMute(PublishedMute);
}

// Slot is 1-based here, while SlotMeter and pSlotComposite are 0-based, hence the Slot - 1 below.
// On false nothing has been changed.
bool videometer::MapAudioChannelToLogicalChannel(const DisplaySlotConfig_t& Entry, int Slot) {
    if (Slot < 2 || Slot > MaxSlots || Entry.MeterNumber == 0 || Entry.MeterNumber > NumChannels) {
        return false;
    }
    const int m = Entry.MeterNumber;
    for (int s = 0; s < MaxSlots; ++s) {
        if (SlotMeter[s] == m) return false;  // one column per meter
    }
    CompositeMeter& M = Meters[m - 1];
    SlotMeter[Slot - 1] = m;
    pSlotComposite[Slot - 1] = &M;
    M.y = BarBottom;
    M.height = BarBottom;
    M.Bar.SelectionPenWidth = float(ScreenWidth / 100);
    M.Phase.PhaseEnabled = Entry.PhaseFlag != 0;
    M.Phase.ExtraWidth = (m % 2 == 1) ? 5 : 0;
    // The field may fill all its bytes without a terminator. The extra zeroed byte ends the string
    // in that case too.
    char Name[sizeof Entry.ClusterName + 1] = {};
    memcpy(Name, Entry.ClusterName, sizeof Entry.ClusterName);
    M.ClusterName = QString::fromLatin1(Name);
    M.ClusterNumber = Entry.ClusterIndex;
    M.MuteOnRecall = Entry.MuteFlag != 0;
    char Speaker[sizeof Entry.SpeakerName + 1] = {};
    memcpy(Speaker, Entry.SpeakerName, sizeof Entry.SpeakerName);
#ifdef PANELMETER_B
    M.ChannelNumber = Entry.SourceChannel;
    M.SetSpeakerKindFromName(Speaker);
    M.Bar.SetSoloSelectionColor(SoloAudio ? "PurpleLight" : "Blue");
#else
    // Source channel 0 stands for no source: the meter keeps its column but gets channel number -1
    // and no speaker kind.
    if (Entry.SourceChannel == 0) {
        M.ChannelNumber = -1;
        M.SpeakerKind = SK_NONE;
    } else {
        M.ChannelNumber = Entry.SourceChannel;
        M.SetSpeakerKindFromName(Speaker);
    }
#endif
    return true;
}

// Rebuilds the cluster list by scanning the slots from left to right. A cluster is a run of
// occupied neighbouring slots with the same cluster number, so an empty slot ends it, and one id
// placed in two separate runs yields two records. Solo and Audible flags from before are lost;
// Audible starts again from the recall mute of the run's first meter.
void videometer::IdentifyClusters() {
    for (auto& C : Clusters) C.Clear();
    ClustersInUse = 0;
    const int Top = int(BarBottom * ClusterTopShare) + 8;
    const int Bottom = BarBottom - int(ScreenHeight * 0.03125) + 8;
    int s = 0;
    while (s < MaxSlots) {
        if (SlotMeter[s] == 0) {
            ++s;
            continue;
        }
        const CompositeMeter& First = Meters[SlotMeter[s] - 1];
        ChannelCluster& C = Clusters[ClustersInUse];
        C.Name = First.ClusterName;
        C.ClusterId = First.ClusterNumber;
        C.FirstSlot = s;
        int Last = s;
        while (Last + 1 < MaxSlots && SlotMeter[Last + 1] != 0 &&
               Meters[SlotMeter[Last + 1] - 1].ClusterNumber == C.ClusterId) {
            ++Last;
        }
        C.LastSlot = Last;
        C.Audible = !First.MuteOnRecall;
        // CachedMute is indexed by cluster, not by meter, and follows the Audible flag so that
        // RestoreAudibleFromCache can bring it back after a solo.
        CachedMute[ClustersInUse] = C.Audible ? 0 : 1;
        C.Top = Top;
        C.Bottom = Bottom;
        // A cluster without a name would end the list; give it one.
        if (C.Name.isEmpty()) C.Name = QStringLiteral(" ");
        ++ClustersInUse;
        s = Last + 1;
    }
    // The records are new: the loudness cluster is found again by its id.
    LoudnessCluster = LoudnessClusterId < 0 ? -1 : FindClusterById(LoudnessClusterId);
}

// Chooses the number of columns, then gives each placed meter and cluster its pixel position. Any
// change to the slot map must be followed by this call, or the cluster records and positions
// describe the old layout.
void videometer::AdjustChannelClusterWidth() {
    IdentifyClusters();
    int N = ClustersInUse + SlotExtraColumns;
    // Never fewer columns than the meters and the last cluster's name need,
    // so that no meter stands off the screen.
    int LastUsed = 0;
    for (int i = 0; i < MaxSlots; ++i) {
        if (SlotMeter[i] != 0) LastUsed = i;
    }
    // LastUsed is 0-based, so this means the columns up to the last meter plus one for the name
    // beside it. With the last meter at index 5 the minimum is 7, which the next step rounds up to
    // 8. It also keeps the divisor below from being zero when no meter is placed.
    if (N < LastUsed + 2) N = LastUsed + 2;
    if (N % 2 == 1) ++N;
    if (N > MaxSlots) N = MaxSlots;
    NumSlots = N;
    // Integer division: up to NumSlots - 1 pixels stay unused at the right edge.
    const int S = ScreenWidth / NumSlots;
    for (int i = 0; i < MaxSlots; ++i) {
        if (SlotMeter[i] == 0) continue;
        CompositeMeter& M = Meters[SlotMeter[i] - 1];
        M.x = i * S;
        M.width = S;
        M.setRoutePath();
    }
    for (int c = 0; c < ClustersInUse; ++c) {
        // The span runs from just inside the first column to the right edge of the last. With S =
        // 100 and slots 2 to 3 it is 202 to 400. Touch tests and cluster frames both use it.
        Clusters[c].XStart = Clusters[c].FirstSlot * S + 2;
        Clusters[c].XEnd = (Clusters[c].LastSlot + 1) * S;
    }
}

// ---- readings -----------------------------------------------------------------

void videometer::SetMeterData(const MeterData_s* pData) {
    // Without data the meters keep their previous readings.
    if (pData == nullptr) return;
    // Each meter shows the reading of its own meter number, wherever it stands.
    for (int s = 0; s < MaxSlots; ++s) {
        const int m = SlotMeter[s];
        if (m == 0) continue;
        CompositeMeter& M = Meters[m - 1];
        M.Bar.Level = float(HundredthsToWholeDb(pData->Average[m - 1]));
        M.Peak.PeakLevel = float(HundredthsToWholeDb(pData->Peak[m - 1]));
        // One bit serves a pair of meters, and a set bit means out of phase. Meters 1 and 2 read
        // bit 0, meters 3 and 4 bit 1, and meter 5 reads bit (5 - 1) / 2 = 2.
        M.Phase.InPhase = ((pData->PhaseWord >> ((m - 1) / 2)) & 1u) == 0;
    }
}

// Start is the number of leading meters to leave alone: with Start 8 the first meter updated is 9.
// The codes are indexed by meter number less one, counted from the beginning of the array and not
// from Start.
void videometer::SetDolbyDetectInfo(const uint8_t* pCodes, int Start) {
    if (pCodes == nullptr) return;
    if (Start < 0) Start = 0;
    for (int m = Start + 1; m <= NumChannels; ++m) {
        Meters[m - 1].DetectKind = pCodes[m - 1];
        // Cleared for each updated meter first, so a pair that no longer exists does not leave its
        // second meter marked.
        Meters[m - 1].PairSecond = false;
    }
    for (int m = Start + 1; m < NumChannels; m += 1) {
        if (m % 2 == 0) continue;
        const uint8_t Code = pCodes[m - 1];
        // Here m is odd and pCodes[m] belongs to its partner m + 1. For meter 3 the codes at index
        // 2 and 3 are compared, and if they match, meter 4 becomes the second of the pair. The
        // loop stops before NumChannels, so the partner's code is within range.
        if ((Code == DETECT_ZOOMABLE || Code == DETECT_REPLACED) && pCodes[m] == Code) {
            Meters[m].DetectKind = Code;
            Meters[m].PairSecond = true;
        }
    }
}

// ---- mute and solo state -------------------------------------------------------

void videometer::UpdateMuteSettings() {
    // Each meter's mute sits at its own meter number.
    for (int c = 0; c < ClustersInUse; ++c) {
        // Turns cluster flags into per-meter mutes. Each placed meter lies in some cluster and is
        // overwritten, which also discards the single unmuted meter of a channel solo. Nothing is
        // sent here; the callers emit sigSetPublishMute afterwards.
        const ChannelCluster& C = Clusters[c];
        if (C.Name.isEmpty()) break;
        for (int s = C.FirstSlot; s <= C.LastSlot; ++s) {
            const int m = SlotMeter[s];
            if (m == 0) continue;
            PublishedMute[m - 1] = C.Audible ? 0 : 1;
        }
    }
}

// Leaves CachedMute alone on purpose of restoring: while a solo silences the other clusters, their
// own mute choices survive there.
void videometer::ClearClusterFlags() {
    for (int c = 0; c < ClustersInUse; ++c) Clusters[c].Solo = Clusters[c].Audible = false;
}

// Changes only the outgoing mutes and not the cluster flags, so a following UpdateMuteSettings
// opens again whatever clusters are still marked Audible.
void videometer::MuteAll() { memset(PublishedMute, 1, sizeof PublishedMute); }

void videometer::RestoreAudibleFromCache() {
    for (int c = 0; c < ClustersInUse; ++c) Clusters[c].Audible = CachedMute[c] == 0;
}

// Removes the focus marks but keeps FocusIndex, so the next encoder turn continues from the same
// position.
void videometer::ClearFocus() {
    for (auto& M : Meters) M.Bar.Focused = false;
}

// Drops the solo state and its marks without touching PublishedMute. To hear the clusters again
// the caller has to run UpdateMuteSettings. The id is -1 when the solo belongs to the other board;
// then there is no meter here to unmark and only the state is reset.
void videometer::EndChannelSolo() {
    if (giChannelMeterSoloId >= 0 && giChannelMeterSoloId < MaxSlots) {
        const int m = SlotMeter[giChannelMeterSoloId];
        if (m != 0) {
            Meters[m - 1].Bar.SetSoloed(false);
            Meters[m - 1].Bar.Focused = false;
        }
    }
    bIsChannelMeterSolo = false;
    giChannelMeterSoloId = -1;
}

void videometer::EmitChannelSolo(int Slot, bool On) {
#ifdef PANELMETER_B
    // A slot that is out of range or empty is reported as meter 0 with no speaker kind.
    const int m = (Slot >= 0 && Slot < MaxSlots) ? SlotMeter[Slot] : 0;
    emit sigUpdateChannelSolo(Slot, On, m != 0 ? Meters[m - 1].SpeakerKind : SK_NONE, m);
#else
    emit sigUpdateChannelSolo(Slot, On);
#endif
}

// Returns the leftmost run with this id, or -1. The index is valid only until IdentifyClusters
// runs again, so anything that must outlive a layout keeps the id instead.
int videometer::FindClusterById(int ClusterId) const {
    for (int c = 0; c < ClustersInUse; ++c) {
        if (Clusters[c].ClusterId == ClusterId) return c;
    }
    return -1;
}

int videometer::FindClusterByName(const char* pName) const {
    if (pName == nullptr) return -1;
    // Reads at most 16 characters, so the name may come without a terminator. Decoding as Latin-1
    // matches how the layout stored it.
    const QString Name = QString::fromLatin1(pName, int(strnlen(pName, 16)));
    for (int c = 0; c < ClustersInUse; ++c) {
        if (Clusters[c].Name == Name) return c;
    }
    return -1;
}

int videometer::FindSlotOfMeter(int MeterNumber) const {
    // Empty slots hold 0, so looking for meter 0 would otherwise find the first empty column.
    if (MeterNumber <= 0) return -1;
    for (int s = 0; s < MaxSlots; ++s) {
        if (SlotMeter[s] == MeterNumber) return s;
    }
    return -1;
}

// Each cluster catches touches half a column beyond its sides, which shares out the free column
// between neighbours. With a slot width of 100, a cluster from 202 to 400 takes x from 153 to 449,
// and one starting at 502 takes over at 453. The edges themselves do not count.
int videometer::ClusterAt(const QPoint& Point) const {
    const int HalfSlot = SlotWidth() / 2;
    for (int c = 0; c < ClustersInUse; ++c) {
        const ChannelCluster& C = Clusters[c];
        if (C.Name.isEmpty()) break;
        if (C.XStart - HalfSlot < Point.x() && Point.x() < C.XEnd + HalfSlot && C.Top < Point.y() &&
            Point.y() < C.Bottom) {
            return c;
        }
    }
    return -1;
}

// Writes the cache together with the flag, so that a mute chosen by hand is still there after a
// later solo. An index of -1 does nothing, which UpdateClusterSolo relies on for clusters that are
// not on this board.
void videometer::ToggleClusterMute(int c) {
    if (c < 0 || c >= ClustersInUse) return;
    if (Clusters[c].Audible) {
        CachedMute[c] = 1;
        Clusters[c].Audible = false;
    } else {
        CachedMute[c] = 0;
        Clusters[c].Audible = true;
    }
    Clusters[c].Solo = false;
}

// Slot must be in range and hold a meter; both callers get it from FindSlotOfMeter. Only this
// meter's mute is opened, so MuteAll has to run before it or the others stay audible.
void videometer::StartChannelSolo(int Slot) {
    const int m = SlotMeter[Slot];
    if (giChannelMeterSoloId >= 0 && giChannelMeterSoloId != Slot) EndChannelSolo();
    Meters[m - 1].Bar.SetSoloed(true);
    bIsChannelMeterSolo = true;
    giChannelMeterSoloId = Slot;
    PublishedMute[m - 1] = 0;
}

// ---- touch ------------------------------------------------------------------------

bool videometer::ProcessMeterTouch(const QPoint& Point, int TouchType) {
    // The cases are tried by priority: picking the loudness cluster, ending a channel solo, then
    // cluster solo and mute. The result is true when the touch was used and false when it met
    // nothing.
    const int Hit = ClusterAt(Point);
#ifdef PANELMETER_B
    if (LoudnessMode && Hit >= 0 && !bIsChannelMeterSolo) {
        SelectLoudnessCluster(Hit);
        emit sigUpdateLoudnessCluster(Clusters[Hit].ClusterId);
        // With solo audio on, the same touch goes on to the cluster handling below, so it selects
        // the loudness cluster and moves the solo to it.
        if (!SoloAudio) return true;
    }
#else
    if (LoudnessMode && Hit >= 0) {
        SelectLoudnessCluster(Hit);
        emit sigUpdateLoudnessCluster(Clusters[Hit].ClusterId);
        return true;
    }
#endif
    // During a channel solo any touch that gets here ends it, even one beside all clusters,
    // because Hit is not checked until later.
    if (bIsChannelMeterSolo) {
        EndChannelSolo();
        UpdateMuteSettings();
        emit sigSetPublishMute(PublishedMute);
        // No particular cluster was touched, so the placeholder id is sent. UpdateClusterSolo
        // replaces it with its own current cluster, and if it has none, only the channel solo ends
        // there and no mute is toggled.
        emit sigUpdateClusterSolo(CURRENT_SOLO_CLUSTER, bIsClusterSoloOn);
        return true;
    }
    if (Hit < 0) return false;
    ChannelCluster& C = Clusters[Hit];

    // Holding solos the touched cluster whatever was soloed before. CachedMute is not written, so
    // ending the solo brings back the earlier mutes.
    if (TouchType == TOUCH_HOLD) {
        ClearClusterFlags();
        MuteAll();
        C.Solo = C.Audible = true;
        bIsClusterSoloOn = true;
        giSystemSoloClusterId = C.ClusterId;
        UpdateMuteSettings();
        emit sigSetPublishMute(PublishedMute);
        emit sigUpdateClusterSolo(C.ClusterId, true);
        return true;
    }

    if (bIsClusterSoloOn) {
        // Read before the flags are cleared, since it decides the outcome: touching the soloed
        // cluster ends the solo, while touching another one moves the solo there.
        const bool WasSoloed = C.Solo;
#ifdef PANELMETER_B
        if (WasSoloed && SoloAudio) return true;  // solo audio keeps its cluster
#endif
        ClearClusterFlags();
        MuteAll();
        bIsClusterSoloOn = false;
        if (WasSoloed) {
            RestoreAudibleFromCache();
            giSystemSoloClusterId = -1;
        } else {
            C.Solo = C.Audible = true;
            bIsClusterSoloOn = true;
            giSystemSoloClusterId = C.ClusterId;
        }
    } else {
        ToggleClusterMute(Hit);
    }
    // One signal carries both results. With the flag false, UpdateClusterSolo ends a running solo
    // or, if there is none, toggles the mute of this cluster.
    emit sigUpdateClusterSolo(C.ClusterId, bIsClusterSoloOn);
    UpdateMuteSettings();
    emit sigSetPublishMute(PublishedMute);
    return true;
}

// ---- rotary encoder -----------------------------------------------------------------

bool videometer::ParseRotaryEvent(int CountChange) {
    // A turn moves the focus, while a CountChange of 0 acts on the focused meter by opening its
    // zoom pair or by starting or ending its solo. Either way the highlight is visible again.
    HighlightHidden = false;
    if (FocusCount <= 0) return false;
    // C++ keeps the sign of a remainder, so FocusCount is added before the second one. With 8
    // positions, index 1 and a change of -3, the first remainder is -2 and the new index 6.
    if (CountChange != 0) {
        // A fast turn moves by every step it reports.
        FocusIndex = ((FocusIndex + CountChange) % FocusCount + FocusCount) % FocusCount;
        ClearFocus();
        const int m = FocusList[FocusIndex];
        // A position without a meter can be focused too; then no meter is marked.
        if (m != 0) Meters[m - 1].Bar.Focused = true;
        HighlightTimer.start(HighlightMs);
        return true;
    }

    const int m = FocusList[FocusIndex];
    HighlightTimer.start(HighlightMs);
    const int Slot = FindSlotOfMeter(m);
    if (Slot < 0) return false;  // no meter at this focus position
    CompositeMeter& M = Meters[m - 1];
    ClearFocus();
    M.Bar.Focused = true;

    if (M.DetectKind == DETECT_ZOOMABLE) {
        MuteAll();
        // Gives the 1-based pair number: meters 1 and 2 give 1, meters 3 and 4 give 2.
        emit sigSetDolbyZoomPair(uint8_t(m % 2 == 1 ? m / 2 + 1 : m / 2));
        emit sigSetPublishSwitchPage(3);
        return true;
    }
    // Closes all mutes first; the branches then open either the one soloed meter or the audible
    // clusters.
    MuteAll();
    if (!M.Bar.Soloed) {
        // A soloed meter needs no timeout, and stopping the timer keeps HighlightHidden false.
        HighlightTimer.stop();
        StartChannelSolo(Slot);
        EmitChannelSolo(Slot, true);
    } else {
        // A second press on the soloed meter. Cluster flags were not changed by the channel solo,
        // so UpdateMuteSettings returns to the state before it, including a cluster solo.
        ClearFocus();
        M.Bar.SetSoloed(false);
        bIsChannelMeterSolo = false;
        giChannelMeterSoloId = -1;
        UpdateMuteSettings();
        EmitChannelSolo(Slot, false);
    }
    emit sigSetPublishMute(PublishedMute);
    return true;
}

// Only sets a flag. It is part of the still picture's key, so the next PaintFrame rebuilds that
// picture without the focus frame, while a soloed meter keeps its frame.
void videometer::sltHideRotaryHighlighter() { HighlightHidden = true; }

// ---- commands of the web/API server ---------------------------------------------

void videometer::SetClusterSolo(const char* pName) {
    if (pName == nullptr || pName[0] == '\0') {
        printf("ZQT ERROR : Cluster Name is Empty\n");
        return;
    }
    // The lookup comes before any change, so an unknown name leaves the current solo and mutes as
    // they are.
    const int c = FindClusterByName(pName);
    if (c < 0) {
        printf("ZQT ERROR :  Setting API cluster Solo. Could not find the Cluster Name \n");
        return;
    }
    ClearClusterFlags();
    MuteAll();
    EndChannelSolo();
    Clusters[c].Solo = Clusters[c].Audible = true;
    bIsClusterSoloOn = true;
    giSystemSoloClusterId = Clusters[c].ClusterId;
    UpdateMuteSettings();
#ifdef PANELMETER_B
    emit sigUpdateClusterSolo(Clusters[c].ClusterId, true);
#endif
    emit sigSetPublishMute(PublishedMute);
}

void videometer::SetClustersMute(uint8_t Count, const DisplaySlotConfig_t* pEntries) {
#ifdef PANELMETER_B
    if (SoloAudio) return;
#endif
    if (pEntries == nullptr) return;
    for (int i = 0; i < Count && i < NumChannels; ++i) {
        char Name[sizeof pEntries[i].ClusterName + 1] = {};
        memcpy(Name, pEntries[i].ClusterName, sizeof pEntries[i].ClusterName);
        const int c = FindClusterByName(Name);
        if (c < 0) {
            printf("ZQT ERROR :  Setting API clusters Mute. Could not find the Cluster Name. %s\n", Name);
            continue;
        }
        // The first entry that matches a cluster ends a running solo and brings back the cached
        // mutes, so clusters missing from the list return to their own state. bIsClusterSoloOn is
        // cleared below, so this happens once per call. It must precede the writes for this entry,
        // which would otherwise be overwritten.
        if (bIsClusterSoloOn) {
            ClearClusterFlags();
            MuteAll();
            RestoreAudibleFromCache();
#ifdef PANELMETER_B
            emit sigUpdateClusterSolo(CURRENT_SOLO_CLUSTER, false);
#endif
        }
        EndChannelSolo();
        // Flag and cache are set together, as in ToggleClusterMute, so the setting outlasts a
        // later solo.
        CachedMute[c] = pEntries[i].MuteFlag ? 1 : 0;
        Clusters[c].Audible = pEntries[i].MuteFlag == 0;
        bIsClusterSoloOn = false;
        giSystemSoloClusterId = -1;
    }
    UpdateMuteSettings();
    emit sigSetPublishMute(PublishedMute);
}

void videometer::UpdateChannelSolo(int MeterNumber) {
    const int Slot = FindSlotOfMeter(MeterNumber);
    if (Slot < 0) {
        printf("ZQT ERROR : Setting API channel Solo. No meter %d on this board.\n", MeterNumber);
        return;
    }
    ClearFocus();
    Meters[MeterNumber - 1].Bar.Focused = true;
    // Moves the encoder to this meter, so that pressing it next ends this solo instead of acting
    // on a different meter.
    for (int i = 0; i < FocusCount; ++i) {
        if (FocusList[i] == MeterNumber) FocusIndex = i;
    }
    MuteAll();
    StartChannelSolo(Slot);
    EmitChannelSolo(Slot, true);
    emit sigSetPublishMute(PublishedMute);
}

// ---- the other board's actions ------------------------------------------------------

void videometer::UpdateClusterSolo(int ClusterId, bool On) {
    const int Id = ClusterId == CURRENT_SOLO_CLUSTER ? giSystemSoloClusterId : ClusterId;
    // May be -1, since the cluster can belong to the other board alone.
    const int c = FindClusterById(Id);
    EndChannelSolo();
    if (On) {
        ClearClusterFlags();
        MuteAll();
        // When the cluster is not here, nothing is opened: solo counts as on and this board stays
        // silent.
        if (c >= 0) Clusters[c].Solo = Clusters[c].Audible = true;
        bIsClusterSoloOn = true;
        giSystemSoloClusterId = Id;
    } else if (!bIsClusterSoloOn) {
        // Switching off while no solo is running means a plain mute change. The flags are brought
        // in line with the cache first, because ToggleClusterMute decides by the current Audible
        // flag.
        RestoreAudibleFromCache();
        ToggleClusterMute(c);
    } else {
        ClearClusterFlags();
        bIsClusterSoloOn = false;
        giSystemSoloClusterId = -1;
        RestoreAudibleFromCache();
    }
    UpdateMuteSettings();
    emit sigSetPublishMute(PublishedMute);
}

void videometer::UpdateChannelSolo(int Slot, bool On) {
    (void)Slot;  // the slot is the other board's; nothing of ours stands there
    MuteAll();
    if (On) {
        // EndChannelSolo clears the solo flag, so the flag has to be set after it. The slot id
        // stays -1, which marks a solo with no meter on this board, and the next touch can still
        // end it.
        EndChannelSolo();
        bIsChannelMeterSolo = true;
    } else {
        EndChannelSolo();
        ClearFocus();
        UpdateMuteSettings();
    }
    emit sigSetPublishMute(PublishedMute);
}

// ---- loudness -------------------------------------------------------------------------

void videometer::SetLoudnessMode(bool On) { LoudnessMode = On; }

// The id is kept even if no cluster has it now. IdentifyClusters looks it up again after each
// layout, so the bar appears once such a cluster exists.
void videometer::UpdateLoudnessCluster(int ClusterId) {
    LoudnessClusterId = ClusterId;
    LoudnessCluster = FindClusterById(ClusterId);
}

// The index is not checked, so it must be that of a cluster in use; ProcessMeterTouch calls this
// only with a hit.
void videometer::SelectLoudnessCluster(int Cluster) {
    LoudnessCluster = Cluster;
    LoudnessClusterId = Clusters[Cluster].ClusterId;
}

#ifdef PANELMETER_B
// Changes only the mode. The solo cluster and the selection colours that depend on it are set by
// the next SetChanConfig.
void videometer::SetSoloFunctionality(bool On) { SoloAudio = On; }

// Prepares the state but publishes nothing; SetChanConfig follows with UpdateMuteSettings and the
// signal. An id of 0 or less, or one not found, leaves solo on with all clusters silent.
void videometer::SetClusterSoloById(int ClusterId) {
    ClearClusterFlags();
    MuteAll();
    bIsClusterSoloOn = true;
    EndChannelSolo();
    giSystemSoloClusterId = ClusterId;
    if (ClusterId > 0) {
        const int c = FindClusterById(ClusterId);
        if (c < 0) {
            printf("ZQT ERROR : %s:%d - Setting cluster Solo. Could not find the Cluster Name \n",
                   "videometer", __LINE__);
            return;
        }
        Clusters[c].Solo = Clusters[c].Audible = true;
    }
}
#endif

// ---- drawing ----------------------------------------------------------------------------

void videometer::UpdateDisplayContent(QPainter* pPainter) { PaintItems(pPainter, PL_ALL, nullptr); }

void videometer::PaintFrame(QPainter* pPainter) {
    if (pPainter == nullptr) return;
    // The layers are made for a painter whose window starts at the origin, as a page's does.
    if (!PaintCache || pPainter->window().topLeft() != QPoint(0, 0)) {
        pPainter->fillRect(QRect(QPoint(0, 0), QPoint(ScreenWidth - 1, ScreenHeight - 1)), Qt::black);
        PaintItems(pPainter, PL_ALL, nullptr);
        return;
    }
    // Must come before the comparison below, since it raises StillBuilds when the still picture
    // had to be made again.
    RefreshStillLayers(pPainter);

    // What moves, as the fills it makes. With the same fills and still
    // picture as the last frame, the last frame's picture is this frame.
    const int S = SlotWidth();
    FrameKeyNext.clear();
    for (int i = 0; i < MaxSlots; ++i) {
        if (SlotMeter[i] == 0) continue;
        CompositeMeter& M = Meters[SlotMeter[i] - 1];
        // The fills are computed from the meter's position, so x and the parts are brought up to
        // date before MovingFills is asked.
        M.x = S * i;
        M.PlaceParts();
        QRect Rects[CompositeMeter::MaxMovingFills];
        const QColor* pColors[CompositeMeter::MaxMovingFills];
        const int n = M.MovingFills(Rects, pColors);
        // The count goes in front of the slot's fills, so ComposeFrame can step from slot to slot.
        // A slot with two fills takes 1 + 2 * 5 = 11 numbers.
        FrameKeyNext.push_back(n);
        for (int k = 0; k < n; ++k) {
            FrameKeyNext.insert(FrameKeyNext.end(), {Rects[k].x(), Rects[k].y(), Rects[k].width(),
                                                     Rects[k].height(), int(pColors[k]->rgba())});
        }
    }
    if (FrameBuild != StillBuilds || FrameKeyNext != FrameKey) ComposeFrame();

    // One copy of a picture in the target's format: a straight copy of rows.
    pPainter->save();
    // Source mode replaces the target's pixels, alpha included, instead of blending with them. The
    // save and restore around it give the caller its own mode back.
    pPainter->setCompositionMode(QPainter::CompositionMode_Source);
    pPainter->drawImage(0, 0, Frame);
    pPainter->restore();
}

namespace {
// A fill of the frame key: after each slot's count, five numbers a fill.
constexpr int FillInts = 5;
// At is the index of the fill's first number: x, y, width and height, with the colour as the
// fifth.
QRect FillRect(const std::vector<int>& Key, size_t At) {
    return QRect(Key[At], Key[At + 1], Key[At + 2], Key[At + 3]);
}
QRgb FillColor(const std::vector<int>& Key, size_t At) { return QRgb(Key[At + 4]); }

// What is left of R (a fill of the last frame) that the fills of the same
// slot in this frame do not cover: bars grow from one bottom edge, so the
// covered part is at the top or bottom of R.
QRect Uncovered(QRect R, const std::vector<int>& Key, size_t First, int Count) {
    // If the old bar covered rows 100 to 199 and the new one covers 120 to 199, only rows 100 to
    // 119 are left to put back. If the new one covers 80 to 199, the result is empty.
    for (int k = 0; k < Count && !R.isEmpty(); ++k) {
        const QRect F = FillRect(Key, First + size_t(k) * FillInts);
        // A fill that does not span the full width of R is ignored. That merely puts back more
        // than needed, since the new fills are drawn afterwards.
        if (F.left() > R.left() || F.right() < R.right()) continue;
        if (F.top() <= R.top() && F.bottom() >= R.top()) {
            R.setTop(std::min(F.bottom(), R.bottom()) + 1);
        } else if (F.top() <= R.bottom() && F.bottom() >= R.bottom()) {
            R.setBottom(std::max(F.top(), R.top()) - 1);
        }
    }
    return R;
}

// Rows of our own pictures of one 32-bit format, written without a painter.
// The rows are taken once: each non-const access of a QImage may detach it.
struct Rows {
    uchar* pBits;
    qsizetype Line;
    QRect Bounds;
};

// Takes each pixel from the same position in the source, so both pictures must have the same size
// and the same 4-byte format.
void CopyPixels(const Rows& To, const uchar* pFrom, qsizetype FromLine, QRect R) {
    // Memory is written directly with no clipping by a painter, so this cut is what keeps writes
    // inside the picture. An empty result has its bottom above its top and the loop does not run.
    R &= To.Bounds;
    for (int y = R.top(); y <= R.bottom(); ++y) {
        memcpy(To.pBits + y * To.Line + R.left() * 4, pFrom + y * FromLine + R.left() * 4,
               size_t(R.width()) * 4);
    }
}

void FillPixels(const Rows& To, QRect R, QRgb Pixel) {
    R &= To.Bounds;
    for (int y = R.top(); y <= R.bottom(); ++y) {
        QRgb* pRow = reinterpret_cast<QRgb*>(To.pBits + y * To.Line) + R.left();
        std::fill(pRow, pRow + R.width(), Pixel);
    }
}
}  // namespace

// Brings Frame up to date in an order that matters: put the still picture back where old bars
// were, draw the new bars, copy lines and frames over them, then repaint the pieces where text
// meets a bar. PaintFrame has already placed the meter parts and filled FrameKeyNext.
void videometer::ComposeFrame() {
    // A new still picture starts the frame picture afresh.
    const bool Afresh = FrameBuild != StillBuilds;
    // A deep copy: drawing into Frame must leave Under intact, as later frames restore from it.
    if (Afresh) Frame = Under.copy();
    FrameBuild = StillBuilds;
    FrameKey.swap(FrameKeyNext);  // FrameKeyNext now holds the last frame's fills
    ++FrameBuilds;
    const std::vector<int>& Old = FrameKeyNext;
    const std::vector<int>& New = FrameKey;

    // Opaque fills on a 32-bit picture with or without alpha are the pixel
    // itself, as a painter in Source mode writes it; anything else goes
    // through a painter.
    bool Direct =
        Frame.format() == QImage::Format_RGB32 || Frame.format() == QImage::Format_ARGB32_Premultiplied;
    // A single fill that is not opaque sends the whole frame through the painter.
    for (size_t i = 0; Direct && i < New.size(); i += 1 + size_t(New[i]) * FillInts) {
        for (int k = 0; k < New[i]; ++k)
            Direct = Direct && qAlpha(FillColor(New, i + 1 + size_t(k) * FillInts)) == 255;
    }
    const QRect Window(QPoint(0, 0), Under.size());
    Rows Pixels{nullptr, 0, Frame.rect()};
    // Taken once before any drawing, because bits() may detach the image and change the address.
    if (Direct) Pixels = Rows{Frame.bits(), Frame.bytesPerLine(), Frame.rect()};
    const uchar* pUnder = Under.constBits();
    const qsizetype UnderLine = Under.bytesPerLine();
    QPainter P;
    // Started on first use, so a frame that needs no painter does not pay for one. In the direct
    // case the first use is the text step, after the last raw write into Frame.
    auto Painter = [&]() -> QPainter& {
        if (!P.isActive()) {
            P.begin(&Frame);
            P.setWindow(Window);
            P.setViewport(Window);
            P.setCompositionMode(QPainter::CompositionMode_Source);
        }
        return P;
    };
    auto Copy = [&](const QRect& R) {
        if (Direct) {
            CopyPixels(Pixels, pUnder, UnderLine, R);
        } else {
            Painter().drawImage(R.topLeft(), Under, R);
        }
    };

    if (!Afresh) {
        // The last frame differs from the still picture only where it filled;
        // what this frame fills again need not be put back first. The slots
        // are the same in both (a new layout makes a new still picture).
        size_t o = 0, n = 0;
        // Both keys have one count per occupied slot in the same order, so o and n advance
        // together by each slot's own length, even when the number of fills differs.
        while (o < Old.size()) {
            const int NewCount = n < New.size() ? New[n] : 0;
            for (int k = 0; k < Old[o]; ++k) {
                const QRect R = Uncovered(FillRect(Old, o + 1 + size_t(k) * FillInts), New, n + 1, NewCount);
                if (!R.isEmpty()) Copy(R);
            }
            o += 1 + size_t(Old[o]) * FillInts;
            n += 1 + size_t(NewCount) * FillInts;
        }
    }

    // What moves, in slot order.
    QRect MovingBox;
    for (size_t i = 0; i < New.size(); i += 1 + size_t(New[i]) * FillInts) {
        for (int k = 0; k < New[i]; ++k) {
            const size_t At = i + 1 + size_t(k) * FillInts;
            const QRect R = FillRect(New, At);
            if (Direct) {
                FillPixels(Pixels, R, FillColor(New, At));
            } else {
                Painter().fillRect(R, QColor::fromRgba(FillColor(New, At)));
            }
            // One box around all fills, possibly with gaps inside. Copying a line piece in such a
            // gap is harmless, as Frame already holds the still pixel there.
            MovingBox |= R;
        }
    }

    // Lines and frames come after the bars and cover whole pixels (no
    // antialiasing): where they lie, the still picture already holds the
    // final pixel, so it is copied back over the bars.
    for (const QRect& R : OverRects) {
        const QRect Piece = R & MovingBox;
        if (!Piece.isEmpty()) Copy(Piece);
    }

    // Where text or a header touches a bar, blending depends on the bar below:
    // paint that piece afresh, in the original order.
    const int S = SlotWidth();
    auto TouchesText = [this](const QRect& R) {
        for (const QRect& T : StillTextBounds) {
            if (T.intersects(R)) return true;
        }
        return false;
    };
    for (int i = 0; i < MaxSlots; ++i) {
        if (SlotMeter[i] == 0) continue;
        CompositeMeter& M = Meters[SlotMeter[i] - 1];
        M.x = S * i;
        QRect Parts[3];
        const int n = M.MovingFootprint(Parts);
        QRect Box;
        for (int k = 0; k < n; ++k) Box |= Parts[k];
        // Tests the box around all parts first, so that meters away from any text skip the test of
        // each part.
        if (Box.isEmpty() || !TouchesText(Box)) continue;
        for (int k = 0; k < n; ++k) {
            const QRect& R = Parts[k];
            if (!TouchesText(R)) continue;
            QPainter& Q = Painter();
            Q.save();
            // Text has to blend with the bar beneath it, whereas this painter otherwise runs in
            // Source mode, which would write the text's alpha as it is.
            Q.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // Keeps the repaint inside this piece. PaintItems picks whole items that touch R, and
            // without the clip they would be blended a second time over finished pixels around it.
            Q.setClipRect(R, Qt::IntersectClip);
            Q.fillRect(R, Qt::black);
            PaintItems(&Q, PL_ALL, &R);
            Q.restore();
        }
    }
}

// Collects the values the still picture is drawn from. Anything new that affects headers, text or
// lines has to be added here, or a change to it leaves the old picture on screen. Levels and peaks
// are left out because they belong to the moving fills.
void videometer::AppendStillKey(const QPaintDevice* pDevice, const QRect& Window) {
    std::vector<int>& K = StillKeyNext;
    K.clear();
    QString& N = StillNamesNext;
    N.clear();
    const QImage* pImage = pDevice != nullptr && pDevice->devType() == QInternal::Image
                               ? static_cast<const QImage*>(pDevice)
                               : nullptr;
    // A target that is not an image is recorded as -1.
    K.push_back(pImage != nullptr ? int(pImage->format()) : -1);
    K.insert(K.end(), {Window.left(), Window.top(), Window.width(), Window.height(), NumSlots, ClustersInUse,
                       bIsChannelMeterSolo, bIsClusterSoloOn, HighlightHidden, LoudnessCluster});
#ifdef PANELMETER_B
    K.push_back(SoloAudio);
#endif
    for (int i = 0; i < MaxSlots; ++i) {
        K.push_back(SlotMeter[i]);
        if (SlotMeter[i] == 0) continue;
        const CompositeMeter& M = Meters[SlotMeter[i] - 1];
        // The values are stored as integers, so fractional ones are multiplied by 64 to let small
        // changes show: a pen width of 12.5 becomes 800.
        K.insert(K.end(),
                 {M.x, M.y, M.width, M.height, M.ChannelNumber, M.SpeakerKind, M.DetectKind, M.PairSecond,
                  M.Bar.Focused, M.Bar.Soloed, int(M.Bar.CurrentSelectionColor().rgba()),
                  int(M.Bar.SelectionPenWidth * 64), int(M.RightArrow.controlPointRect().left() * 64)});
    }
    for (int c = 0; c < ClustersInUse; ++c) {
        const ChannelCluster& C = Clusters[c];
        K.insert(K.end(),
                 {C.LastSlot, C.XStart, C.XEnd, C.Top, C.Bottom, C.Solo, C.Audible, int(C.TextColor.rgba())});
        N += C.Name;
        // Separates the names, so that "AB", "C" and "A", "BC" give different keys.
        N += QChar(0);
    }
}

void videometer::RefreshStillLayers(QPainter* pPainter) {
    QPaintEngine* pEngine = pPainter->paintEngine();
    // The engine's device is the one that receives the pixels, which can differ from the painter's
    // own device when painting is redirected.
    const QPaintDevice* pTarget = pEngine != nullptr ? pEngine->paintDevice() : pPainter->device();
    const QRect Window = pPainter->window();
    AppendStillKey(pTarget, Window);
    if (!Under.isNull() && StillKeyNext == StillKey && StillNamesNext == StillNames) return;
    // Swapped in only when something changed, so the stored key keeps describing the picture in
    // Under.
    StillKey.swap(StillKeyNext);
    StillNames.swap(StillNamesNext);
    ++StillBuilds;

    // The layers take the format of the target, so text blends as it would there.
    QImage::Format Format = QImage::Format_RGB32;
    if (pTarget != nullptr && pTarget->devType() == QInternal::Image) {
        Format = static_cast<const QImage*>(pTarget)->format();
    }
    Under = QImage(Window.size(), Format);
    {
        // The inner block ends this painter before Under is read or copied elsewhere.
        QPainter P(&Under);
        // Window and viewport are the same, so one unit of drawing is one pixel. The direct pixel
        // copies depend on that.
        P.setWindow(Window);
        P.setViewport(Window);
        P.fillRect(QRect(QPoint(0, 0), QPoint(ScreenWidth - 1, ScreenHeight - 1)), Qt::black);
        PaintItems(&P, PL_HEADERS | PL_TEXT | PL_SHAPES, nullptr);
    }
    // Pixels of the lines and frames drawn over the bars, as rectangles of
    // runs that repeat from row to row.
    OverRects.clear();
    {
        QImage Over(Window.size(), QImage::Format_ARGB32_Premultiplied);
        // On a transparent ground, any pixel with alpha belongs to a line or frame, which the scan
        // below uses to find them.
        Over.fill(Qt::transparent);
        QPainter P(&Over);
        P.setWindow(Window);
        P.setViewport(Window);
        PaintItems(&P, PL_SHAPES, nullptr);
        P.end();
        // Open holds the rectangles that reached the row above, StillOpen those that reach the
        // current one. A frame side at x 20 to 22 over rows 10 to 109 starts as one row of three
        // pixels and grows into a single 3 by 100 rectangle.
        std::vector<size_t> Open, StillOpen;
        for (int y = 0; y < Over.height(); ++y) {
            const QRgb* pRow = reinterpret_cast<const QRgb*>(Over.constScanLine(y));
            StillOpen.clear();
            for (int x = 0; x < Over.width();) {
                if (qAlpha(pRow[x]) == 0) {
                    ++x;
                    continue;
                }
                const int First = x;
                while (x < Over.width() && qAlpha(pRow[x]) != 0) ++x;
                bool Extended = false;
                for (size_t o : Open) {
                    QRect& R = OverRects[o];
                    if (R.left() == First && R.right() == x - 1 && R.bottom() == y - 1) {
                        R.setBottom(y);
                        StillOpen.push_back(o);
                        Extended = true;
                        break;
                    }
                }
                if (!Extended) {
                    StillOpen.push_back(OverRects.size());
                    OverRects.push_back(QRect(First, y, x - First, 1));
                }
            }
            Open.swap(StillOpen);
        }
    }

    // Where text and headers may put ink.
    StillTextBounds.clear();
    // Widens the label boxes a little, so that ink slightly outside the font's metrics is still
    // counted as text.
    constexpr int Margin = 3;
    // Measured for Under itself, so the metrics fit the resolution the text was painted with.
    const QFontMetrics NumberMetrics(Meter::ChannelTextFont(), &Under);
    const int S = SlotWidth();
    for (int i = 0; i < MaxSlots; ++i) {
        if (SlotMeter[i] == 0) continue;
        CompositeMeter& M = Meters[SlotMeter[i] - 1];
        M.x = S * i;
        StillTextBounds.push_back(M.HeaderBounds(NumberMetrics));
    }
    const QFontMetrics LabelMetrics(QFont("Helvetica", 9), &Under);
    for (int l = 0; l < SpareMeter.LineCount; ++l) {
        for (int Which = 0; Which < 2; ++Which) {
            const MeterLevelLineAndLabel& L = SpareMeter.Lines[l];
            StillTextBounds.push_back(LabelMetrics.boundingRect(L.LabelRect(Which), Qt::AlignLeft, L.Label)
                                          .adjusted(-Margin, -Margin, Margin, Margin));
        }
    }
    for (int c = 0; c < ClustersInUse; ++c) StillTextBounds.push_back(ClusterNameBounds(c, &Under));
}

QRect videometer::ClusterNameBounds(int Cluster, const QPaintDevice* pDevice) const {
    // Columns from the font; the whole height, since the cells may run upward.
    constexpr int Margin = 3;
    // Uses the cluster's x and width, so SetGeometry must have run for the current layout;
    // PaintItems calls it before asking for these bounds.
    const ChannelCluster& C = Clusters[Cluster];
    const QFontMetrics Metrics(QFont("Helvetica"), pDevice);
    QRect Bounds;
#ifdef PANELMETER_B
    if (SoloAudio) {
        Bounds = Metrics.boundingRect(QRect(QPoint(C.XStart - 4, C.y - 60), QPoint(C.XEnd + 2, 30)),
                                      Qt::AlignCenter, C.Name);
        return Bounds.adjusted(-Margin, -Margin, Margin, Margin) |
               QRect(Bounds.left() - Margin, 0, Bounds.width() + 2 * Margin, ScreenHeight);
    }
#endif
    // The name is written one character per cell, so each character is measured alone and the
    // union is as wide as the widest one.
    for (const QChar Ch : C.Name) {
        const QRect Cell(QPoint(C.x, 0), QPoint(C.x + C.width, int(1.2 * C.width)));
        const QRect R = Metrics.boundingRect(Cell, Qt::AlignCenter, QString(Ch));
        Bounds |= QRect(R.left() - Margin, 0, R.width() + 2 * Margin, ScreenHeight);
    }
    return Bounds;
}

// Layers picks what to paint, and pOnly limits it to items touching that rectangle, with null
// meaning no limit. The order is part of the picture: bars, headers, level lines, names, cluster
// frames, selection, loudness bar. ComposeFrame copies shapes back over the bars on this basis, so
// a shape must not be moved below them.
void videometer::PaintItems(QPainter* pPainter, unsigned Layers, const QRect* pOnly) {
    if (pPainter == nullptr) return;
    auto Wanted = [pOnly](const QRect& Bounds) { return pOnly == nullptr || Bounds.intersects(*pOnly); };
    const int S = SlotWidth();
    for (int i = 0; i < MaxSlots; ++i) {
        if (SlotMeter[i] == 0) continue;
        CompositeMeter& M = Meters[SlotMeter[i] - 1];
        M.x = S * i;
        if (Layers & PL_MOVING) {
            bool Draw = pOnly == nullptr;
            if (!Draw) {
                // The footprint depends on the current readings, so the parts are placed before it
                // is compared with pOnly.
                M.PlaceParts();
                QRect Parts[3];
                const int n = M.MovingFootprint(Parts);
                for (int k = 0; k < n && !Draw; ++k) Draw = Parts[k].intersects(*pOnly);
            }
            if (Draw) M.Draw(pPainter);
        }
        if (Layers & PL_HEADERS) {
            if (pOnly == nullptr ||
                Wanted(M.HeaderBounds(QFontMetrics(Meter::ChannelTextFont(), pPainter->device())))) {
                M.DrawChannelRouteInfo(pPainter);
            }
        }
    }

    const QRect Window = pPainter->window();
    if (Layers & (PL_SHAPES | PL_TEXT)) {
        SpareMeter.DrawLines(pPainter, 0, BarBottom, Window.right() - Window.left() + 1, BarBottom,
                             (Layers & PL_SHAPES) != 0, (Layers & PL_TEXT) != 0);
    }

    const int FramePen = ScreenWidth / 100;
    for (int c = 0; c < ClustersInUse; ++c) {
        ChannelCluster& C = Clusters[c];
        // Done in each pass, whatever the layers, since the name bounds read the result. The name
        // stands in the column just right of the cluster's last meter, the one
        // AdjustChannelClusterWidth reserves.
        C.SetGeometry((C.LastSlot + 1) * S,
                      int((ScreenHeight + ClusterLabelDy - int(ScreenHeight * 0.03125)) -
                          BarBottom * ClusterLabelShare),
                      S, BarBottom);
        if (!(Layers & PL_TEXT)) continue;
        if (pOnly != nullptr && !Wanted(ClusterNameBounds(c, pPainter->device()))) continue;
#ifdef PANELMETER_B
        if (SoloAudio) {
            C.DrawClusterNameHorizontal(pPainter, C.XEnd);
        } else {
            C.DrawClusterName(pPainter);
        }
#else
        C.DrawClusterName(pPainter);
#endif
    }
    if (!(Layers & PL_SHAPES)) return;
    // While a single channel is soloed, the cluster states do not decide what is heard, so their
    // frames are left out.
    if (!bIsChannelMeterSolo) {
        pPainter->setBrush(Qt::NoBrush);
        for (int c = 0; c < ClustersInUse; ++c) {
            const ChannelCluster& C = Clusters[c];
            // A soloed cluster gets the solo colour. The muted colour is used only outside a
            // cluster solo, because during one all the other clusters have Audible off and would
            // be framed as well.
            const char* pColor = nullptr;
#ifdef PANELMETER_B
            if (C.Solo) pColor = "Orange";
#else
            if (C.Solo) pColor = "Blue";
#endif
            else if (!bIsClusterSoloOn && !C.Audible)
                pColor = "Pink";
            if (pColor == nullptr) continue;
            QPen Pen(cSysColor::GetColor(pColor));
            Pen.setWidth(FramePen);
            pPainter->setPen(Pen);
            pPainter->drawRect(QRect(QPoint(C.XStart, C.Top), QPoint(C.XEnd, C.Bottom)));
        }
    }

    for (int i = 0; i < MaxSlots; ++i) {
        if (SlotMeter[i] == 0) continue;
        const CompositeMeter& M = Meters[SlotMeter[i] - 1];
        // A solo frame stays until the solo ends, while a mere focus frame disappears with the
        // highlight timer.
        if (M.Bar.Soloed || (M.Bar.Focused && !HighlightHidden)) M.DrawMeterSelection(pPainter);
    }

    if (LoudnessCluster >= 0) {
        // Checked before Clusters is indexed, as an index past the clusters in use has no valid
        // record.
        if (LoudnessCluster >= ClustersInUse) {
            printf("ZQT ERROR : Invalid Cluster Id for Loudness bar.\n");
            return;
        }
        const ChannelCluster& C = Clusters[LoudnessCluster];
        QPen Pen(cSysColor::GetColor("TanOrange"));
#ifdef PANELMETER_B
        Pen.setWidth(ScreenWidth / 80);
        pPainter->setPen(Pen);
        // The bar is a flat line above the cluster with a short slope down at each end; y grows
        // downward, so Foot lies 5 pixels below Line. Solo audio lifts it by 17 pixels.
        const int Line = C.Top - (SoloAudio ? 50 : 33);
        const int Foot = C.Top - (SoloAudio ? 45 : 28);
        pPainter->drawLine(C.XStart - 10, Foot, C.XStart, Line);
        pPainter->drawLine(C.XStart, Line, C.XEnd, Line);
        pPainter->drawLine(C.XEnd, Line, C.XEnd + 10, Foot);
#else
        Pen.setWidth(ScreenWidth / 110);
        pPainter->setPen(Pen);
        pPainter->drawLine(C.XStart - 10, C.Top - 35, C.XStart, C.Top - 44);
        pPainter->drawLine(C.XStart, C.Top - 43, C.XEnd, C.Top - 43);
        pPainter->drawLine(C.XEnd, C.Top - 43, C.XEnd + 8, C.Top - 35);
#endif
    }
}
