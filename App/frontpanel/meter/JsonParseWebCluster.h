#pragma once
// The meter layout of a recalled preset ("Clusters", "MeterSet", "PhasePairs").

#include <QObject>
#include <cstdint>

#include "MeterTypes.h"

class cJsonParseWebCluster : public QObject {
    Q_OBJECT
public:
    explicit cJsonParseWebCluster(QObject* pParent = nullptr);
    void Parse(const char* pText);

signals:
    void sigNewChanConfig(uint8_t NumChans, DisplaySlotConfig_t* pChanConfigs);

private:
    DisplaySlotConfig_t Slots[16];
};
