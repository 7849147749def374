/*
 * Declares the loudness parser, which keeps the last cluster id and configuration between calls.
 */
#pragma once
// Loudness cluster, loudness configuration and the other board's loudness
// actions.

#include <QObject>
#include <cstdint>

#include "FpSharedRecords.h"

class cJsonParseLoudnessInfo : public QObject {
    Q_OBJECT
public:
    explicit cJsonParseLoudnessInfo(QObject* pParent = nullptr);
    void ParseLoudnessClusterInfo(const char* pText);
    void ParseLoudnessClusterId(const char* pText);
    void ParseLoudnessEvent(const char* pText);
    void ParseLoudnessConfig(const char* pText);

signals:
    void sigSetLoudnessClusterBar(int ClusterId);
    void sigSetLoudnessCluster(int ClusterId);
    void sigSetNextLoudness(bool Next);
    void sigLoudnessConfig(LoudnessConfig_t* pConfig);

private:
    bool ReadClusterId(const char* pText, const char* pNullLine);

    // Written by both cluster methods, so it holds the id from whichever read last stored one.
    int32_t LastClusterId = 0;
    // Has no initial value here; the constructor zeroes it.
    LoudnessConfig_t Config;
};
