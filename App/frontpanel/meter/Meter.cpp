/*
 * Turns a level in dB into coloured rectangles stacked upwards from the bar's bottom edge and
 * paints them. RangeFill gives the height of one range, Fills merges neighbours of one colour, and
 * Draw paints the result. The ranges come from a table shared by all bars, whose colours the
 * constructor sets by name.
 */
#include "Meter.h"

#include <QFont>
#include <QPainter>

#include "MeterGeometry.h"
#include "MeterScale.h"
#include "SysColor.h"

// pCurSelColor points at a member of the same object, so a copied meter would point into its
// source; the class therefore forbids copying.
Meter::Meter()
    : SelColorWhite(cSysColor::GetColor("White")),
      SelColorBlue(cSysColor::GetColor("Blue")),
      pCurSelColor(&SelColorWhite) {
    static const char* const RangeColors[NumMeterRanges] = {"Green",  "Green", "Green", "Green",
                                                            "Yellow", "Red",   "Red"};
    for (int r = 0; r < NumMeterRanges; ++r) {
        arrStRangeColorDef[r].Color = cSysColor::GetColor(RangeColors[r]);
    }
}

int Meter::FilledHeight() const {
    const int Top = MeterRangeOf(Level);
    int Total = 0;
    for (int r = 0; r <= Top; ++r) {
        const int h = RangeFill(r, Top);
        if (h > 0) Total += h;
    }
    return Total;
}

// Ranges below Top are full and Top fills in proportion. At -25 dB in a 190 pixel bar, range 4
// (-30 to -20) gets half of 31.67, cut to 15. Above 0 dB the second test fails and range 6 is
// simply full.
int Meter::RangeFill(int Range, int Top) const {
    const RangeColorDef_s& R = arrStRangeColorDef[Range];
    if (R.TopDb == R.BottomDb) return 0;
    if (Range == Top && Level <= R.TopDb) {
        return int(height * R.SharePercent / 100.0f * (Level - R.BottomDb) / (R.TopDb - R.BottomDb));
    }
    return MeterRangeHeight(Range, height);
}

// Both arrays need room for MaxFills entries. The colour pointers refer to the shared table, not
// to copies.
int Meter::Fills(QRect* pRects, const QColor** ppColors) const {
    const int Inset = MeterGeom::BarInset;
    const int Top = MeterRangeOf(Level);
    if (Top < 0) return 0;  // below the scale: empty bar
    int n = 0;
    int Bottom = y;
    // Neighbouring ranges of one colour go in one fill: the same pixels, fewer calls.
    int RunHeight = 0;
    const QColor* pRunColor = nullptr;
    for (int r = 0; r <= Top; ++r) {
        const int h = RangeFill(r, Top);
        if (h <= 0) continue;
        const QColor& C = arrStRangeColorDef[r].Color;
        // A colour change closes the run, and the next one starts on top of it.
        if (pRunColor != nullptr && C != *pRunColor) {
            pRects[n] = QRect(x + Inset, Bottom - RunHeight, width - Inset, RunHeight);
            ppColors[n++] = pRunColor;
            Bottom -= RunHeight;
            RunHeight = 0;
        }
        pRunColor = &C;
        RunHeight += h;
    }
    // No colour change follows the last run, so it is written here.
    if (RunHeight > 0) {
        pRects[n] = QRect(x + Inset, Bottom - RunHeight, width - Inset, RunHeight);
        ppColors[n++] = pRunColor;
    }
    return n;
}

void Meter::Draw(QPainter* pPainter) const {
    QRect Rects[MaxFills];
    const QColor* pColors[MaxFills];
    const int n = Fills(Rects, pColors);
    for (int i = 0; i < n; ++i) pPainter->fillRect(Rects[i], *pColors[i]);
}

void Meter::SetSoloed(bool IsSoloed) {
    Soloed = IsSoloed;
    pCurSelColor = IsSoloed ? &SelColorBlue : &SelColorWhite;
}

// Changes the member that pCurSelColor points at while soloed, so a soloed meter needs no new
// SetSoloed call.
void Meter::SetSoloSelectionColor(const QString& ColorName) { SelColorBlue = cSysColor::GetColor(ColorName); }

void Meter::DrawChannelText(QPainter* pPainter, int X, int Number, const QColor& Color) {
    pPainter->setFont(ChannelTextFont());
    pPainter->setPen(Color);
    pPainter->drawText(ChannelTextCell(X), Qt::AlignCenter, QString::number(Number));
}

QFont Meter::ChannelTextFont() {
    QFont Font("Arial", 11);
    Font.setBold(true);
    return Font;
}

QRect Meter::ChannelTextCell(int X) {
#ifdef PANELMETER_B
    return QRect(X - 5, 35, 35, 25);
#else
    return QRect(X - 5, 38, 35, 30);
#endif
}
