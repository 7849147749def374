#pragma once
// The meter layout of a recalled preset ("Clusters", "MeterSet", "PhasePairs").

#include <QObject>
#include <cstdint>

#include "MeterTypes.h"

typedef struct json_t json_t;

class cJsonParseWebCluster : public QObject {
    Q_OBJECT
public:
    explicit cJsonParseWebCluster(QObject* pParent = nullptr);
    void Parse(const char* pText);

signals:
    void sigNewChanConfig(uint8_t NumChans, DisplaySlotConfig_t* pChanConfigs);

private:
    void ParseCluster(json_t* pCluster, json_t* pMeterSet, int64_t PhasePairs);

    DisplaySlotConfig_t Slots[16];
    uint8_t ClusterCounter = 1;
};
