#include "JsonParseApi.h"

#include <jansson.h>

#include <cstdio>
#include <cstring>

#include "FpJsonUtils.h"
#include "ZmqQtListenerBase.h"

cJsonParseApi::cJsonParseApi(QObject* pParent) : QObject(pParent)
{
    memset(Clusters, 0, sizeof Clusters);
}

void cJsonParseApi::ParseSoloChannel(const char* pText)
{
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr) {
        printf(ZQT_ERROR "Api Info is not a JSON Object\n");
        printf(ZQT_ERROR "Api Info object is null.\n");
        return;
    }
    if (!json_is_object(pRoot)) printf(ZQT_ERROR "Api Info is not a JSON Object\n");
    const int Channel = int(JsonGetInt("channel_number", pRoot));
    if (Channel < 0) {
        printf(ZQT_ERROR "Channel Number not found.\n");
    } else {
        emit sigSetSoloChannel(Channel);
    }
    json_decref(pRoot);
}

void cJsonParseApi::ParseSoloCluster(const char* pText)
{
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr) {
        printf(ZQT_ERROR "Api Info is not a JSON Object\n");
        printf(ZQT_ERROR "Api Info object is null.\n");
        return;
    }
    if (!json_is_object(pRoot)) printf(ZQT_ERROR "Api Info is not a JSON Object\n");
    const char* pName = JsonGetString("cluster_name", pRoot);
    // Without a name there is nothing to solo.
    if (pName == nullptr) {
        printf(ZQT_ERROR "No Cluster Name.\n");
    } else {
        emit sigSetSoloCluster(pName);
    }
    json_decref(pRoot);
}

void cJsonParseApi::ParseMuteClusters(const char* pText)
{
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_array(pRoot)) printf(ZQT_ERROR "Api Mute Cluster is not a JSON Array\n");
    if (!json_is_array(pRoot) || json_array_size(pRoot) == 0) {
        printf(ZQT_ERROR "Api Mute Cluster Array is empty.\n");
        json_decref(pRoot);
        return;
    }
    memset(Clusters, 0, sizeof Clusters);
    for (auto& Slot : Clusters) Slot.MuteFlag = 1;
    NumClusters = 0;
    bool Bad = false;
    for (size_t i = 0; i < json_array_size(pRoot); ++i) {
        json_t* pElement = json_array_get(pRoot, i);
        if (pElement == nullptr) break;
        if (NumClusters >= 16) {
            printf(ZQT_ERROR "Cluster Data sent more than what I could Handle.\n");
            json_decref(pRoot);
            return;
        }
        if (Bad) continue;
        const int64_t Mute = JsonGetInt("mute", pElement);
        const char* pName = JsonGetString("cluster_name", pElement);
        if (pName == nullptr) {
            printf(ZQT_ERROR "Cluster object contained no Name.\n");
            Bad = true;
            continue;
        }
        DisplaySlotConfig_t& Slot = Clusters[NumClusters];
        CopyBounded(Slot.ClusterName, pName, sizeof Slot.ClusterName - 1);
        Slot.MuteFlag = Mute == 0 ? 1 : 0;
        Slot.MeterNumber = 0;
        Slot.ClusterIndex = 0;
        Slot.SourceChannel = 0;
        ++NumClusters;
    }
    json_decref(pRoot);
    if (!Bad) emit sigSetMuteClusters(NumClusters, Clusters);
}
