#include "JsonParsePeerClusterSolo.h"

#include <jansson.h>

#include <cstdio>

#include "FpJsonUtils.h"
#include "ZmqQtListenerBase.h"

cJsonParsePeerClusterSolo::cJsonParsePeerClusterSolo(QObject* pParent) : QObject(pParent) {}

void cJsonParsePeerClusterSolo::Parse(const char* pText)
{
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_object(pRoot)) {
        printf(ZQT_ERROR "Solo Cluster is not a JSON Object\n");
        json_decref(pRoot);
        return;
    }
    const int ClusterId = int(JsonGetInt("ClusterId", pRoot));
    bool Missing = false;
    const bool Soloed = JsonGetBooleanOrError("ClusterSolo", pRoot, &Missing);
    json_decref(pRoot);
    if (ClusterId < 0) {
        printf(ZQT_ERROR "Cluster ID not found.\n");
        if (Missing) printf(ZQT_ERROR "Cluster object contained no soloed object.\n");
        return;
    }
    if (Missing) {
        printf(ZQT_ERROR "Cluster object contained no soloed object.\n");
        return;
    }
    emit sigUpdateClusterSolo(ClusterId, Soloed);
}
