#include "JsonParseDolbyMetaData.h"

#include <jansson.h>

#include <cstdio>
#include <cstring>

#include "FpJsonUtils.h"

cJsonParseDolbyMetaData::cJsonParseDolbyMetaData(QObject* pParent) : cZmqQtListenerBase(pParent) {}

void cJsonParseDolbyMetaData::Parse(const char* pText)
{
    MetaData.clear();
    if (pText == nullptr) {
        printf(ZQT_ERROR "Dolby Meta Data Info object is null.\n");
        return;
    }
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_object(pRoot)) {
        printf(ZQT_ERROR "Dolby Meta Info is not a JSON Object\n");
        json_decref(pRoot);
        return;
    }
    if (json_object_size(pRoot) > 0) {
        const char* pKey;
        json_t* pValue;
        json_object_foreach(pRoot, pKey, pValue) {
            if (!json_is_string(pValue)) continue;
            const char* pText2 = json_string_value(pValue);
            if (strcmp(pText2, "Not Available") == 0) continue;
            MetaData.insert(QString::fromUtf8(pKey), QString::fromUtf8(pText2));
        }
        emit sigNewDolbyMetaData(&MetaData);
    }
    json_decref(pRoot);
}

void cJsonParseDolbyMetaData::ParseDolbyCrcError(const char* pText)
{
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr) {
        printf(ZQT_ERROR "Crc Error Count Info is not a JSON Object\n");
        printf(ZQT_ERROR "Crc Error Count object is null.\n");
        return;
    }
    if (!json_is_object(pRoot)) printf(ZQT_ERROR "Crc Error Count Info is not a JSON Object\n");
    const int Count = int(JsonGetInt("Count", pRoot));
    if (Count < 0) {
        printf(ZQT_ERROR "Crc Error Count not found.\n");
    } else {
        emit sigDolbyCrcErrInfo(Count);
    }
    json_decref(pRoot);
}
