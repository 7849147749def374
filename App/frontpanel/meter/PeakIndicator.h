#pragma once
// Peak marker: a short block in the colour of the range holding the peak.

#include "meterDraw.h"

class QPainter;

class PeakIndicator : public meterDraw {
public:
    float PeakLevel = -100.0f;  // dB
    void Draw(QPainter* pPainter) const;
};
