/*
 * Draws one scale line at the height MeterLevelToY gives for its level, with the same label at
 * both ends.
 */
#include "MeterLevelLineAndLabel.h"

#include <QFont>
#include <QPainter>

#include "MeterScale.h"

QRect MeterLevelLineAndLabel::LabelRect(int Which) const {
    const int Pos = MeterLevelToY(Level, y, height);
    // Which 0 is the left label, any other value the right; both start 8 pixels above the line.
    return QRect(Which == 0 ? x : x + width - 23, Pos - 8, 120, 12);
}

void MeterLevelLineAndLabel::Draw(QPainter* pPainter, bool WithLine, bool WithLabels) const {
    const int Pos = MeterLevelToY(Level, y, height);
    pPainter->setPen(LineColor);
    if (WithLine) pPainter->drawLine(x + 25, Pos, x + width - 25, Pos);
    if (!WithLabels) return;
    pPainter->setFont(QFont("Helvetica", 9));
    pPainter->drawText(LabelRect(0), Qt::AlignLeft, Label);
    pPainter->drawText(LabelRect(1), Qt::AlignLeft, Label);
}
