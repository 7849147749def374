#pragma once
// Geometry and colours shared by the meter drawing pieces. For bars, y is the
// bottom edge and the bar grows upward.

#include <QColor>

class meterDraw {
public:
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    QColor Color1;
    QColor Color2;

    void SetGeometry(int X, int Y, int Width, int Height) {
        x = X;
        y = Y;
        width = Width;
        height = Height;
    }
};
