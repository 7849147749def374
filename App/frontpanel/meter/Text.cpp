#include "Text.h"

#include <QPainter>
#include <QPoint>
#include <QRect>

#include "MeterGeometry.h"

void Text::Draw(QPainter* pPainter, int X, int Y, int Width, int Height, const QString& Family,
                int PointSize) {
    SetGeometry(X, Y, Width, Height);
    Font = QFont(Family, PointSize, -1, false);
    pPainter->setFont(Font);
    pPainter->setPen(TextColor);
    pPainter->drawText(QRect(X, Y, Width, Height), Qt::AlignLeft, Str);
}

void Text::DrawVertical(QPainter* pPainter, int X, int Y, int Width, int Height) {
    SetGeometry(X, Y, Width, Width > Height ? Width : Height);
    const int CellBottom = int(1.2 * Width);
    int yi = Y;
    for (const QChar Ch : Str) {
        // The cell's lower corner is fixed, so its rectangle may run upward;
        // Qt centres the character in it all the same.
        pPainter->drawText(QRect(QPoint(X, yi), QPoint(X + Width, CellBottom)), Qt::AlignCenter, QString(Ch));
        yi += int(1.2 * Width) + Height / 15 - MeterGeom::ClusterNameStepTrim;
    }
}
