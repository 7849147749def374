#pragma once
// One scale line across the meters, labelled at both ends.

#include <QBrush>
#include <QRect>
#include <QString>

#include "meterDraw.h"

class QPainter;

class MeterLevelLineAndLabel : public meterDraw {
public:
    QBrush Brush;
    QString Label;
    QColor LineColor;
    float Level = 0.0f;  // dB

    void Draw(QPainter* pPainter, bool WithLine = true, bool WithLabels = true) const;
    // The rectangles the two labels are laid out in.
    QRect LabelRect(int Which) const;
};
