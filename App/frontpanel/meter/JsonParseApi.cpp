#include "JsonParseApi.h"

#include <jansson.h>

#include <cstdio>
#include <cstring>

#include "FpJsonUtils.h"
#include "LayoutText.h"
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
    if (LayoutText::ReadMuteClusters(pText, Clusters, &NumClusters)) emit sigSetMuteClusters(NumClusters, Clusters);
}
