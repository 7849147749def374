/*
 * Places a thin block at the peak's height and fills it in the colour of its range; Draw stops at
 * an empty footprint because MeterRangeOf can return a negative number, which cannot index the
 * colour table.
 */
#include "PeakIndicator.h"

#include <QPainter>

#include "MeterGeometry.h"
#include "MeterScale.h"

QRect PeakIndicator::Footprint() const {
    if (PeakLevel >= 0.0f) return QRect();
    if (MeterRangeOf(PeakLevel) < 0) return QRect();  // at or below the bottom of the scale
    const int Top = MeterLevelToY(PeakLevel, y, height);
    // Integer division: a height of 200 gives a mark of 5 pixels, below 40 gives none.
    return QRect(x + MeterGeom::BarInset, Top, width - MeterGeom::BarInset, height / 40);
}

void PeakIndicator::Draw(QPainter* pPainter) const {
    const QRect R = Footprint();
    if (R.isEmpty()) return;
    pPainter->fillRect(R, FillColor());
}

const QColor& PeakIndicator::FillColor() const { return arrStRangeColorDef[MeterRangeOf(PeakLevel)].Color; }
