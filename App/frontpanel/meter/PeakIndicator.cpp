#include "PeakIndicator.h"

#include <QPainter>

#include "MeterGeometry.h"
#include "MeterScale.h"

void PeakIndicator::Draw(QPainter* pPainter) const
{
    if (PeakLevel >= 0.0f) return;
    const int Range = MeterRangeOf(PeakLevel);
    if (Range < 0) return;  // at or below the bottom of the scale
    const int Top = MeterLevelToY(PeakLevel, y, height);
    pPainter->fillRect(x + MeterGeom::BarInset, Top, width - MeterGeom::BarInset, height / 40,
                       arrStRangeColorDef[Range].Color);
}
