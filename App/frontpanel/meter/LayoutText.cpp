/*
 * Reads JSON texts about meter layouts, mutes, solo actions and detected formats into plain
 * records. Each reader parses the text into a tree, checks its shape, copies values into the
 * caller's storage, releases the tree and returns whether the result may be used. The two layout
 * readers share the slot reset and the presence check, and both leave the slots untouched if that
 * check fails. The objects and arrays looked up inside a tree are not released singly, so they
 * must not be used after the root is released.
 */
#include "LayoutText.h"

#include <jansson.h>

#include <cstdio>
#include <cstring>

#include "ClusterHeader.h"
#include "FpJsonUtils.h"
#include "MeterFrames.h"

namespace LayoutText {

namespace {
// An unused slot is thus all zero except for MuteFlag, which is 1: a meter that no cluster claims
// counts as muted.
void ClearSlots(DisplaySlotConfig_t* pSlots, int Count) {
    memset(pSlots, 0, sizeof *pSlots * size_t(Count));
    for (int i = 0; i < Count; ++i) pSlots[i].MuteFlag = 1;
}

// Fills the slots of one cluster. pStored tells the caller whether the cluster was accepted, and
// so whether it uses up a cluster number.
void ReadPresetCluster(json_t* pCluster, json_t* pMeterSet, int64_t PhasePairs, uint8_t ClusterIndex,
                       DisplaySlotConfig_t* pSlots, bool* pStored) {
    *pStored = false;
    ClusterHeader_s H;
    // A true result means the header is unusable. The limit of 16 goes in with the call because
    // the meter numbers index pSlots below.
    if (ReadClusterHeader(pCluster, 16, &H)) return;
    // Phase pairs are fixed as 1-2, 3-4 and so on, so only a cluster that starts on an odd meter
    // and has an even count consists of whole pairs. Meters 3 to 6 qualify, 2 to 5 don't.
    const bool PairedCluster = (H.FirstMeter % 2 == 1) && (H.NumberOfMeters % 2 == 0);
    // Channel and Speaker live outside the loop, so a meter with no entry in the meter set takes
    // over the values of the meter before it. At the start of a cluster they are 0 and empty.
    uint8_t Channel = 0;
    char Speaker[24] = {};
    for (int64_t m = H.FirstMeter; m <= H.LastMeter; ++m) {
        // Meters count from 1 and slots from 0, so meter 16 goes to slot 15.
        DisplaySlotConfig_t& Slot = pSlots[m - 1];
        Slot.MuteFlag = H.MuteOnPresetRecall ? 1 : 0;
        Slot.MeterNumber = uint8_t(m);
        CopyBounded(Slot.ClusterName, H.pName, sizeof Slot.ClusterName - 1);
        Slot.ClusterIndex = ClusterIndex;
        // Both meters of a pair share one bit. Meters 3 and 4 give (2 >> 1) and (3 >> 1), both bit
        // 1, so a PhasePairs of 2 flags just these two.
        Slot.PhaseFlag = (PairedCluster && ((PhasePairs >> ((m - 1) >> 1)) & 1)) ? 1 : 0;
        // The meter set is keyed by the meter number as text, such as "16", which fits with its
        // terminating zero.
        char Key[4];
        snprintf(Key, sizeof Key, "%d", int(m));
        json_t* pMeter = JsonGetObject(Key, pMeterSet);
        if (pMeter != nullptr) {
            json_t* pSource = JsonGetObject("Source", pMeter);
            if (pSource == nullptr) {
                printf(ZQT_ERROR "Unable to parse meter source.\n");
                // An entry without a source falls back to channel 1, and its speaker name is still
                // read.
                Channel = 1;
            } else {
                Channel = uint8_t(JsonGetInt("Channel", pSource));
            }
            CopyBounded(Speaker, JsonGetString("Speaker", pMeter), sizeof Speaker - 1);
        }
        Slot.SourceChannel = Channel;
        memcpy(Slot.SpeakerName, Speaker, sizeof Slot.SpeakerName);
    }
    *pStored = true;
}

// "<What>Id" and "<What>Solo". A root that is not an object is dropped, or,
// where ReadNonObject says so, reported and read anyway.
bool ReadPeerSolo(const char* pText, const char* pWhat, bool ReadNonObject, int* pId, bool* pSoloed) {
    // pWhat forms the key names: "Cluster" gives "ClusterId" and "ClusterSolo". The outputs are
    // written only on success, so the caller's values survive a bad text.
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_object(pRoot)) {
        printf(ZQT_ERROR "Solo %s is not a JSON Object\n", pWhat);
        if (pRoot == nullptr && ReadNonObject) printf(ZQT_ERROR "%s object is null.\n", pWhat);
        // A null root always ends here. Any other root that isn't an object goes on only with
        // ReadNonObject, and then has to pass the key checks below. json_decref accepts null.
        if (pRoot == nullptr || !ReadNonObject) {
            json_decref(pRoot);
            return false;
        }
    }
    char IdKey[16], SoloKey[16];
    snprintf(IdKey, sizeof IdKey, "%sId", pWhat);
    snprintf(SoloKey, sizeof SoloKey, "%sSolo", pWhat);
    const int Id = int(JsonGetInt(IdKey, pRoot));
    bool Missing = false;
    const bool Soloed = JsonGetBooleanOrError(SoloKey, pRoot, &Missing);
    // Both values are already copied out, so the tree can go before the checks and no later return
    // has to release it.
    json_decref(pRoot);
    // A negative id counts as missing, while 0 is accepted. Both faults are reported before
    // returning.
    if (Id < 0) printf(ZQT_ERROR "%s ID not found.\n", pWhat);
    if (Missing) printf(ZQT_ERROR "%s object contained no soloed object.\n", pWhat);
    if (Id < 0 || Missing) return false;
    *pId = Id;
    *pSoloed = Soloed;
    return true;
}

// Both layouts need their meter set and at least one cluster; each fault is reported.
bool HasLayout(const json_t* pMeterSet, json_t* pClusters) {
    if (pMeterSet == nullptr) {
        printf(ZQT_ERROR "Preset json string did not contain a valid Meter set.\n");
    } else if (pClusters == nullptr) {
        printf(ZQT_ERROR "Preset json string did not contain a valid cluster set.\n");
    } else if (json_array_size(pClusters) == 0) {
        printf(ZQT_ERROR "Preset cluster array is empty. \n");
    } else {
        return true;
    }
    return false;
}

// The comparison is exact and case-sensitive, so "pcm" gives DETECT_OTHER like any unknown word.
uint8_t CodeOf(const char* pText) {
    if (strcmp(pText, "PCM") == 0) return DETECT_PCM;
    if (strcmp(pText, "Dolby") == 0) return DETECT_DOLBY;
    if (strcmp(pText, "Zoomable") == 0) return DETECT_ZOOMABLE;
    if (strcmp(pText, "Replaced") == 0) return DETECT_REPLACED;
    return DETECT_OTHER;
}
}  // namespace

bool ReadPresetLayout(const char* pText, DisplaySlotConfig_t pSlots[16]) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    json_t* pClusters = JsonGetArray("Clusters", pRoot);
    json_t* pMeterSet = JsonGetObject("MeterSet", pRoot);
    const int64_t PhasePairs = JsonGetInt("PhasePairs", pRoot);
    bool Read = false;
    if (HasLayout(pMeterSet, pClusters)) {
        // Slots are cleared only once the layout has passed, so nothing of the former preset
        // remains and a refused text changes nothing.
        ClearSlots(pSlots, 16);
        // Cluster numbers start at 1, which leaves 0 to mark slots outside any cluster.
        uint8_t ClusterIndex = 1;
        for (size_t i = 0; i < json_array_size(pClusters); ++i) {
            json_t* pCluster = json_array_get(pClusters, i);
            if (pCluster == nullptr) break;
            bool Stored = false;
            ReadPresetCluster(pCluster, pMeterSet, PhasePairs, ClusterIndex, pSlots, &Stored);
            // A skipped cluster uses no number: if the second of three is bad, the others become 1
            // and 2.
            if (Stored) ++ClusterIndex;
        }
        // True even if every cluster was skipped; the slots are then all cleared and muted.
        Read = true;
    }
    json_decref(pRoot);
    return Read;
}

// Like ReadPresetLayout, but for 10 meters, with the speaker names in a plain array and no phase
// pairs. pMeterCount is written only on success.
bool ReadDolbyLayout(const char* pText, DisplaySlotConfig_t pSlots[10], uint8_t* pMeterCount) {
    constexpr int64_t HighestMeter = 10;
    json_t* pRoot = JsonConvertStringToObject(pText);
    json_t* pClusters = JsonGetArray("Clusters", pRoot);
    json_t* pSpeakers = JsonGetArray("Speaker", pRoot);
    bool Read = false;
    // The speaker array stands in for the meter set, so a missing one is reported with the same
    // text.
    if (HasLayout(pSpeakers, pClusters)) {
        ClearSlots(pSlots, int(HighestMeter));
        uint8_t ClusterIndex = 1;
        uint8_t MeterCount = 0;
        for (size_t i = 0; i < json_array_size(pClusters); ++i) {
            json_t* pCluster = json_array_get(pClusters, i);
            if (pCluster == nullptr) break;
            ClusterHeader_s H;
            if (ReadClusterHeader(pCluster, HighestMeter, &H)) continue;
            for (int64_t m = H.FirstMeter; m <= H.LastMeter; ++m) {
                DisplaySlotConfig_t& Slot = pSlots[m - 1];
                Slot.MuteFlag = H.MuteOnPresetRecall ? 1 : 0;
                Slot.MeterNumber = uint8_t(m);
                CopyBounded(Slot.ClusterName, H.pName, sizeof Slot.ClusterName - 1);
                Slot.ClusterIndex = ClusterIndex;
                // Element 0 belongs to meter 1. Beyond the end of the array json_array_get returns
                // null, which json_is_string rejects, so a short array is no error.
                json_t* pSpeaker = json_array_get(pSpeakers, size_t(m - 1));
                CopyBounded(Slot.SpeakerName,
                            json_is_string(pSpeaker) ? json_string_value(pSpeaker) : nullptr,
                            sizeof Slot.SpeakerName - 1);
                // No source is read for these meters: the channel is the meter number itself.
                Slot.SourceChannel = uint8_t(m);
            }
            // The count is the last meter itself: one more would show an empty slot.
            MeterCount = uint8_t(H.LastMeter > HighestMeter ? HighestMeter : H.LastMeter);
            ++ClusterIndex;
        }
        *pMeterCount = MeterCount;
        Read = true;
    }
    json_decref(pRoot);
    return Read;
}

// Fills one slot per named cluster, in the order of the array. After a false return the slots and
// count may be partly filled and must not be used.
bool ReadMuteClusters(const char* pText, DisplaySlotConfig_t pClusters[16], uint8_t* pCount) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_array(pRoot)) printf(ZQT_ERROR "Api Mute Cluster is not a JSON Array\n");
    if (!json_is_array(pRoot) || json_array_size(pRoot) == 0) {
        printf(ZQT_ERROR "Api Mute Cluster Array is empty.\n");
        json_decref(pRoot);
        return false;
    }
    ClearSlots(pClusters, 16);
    *pCount = 0;
    bool Bad = false;
    for (size_t i = 0; i < json_array_size(pRoot); ++i) {
        json_t* pElement = json_array_get(pRoot, i);
        if (pElement == nullptr) break;
        // The check comes before the slot is used, so 16 clusters fit and a 17th makes the whole
        // text fail.
        if (*pCount >= 16) {
            printf(ZQT_ERROR "Cluster Data sent more than what I could Handle.\n");
            json_decref(pRoot);
            return false;
        }
        // After one nameless element the rest are passed over, and the result is false.
        if (Bad) continue;
        const int64_t Mute = JsonGetInt("mute", pElement);
        const char* pName = JsonGetString("cluster_name", pElement);
        if (pName == nullptr) {
            printf(ZQT_ERROR "Cluster object contained no Name.\n");
            Bad = true;
            continue;
        }
        DisplaySlotConfig_t& Slot = pClusters[*pCount];
        CopyBounded(Slot.ClusterName, pName, sizeof Slot.ClusterName - 1);
        // A "mute" of 0 sets MuteFlag to 1 and any other number sets it to 0.
        Slot.MuteFlag = Mute == 0 ? 1 : 0;
        // These entries are known by name only, so the meter, cluster and channel numbers stay 0.
        Slot.MeterNumber = 0;
        Slot.ClusterIndex = 0;
        Slot.SourceChannel = 0;
        ++*pCount;
    }
    json_decref(pRoot);
    return !Bad;
}

// Writes one code per array element, up to 16. An array of 4 sets the first four codes and leaves
// the others as the caller had them; an empty array returns false without a report.
bool ReadDetectCodes(const char* pText, uint8_t pCodes[16]) {
    if (pText == nullptr) {
        printf(ZQT_ERROR "Dolby Detect Info object is null.\n");
        return false;
    }
    json_t* pRoot = JsonConvertStringToObject(pText);
    bool Read = false;
    if (!json_is_array(pRoot)) {
        printf(ZQT_ERROR "Dolby Detect Info is not a JSON Array\n");
    } else if (json_array_size(pRoot) > 0) {
        for (size_t i = 0; i < 16 && i < json_array_size(pRoot); ++i) {
            json_t* pElement = json_array_get(pRoot, i);
            if (!json_is_string(pElement)) {
                printf(ZQT_ERROR "Dolby Detect contained no Value.\n");
                // An element that isn't text still takes its place, so the codes after it keep
                // their positions.
                pCodes[i] = DETECT_OTHER;
            } else {
                pCodes[i] = CodeOf(json_string_value(pElement));
            }
        }
        Read = true;
    }
    json_decref(pRoot);
    return Read;
}

// The two solo readers differ in one flag: a cluster text whose root isn't an object is dropped, a
// channel text is reported and still read.
bool ReadPeerClusterSolo(const char* pText, int* pClusterId, bool* pSoloed) {
    return ReadPeerSolo(pText, "Cluster", false, pClusterId, pSoloed);
}

bool ReadPeerChannelSolo(const char* pText, int* pChannelId, bool* pSoloed) {
    return ReadPeerSolo(pText, "Channel", true, pChannelId, pSoloed);
}

}  // namespace LayoutText
