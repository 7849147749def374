#include "JsonParsePeerChannelSolo.h"

#include <jansson.h>

#include <cstdio>

#include "FpJsonUtils.h"
#include "ZmqQtListenerBase.h"

cJsonParsePeerChannelSolo::cJsonParsePeerChannelSolo(QObject* pParent) : QObject(pParent) {}

void cJsonParsePeerChannelSolo::Parse(const char* pText)
{
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr) {
        printf(ZQT_ERROR "Solo Channel is not a JSON Object\n");
        printf(ZQT_ERROR "Channel object is null.\n");
        return;
    }
    if (!json_is_object(pRoot)) printf(ZQT_ERROR "Solo Channel is not a JSON Object\n");
    const int ChannelId = int(JsonGetInt("ChannelId", pRoot));
    bool Missing = false;
    const bool Soloed = JsonGetBooleanOrError("ChannelSolo", pRoot, &Missing);
    json_decref(pRoot);
    if (ChannelId < 0) {
        printf(ZQT_ERROR "Channel ID not found.\n");
        if (Missing) printf(ZQT_ERROR "Channel object contained no soloed object.\n");
        return;
    }
    if (Missing) {
        printf(ZQT_ERROR "Channel object contained no soloed object.\n");
        return;
    }
    emit sigUpdateChannelSolo(ChannelId, Soloed);
}
