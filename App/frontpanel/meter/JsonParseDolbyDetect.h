/*
 * Declares a parser that keeps the detection codes, for reading through Codes or the signal.
 */
#pragma once
// Dolby detection per mixer input ("DolbyDetected").

#include <cstdint>

#include "ZmqQtListenerBase.h"

class cJsonParseDolbyDetect : public cZmqQtListenerBase {
    Q_OBJECT
public:
    explicit cJsonParseDolbyDetect(QObject* pParent = nullptr);
    void Parse(const char* pText);
    const uint8_t* Codes() const { return DetectCodes; }

signals:
    // pCodes is the member array itself, not a copy.
    void sigNewDolbyDetectData(uint8_t* pCodes);

private:
    uint8_t DetectCodes[16] = {};
};
