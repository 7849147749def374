/*
 * Parses loudness texts and emits one signal for each accepted text. The two cluster methods share
 * a reader and LastClusterId, and differ in the signal and the line passed for a null object.
 */
#include "JsonParseLoudnessInfo.h"

#include <cstring>

#include "RelayText.h"

cJsonParseLoudnessInfo::cJsonParseLoudnessInfo(QObject* pParent) : QObject(pParent) {
    memset(&Config, 0, sizeof Config);
}

void cJsonParseLoudnessInfo::ParseLoudnessClusterInfo(const char* pText) {
    if (RelayText::ReadLoudnessClusterId(pText, "Loudness Info object is null.", &LastClusterId)) {
        emit sigSetLoudnessClusterBar(LastClusterId);
    }
}

void cJsonParseLoudnessInfo::ParseLoudnessClusterId(const char* pText) {
    if (RelayText::ReadLoudnessClusterId(pText, "Page Info object is null.", &LastClusterId)) {
        emit sigSetLoudnessCluster(LastClusterId);
    }
}

void cJsonParseLoudnessInfo::ParseLoudnessEvent(const char* pText) {
    bool Next = false;
    if (RelayText::ReadLoudnessNext(pText, &Next)) emit sigSetNextLoudness(Next);
}

void cJsonParseLoudnessInfo::ParseLoudnessConfig(const char* pText) {
    // The signal passes the address of the member Config, so the next configuration text reuses
    // the same storage.
    if (RelayText::ReadLoudnessConfig(pText, &Config)) emit sigLoudnessConfig(&Config);
}
