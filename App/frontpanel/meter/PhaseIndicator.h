#pragma once
// Phase strip under a channel pair: olive while in phase, red when not.

#include <QRect>

#include "meterDraw.h"

class QPainter;

class PhaseIndicator : public meterDraw {
public:
    PhaseIndicator();
    bool InPhase = true;
    bool PhaseEnabled = false;
    int ExtraWidth = 0;
    QColor InPhaseColor;
    QColor OutOfPhaseColor;

    void Draw(QPainter* pPainter) const;
    // What Draw fills; empty when it draws nothing.
    QRect Footprint() const;
    const QColor& FillColor() const { return InPhase ? InPhaseColor : OutOfPhaseColor; }
};
