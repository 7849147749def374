#include "JsonParseDolbyCluster.h"

#include <jansson.h>

#include <cstdio>
#include <cstring>

#include "ClusterHeader.h"
#include "FpJsonUtils.h"
#include "ZmqQtListenerBase.h"

namespace {
constexpr int64_t HighestMeter = 10;
}

cJsonParseDolbyCluster::cJsonParseDolbyCluster(QObject* pParent) : QObject(pParent)
{
    memset(Slots, 0, sizeof Slots);
}

void cJsonParseDolbyCluster::Parse(const char* pText)
{
    json_t* pRoot = JsonConvertStringToObject(pText);
    json_t* pClusters = JsonGetArray("Clusters", pRoot);
    json_t* pSpeakers = JsonGetArray("Speaker", pRoot);
    if (pSpeakers == nullptr) {
        printf(ZQT_ERROR "Preset json string did not contain a valid Meter set.\n");
    } else if (pClusters == nullptr) {
        printf(ZQT_ERROR "Preset json string did not contain a valid cluster set.\n");
    } else if (json_array_size(pClusters) == 0) {
        printf(ZQT_ERROR "Preset cluster array is empty. \n");
    } else {
        memset(Slots, 0, sizeof Slots);
        for (auto& Slot : Slots) Slot.MuteFlag = 1;
        ClusterCounter = 1;
        MeterCount = 0;
        for (size_t i = 0; i < json_array_size(pClusters); ++i) {
            json_t* pCluster = json_array_get(pClusters, i);
            if (pCluster == nullptr) break;
            ClusterHeader_s H;
            if (ReadClusterHeader(pCluster, HighestMeter, &H)) continue;
            const int64_t First = H.FirstMeter;
            const int64_t Last = H.LastMeter;
            const bool Mute = H.MuteOnPresetRecall;
            const char* pName = H.pName;
            for (int64_t m = First; m <= Last; ++m) {
                DisplaySlotConfig_t& Slot = Slots[m - 1];
                Slot.MuteFlag = Mute ? 1 : 0;
                Slot.MeterNumber = uint8_t(m);
                CopyBounded(Slot.ClusterName, pName, sizeof Slot.ClusterName - 1);
                Slot.ClusterIndex = ClusterCounter;
                json_t* pSpeaker = json_array_get(pSpeakers, size_t(m - 1));
                CopyBounded(Slot.SpeakerName, json_is_string(pSpeaker) ? json_string_value(pSpeaker) : nullptr,
                            sizeof Slot.SpeakerName - 1);
                Slot.SourceChannel = uint8_t(m);
            }
            MeterCount = uint8_t(Last + 1 > HighestMeter ? HighestMeter : Last + 1);
            ++ClusterCounter;
        }
        emit sigNewDolbyCluster(MeterCount, Slots);
    }
    json_decref(pRoot);
}
