#pragma once

#include <QFont>
#include <QString>

#include "meterDraw.h"

class QPainter;

class Text : public meterDraw {
public:
    QColor TextColor;
    QFont Font;
    QString Str;

    // Left-aligned text in the rectangle, in the given family and point size.
    void Draw(QPainter* pPainter, int X, int Y, int Width, int Height, const QString& Family, int PointSize);
    // One character per cell, top to bottom, in the painter's current font and pen.
    void DrawVertical(QPainter* pPainter, int X, int Y, int Width, int Height);
};
