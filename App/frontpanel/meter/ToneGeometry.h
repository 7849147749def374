#pragma once
// Places of the tone pages' controls, given on the 480x272 panel and scaled
// to the 320x240 one.

#include <QPoint>
#include <QRect>

#include "MeterGeometry.h"

inline QRect ToneRect(int X1, int Y1, int X2, int Y2) {
    const int W = MeterGeom::ScreenWidth;
    const int H = MeterGeom::ScreenHeight;
    return QRect(QPoint(X1 * W / 480, Y1 * H / 272), QPoint(X2 * W / 480, Y2 * H / 272));
}
