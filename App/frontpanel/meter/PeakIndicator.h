#pragma once
// Peak marker: a short block in the colour of the range holding the peak.

#include <QRect>

#include "meterDraw.h"

class QPainter;

class PeakIndicator : public meterDraw {
public:
    float PeakLevel = -100.0f;  // dB
    void Draw(QPainter* pPainter) const;
    // What Draw fills; empty when it draws nothing.
    QRect Footprint() const;
    // The colour of Footprint's fill; only when it is not empty.
    const QColor& FillColor() const;
};
