#pragma once
// One scale line across the meters, labelled at both ends.

#include <QBrush>
#include <QString>

#include "meterDraw.h"

class QPainter;

class MeterLevelLineAndLabel : public meterDraw {
public:
    QBrush Brush;
    QString Label;
    QColor LineColor;
    float Level = 0.0f;  // dB

    void Draw(QPainter* pPainter) const;
};
