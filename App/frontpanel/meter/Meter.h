#pragma once
// One level bar on the seven-range scale, with its selection state.

#include <QFont>
#include <QRect>
#include <QString>

#include "MeterScale.h"
#include "meterDraw.h"

class QPainter;

class Meter : public meterDraw {
public:
    Meter();
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;

    float Level = -100.0f;  // dB
    float SelectionPenWidth = 1.0f;
    bool Focused = false;
    bool Soloed = false;
    QColor SelColorWhite;
    QColor SelColorBlue;  // soloed-selection colour
    const QColor* pCurSelColor;

    void Draw(QPainter* pPainter) const;
    // The fills Draw makes, in its order: at most MaxFills; returns the count.
    static constexpr int MaxFills = NumMeterRanges;
    int Fills(QRect* pRects, const QColor** ppColors) const;
    // Pixels from the bottom that the bar fills at its level.
    int FilledHeight() const;
    void SetSoloed(bool IsSoloed);
    void SetSoloSelectionColor(const QString& ColorName);
    const QColor& CurrentSelectionColor() const { return *pCurSelColor; }

    // Channel number, Arial 11 pt bold, centred in the header cell of a meter at X.
    // Height that range fills when Top is the range holding the level.
    int RangeFill(int Range, int Top) const;
    static void DrawChannelText(QPainter* pPainter, int X, int Number, const QColor& Color);
    static QFont ChannelTextFont();
    static QRect ChannelTextCell(int X);
};
