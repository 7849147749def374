/*
 * Declares the encoder listener, which unpacks a message in sltNewMessage and parses its text in
 * ParseRotaryEncodeData.
 */
#pragma once
// Subscriber of the hardware manager's "EncoderState" messages.

#include <Contracts/Wire.h>

#include "MeterTypes.h"
#include "ZmqQtListenerBase.h"

class cJsonParseRotaryEncoder : public cZmqQtListenerBase {
    Q_OBJECT
public:
    explicit cJsonParseRotaryEncoder(QObject* pParent = nullptr);
    ~cJsonParseRotaryEncoder() override;

    void SetupAndRun(const char* pHost, const char* pPort = Wire::Ports::EncoderState.pText);
    void ParseRotaryEncodeData(const char* pText);

signals:
    // Points at the member Event, which the next parse reuses; copy it to keep it.
    void sigRotaryEncoderEvent(RotaryEncEvent_t* pEvent);

public slots:
    void sltNewMessage(zmsg_t* pMessage);

private:
    RotaryEncEvent_t Event;
};
