#include "JsonParseLoudnessInfo.h"

#include <jansson.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "FpJsonUtils.h"
#include "MeterTypes.h"
#include "ZmqQtListenerBase.h"

cJsonParseLoudnessInfo::cJsonParseLoudnessInfo(QObject* pParent) : QObject(pParent)
{
    memset(&Config, 0, sizeof Config);
}

bool cJsonParseLoudnessInfo::ReadClusterId(const char* pText, const char* pNullLine)
{
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr) {
        printf(ZQT_ERROR "Loudness Info is not a JSON Object\n");
        printf(ZQT_ERROR "%s\n", pNullLine);
        return true;
    }
    if (!json_is_object(pRoot)) printf(ZQT_ERROR "Loudness Info is not a JSON Object\n");
    LastClusterId = int32_t(JsonGetInt("ClusterId", pRoot));
    json_decref(pRoot);
    return false;
}

void cJsonParseLoudnessInfo::ParseLoudnessClusterInfo(const char* pText)
{
    if (!ReadClusterId(pText, "Loudness Info object is null.")) emit sigSetLoudnessClusterBar(LastClusterId);
}

void cJsonParseLoudnessInfo::ParseLoudnessClusterId(const char* pText)
{
    if (!ReadClusterId(pText, "Page Info object is null.")) emit sigSetLoudnessCluster(LastClusterId);
}

void cJsonParseLoudnessInfo::ParseLoudnessEvent(const char* pText)
{
    json_t* pRoot = JsonConvertStringToObject(pText);
    bool Missing = false;
    const bool Next = JsonGetBooleanOrError("Next", pRoot, &Missing);
    json_decref(pRoot);
    if (Missing) {
        printf(ZQT_ERROR "Loudness object contained no object.\n");
        return;
    }
    emit sigSetNextLoudness(Next);
}

void cJsonParseLoudnessInfo::ParseLoudnessConfig(const char* pText)
{
    if (pText == nullptr) {
        printf(ZQT_ERROR "Loudness Configuration Info object is null.\n");
        return;
    }
    json_t* pRoot = JsonConvertStringToObject(pText);
    Config.ClusterId = int32_t(JsonGetInt("ClusterId", pRoot));
    Config.AlarmTolerance = int32_t(JsonGetInt("AlarmTolerance", pRoot));
    Config.LraWindow = int32_t(JsonGetInt("LraWindow", pRoot));
    Config.ReferenceLevel = int32_t(JsonGetInt("ReferenceLevel", pRoot));
    Config.LoudnessWindowTime = int32_t(JsonGetInt("LoudnessWindowTime", pRoot));
    static const struct {
        const char* pKey;
        size_t Offset;
        const char* pMissing;
    } Texts[] = {
        {"LoudnessStandard", offsetof(LoudnessConfig_t, LoudnessStandard), "Loudness Standard Not found."},
        {"Alarm", offsetof(LoudnessConfig_t, Alarm), "Loudness Alarm Not found."},
        {"Mode", offsetof(LoudnessConfig_t, Mode), "Loudness Mode Not found."},
        {"LoudnessWindow", offsetof(LoudnessConfig_t, LoudnessWindow), "Loudness Window Not found."},
    };
    for (const auto& T : Texts) {
        const char* pValue = JsonGetString(T.pKey, pRoot);
        if (pValue == nullptr) {
            printf(ZQT_ERROR "%s\n", T.pMissing);
        } else {
            CopyBounded(reinterpret_cast<char*>(&Config) + T.Offset, pValue, 23);
        }
    }
    const bool FromPanel = JsonGetBoolean("OriginFromFP", pRoot);
    json_decref(pRoot);
    if (!FromPanel) emit sigLoudnessConfig(&Config);
}
