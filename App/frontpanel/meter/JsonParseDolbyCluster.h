/*
 * Declares the parser that owns the slot table and signals each accepted layout.
 */
#pragma once
// The decoder's cluster layout ("DolbyZoomCluster"), up to 10 meters.

#include <QObject>
#include <cstdint>

#include "MeterTypes.h"

typedef struct json_t json_t;

class cJsonParseDolbyCluster : public QObject {
    Q_OBJECT
public:
    explicit cJsonParseDolbyCluster(QObject* pParent = nullptr);
    void Parse(const char* pText);

signals:
    // pChanConfigs points at the member Slots, which the next Parse may overwrite.
    void sigNewDolbyCluster(uint8_t NumMeters, DisplaySlotConfig_t* pChanConfigs);

private:
    DisplaySlotConfig_t Slots[10];
    uint8_t MeterCount = 0;
};
