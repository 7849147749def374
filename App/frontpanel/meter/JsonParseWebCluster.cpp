#include "JsonParseWebCluster.h"

#include <jansson.h>

#include <cstdio>
#include <cstring>

#include "ClusterHeader.h"
#include "FpJsonUtils.h"
#include "ZmqQtListenerBase.h"

namespace {
constexpr int64_t HighestMeter = 16;
}

cJsonParseWebCluster::cJsonParseWebCluster(QObject* pParent) : QObject(pParent)
{
    memset(Slots, 0, sizeof Slots);
}

void cJsonParseWebCluster::Parse(const char* pText)
{
    json_t* pRoot = JsonConvertStringToObject(pText);
    json_t* pClusters = JsonGetArray("Clusters", pRoot);
    json_t* pMeterSet = JsonGetObject("MeterSet", pRoot);
    const int64_t PhasePairs = JsonGetInt("PhasePairs", pRoot);
    if (pMeterSet == nullptr) {
        printf(ZQT_ERROR "Preset json string did not contain a valid Meter set.\n");
    } else if (pClusters == nullptr) {
        printf(ZQT_ERROR "Preset json string did not contain a valid cluster set.\n");
    } else if (json_array_size(pClusters) == 0) {
        printf(ZQT_ERROR "Preset cluster array is empty. \n");
    } else {
        memset(Slots, 0, sizeof Slots);
        for (auto& Slot : Slots) Slot.MuteFlag = 1;
        ClusterCounter = 1;
        for (size_t i = 0; i < json_array_size(pClusters); ++i) {
            json_t* pCluster = json_array_get(pClusters, i);
            if (pCluster == nullptr) break;
            ParseCluster(pCluster, pMeterSet, PhasePairs);
        }
        emit sigNewChanConfig(16, Slots);
    }
    json_decref(pRoot);
}

void cJsonParseWebCluster::ParseCluster(json_t* pCluster, json_t* pMeterSet, int64_t PhasePairs)
{
    if (pCluster == nullptr) {
        printf(ZQT_ERROR "Cluster object is null.\n");
        return;
    }
    ClusterHeader_s H;
    if (ReadClusterHeader(pCluster, HighestMeter, &H)) return;
    const int64_t First = H.FirstMeter;
    const int64_t Count = H.NumberOfMeters;
    const int64_t Last = H.LastMeter;
    const bool Mute = H.MuteOnPresetRecall;
    const char* pName = H.pName;

    const bool PairedCluster = (First % 2 == 1) && (Count % 2 == 0);
    uint8_t Channel = 0;
    char Speaker[24] = {};
    for (int64_t m = First; m <= Last; ++m) {
        DisplaySlotConfig_t& Slot = Slots[m - 1];
        Slot.MuteFlag = Mute ? 1 : 0;
        Slot.MeterNumber = uint8_t(m);
        CopyBounded(Slot.ClusterName, pName, sizeof Slot.ClusterName - 1);
        Slot.ClusterIndex = ClusterCounter;
        Slot.PhaseFlag = (PairedCluster && ((PhasePairs >> ((m - 1) >> 1)) & 1)) ? 1 : 0;
        char Key[4];
        snprintf(Key, sizeof Key, "%d", int(m));
        json_t* pMeter = JsonGetObject(Key, pMeterSet);
        if (pMeter != nullptr) {
            json_t* pSource = JsonGetObject("Source", pMeter);
            if (pSource == nullptr) {
                printf(ZQT_ERROR "Unable to parse meter source.\n");
                Channel = 1;
            } else {
                Channel = uint8_t(JsonGetInt("Channel", pSource));
            }
            CopyBounded(Speaker, JsonGetString("Speaker", pMeter), sizeof Speaker - 1);
        }
        Slot.SourceChannel = Channel;
        memcpy(Slot.SpeakerName, Speaker, sizeof Slot.SpeakerName);
    }
    ++ClusterCounter;
}
