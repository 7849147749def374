/*
 * Declares a listener that keeps one meter record and offers it both by signal and by Data().
 */
#pragma once
// Subscriber of the hardware manager's binary "MeterData" stream.

#include <Contracts/Wire.h>

#include "MeterTypes.h"
#include "ZmqQtListenerBase.h"

class cJsonParseMeterData : public cZmqQtListenerBase {
    Q_OBJECT
public:
    explicit cJsonParseMeterData(QObject* pParent = nullptr);
    ~cJsonParseMeterData() override;

    void SetupAndRun(const char* pHost, const char* pPort = Wire::Ports::Meter.pText);
    // The reference stays valid as long as this object lives, and its contents change with later
    // messages.
    const MeterData_s& Data() const { return MeterData; }

signals:
    void sigNewMeterData(MeterData_s* pData);

public slots:
    void sltNewMessage(zmsg_t* pMessage);

private:
    MeterData_s MeterData;
};
