#include "Meter.h"

#include <QFont>
#include <QPainter>

#include "MeterGeometry.h"
#include "MeterScale.h"
#include "SysColor.h"

Meter::Meter()
    : SelColorWhite(cSysColor::GetColor("White")),
      SelColorBlue(cSysColor::GetColor("Blue")),
      pCurSelColor(&SelColorWhite)
{
    static const char* const RangeColors[NumMeterRanges] = {"Green", "Green", "Green", "Green",
                                                            "Yellow", "Red", "Red"};
    for (int r = 0; r < NumMeterRanges; ++r) {
        arrStRangeColorDef[r].Color = cSysColor::GetColor(RangeColors[r]);
    }
}

void Meter::Draw(QPainter* pPainter) const
{
    const int Inset = MeterGeom::BarInset;
    const int Top = MeterRangeOf(Level);
    if (Top < 0) return;  // below the scale: empty bar
    int Bottom = y;
    for (int r = 0; r <= Top; ++r) {
        const RangeColorDef_s& R = arrStRangeColorDef[r];
        if (R.TopDb == R.BottomDb) continue;
        int h = MeterRangeHeight(r, height);
        if (r == Top && Level <= R.TopDb) {
            h = int(height * R.SharePercent / 100.0f * (Level - R.BottomDb) / (R.TopDb - R.BottomDb));
        }
        if (h > 0) pPainter->fillRect(x + Inset, Bottom - h, width - Inset, h, R.Color);
        Bottom -= h;
    }
}

void Meter::SetSoloed(bool IsSoloed)
{
    Soloed = IsSoloed;
    pCurSelColor = IsSoloed ? &SelColorBlue : &SelColorWhite;
}

void Meter::SetSoloSelectionColor(const QString& ColorName)
{
    SelColorBlue = cSysColor::GetColor(ColorName);
}

void Meter::DrawChannelText(QPainter* pPainter, int X, int Number, const QColor& Color)
{
    QFont Font("Arial", 11);
    Font.setBold(true);
    pPainter->setFont(Font);
    pPainter->setPen(Color);
#ifdef PANELMETER_B
    const QRect Cell(X - 5, 35, 35, 25);
#else
    const QRect Cell(X - 5, 38, 35, 30);
#endif
    pPainter->drawText(Cell, Qt::AlignCenter, QString::number(Number));
}
