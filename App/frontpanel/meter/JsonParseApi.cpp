/*
 * Turns solo and mute command texts into signals; a text its reader rejects emits nothing.
 */
#include "JsonParseApi.h"

#include <cstring>
#include <string>

#include "LayoutText.h"
#include "RelayText.h"

cJsonParseApi::cJsonParseApi(QObject* pParent) : QObject(pParent) { memset(Clusters, 0, sizeof Clusters); }

void cJsonParseApi::ParseSoloChannel(const char* pText) {
    int Channel = 0;
    if (RelayText::ReadApiSoloChannel(pText, &Channel)) emit sigSetSoloChannel(Channel);
}

void cJsonParseApi::ParseSoloCluster(const char* pText) {
    std::string Name;
    // The pointer belongs to the local Name and dies with this call, so a receiver must copy the
    // text to keep it.
    if (RelayText::ReadApiSoloCluster(pText, &Name)) emit sigSetSoloCluster(Name.c_str());
}

void cJsonParseApi::ParseMuteClusters(const char* pText) {
    if (LayoutText::ReadMuteClusters(pText, Clusters, &NumClusters))
        emit sigSetMuteClusters(NumClusters, Clusters);
}
