/*
 * Fills a strip 8 pixels high, set off from the meter's y by PhaseStripDy and inset like the bar;
 * with PhaseEnabled off the footprint is empty and Draw does nothing.
 */
#include "PhaseIndicator.h"

#include <QPainter>

#include "MeterGeometry.h"
#include "SysColor.h"

PhaseIndicator::PhaseIndicator()
    : InPhaseColor(cSysColor::GetColor("DarkOliveGreen")), OutOfPhaseColor(cSysColor::GetColor("Red")) {}

QRect PhaseIndicator::Footprint() const {
    if (!PhaseEnabled) return QRect();
    const int Inset = MeterGeom::BarInset;
    return QRect(x + Inset, y + MeterGeom::PhaseStripDy, width - Inset + ExtraWidth, 8);
}

void PhaseIndicator::Draw(QPainter* pPainter) const {
    const QRect R = Footprint();
    if (R.isEmpty()) return;
    pPainter->fillRect(R, FillColor());
}
