#pragma once
// The web/API server's solo and mute commands, relayed by the main board.

#include <QObject>
#include <cstdint>

#include "MeterTypes.h"

class cJsonParseApi : public QObject {
    Q_OBJECT
public:
    explicit cJsonParseApi(QObject* pParent = nullptr);
    void ParseSoloChannel(const char* pText);
    void ParseSoloCluster(const char* pText);
    void ParseMuteClusters(const char* pText);

signals:
    void sigSetSoloChannel(int ChannelNumber);
    void sigSetSoloCluster(const char* pClusterName);
    void sigSetMuteClusters(uint8_t Count, DisplaySlotConfig_t* pClusters);

private:
    DisplaySlotConfig_t Clusters[16];
    uint8_t NumClusters = 0;
};
