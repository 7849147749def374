#include "MeterLevelLineAndLabel.h"

#include <QFont>
#include <QPainter>

#include "MeterScale.h"

void MeterLevelLineAndLabel::Draw(QPainter* pPainter) const
{
    const int Pos = MeterLevelToY(Level, y, height);
    pPainter->setPen(LineColor);
    pPainter->drawLine(x + 25, Pos, x + width - 25, Pos);
    pPainter->setFont(QFont("Helvetica", 9));
    pPainter->drawText(QRect(x, Pos - 8, 120, 12), Qt::AlignLeft, Label);
    pPainter->drawText(QRect(x + width - 23, Pos - 8, 120, 12), Qt::AlignLeft, Label);
}
