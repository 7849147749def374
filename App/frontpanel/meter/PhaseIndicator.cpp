#include "PhaseIndicator.h"

#include <QPainter>

#include "MeterGeometry.h"
#include "SysColor.h"

PhaseIndicator::PhaseIndicator()
    : InPhaseColor(cSysColor::GetColor("DarkOliveGreen")), OutOfPhaseColor(cSysColor::GetColor("Red"))
{
}

void PhaseIndicator::Draw(QPainter* pPainter) const
{
    if (!PhaseEnabled) return;
    const int Inset = MeterGeom::BarInset;
    pPainter->fillRect(x + Inset, y + MeterGeom::PhaseStripDy, width - Inset + ExtraWidth, 8,
                       InPhase ? InPhaseColor : OutOfPhaseColor);
}
