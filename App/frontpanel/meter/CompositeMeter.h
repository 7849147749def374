#pragma once
// One channel as shown: bar, peak marker, phase strip, scale lines and the
// header glyph with the source channel number.

#include <QFontMetrics>
#include <QPainterPath>
#include <QRect>
#include <QString>

#include "Meter.h"
#include "MeterLevelLineAndLabel.h"
#include "PeakIndicator.h"
#include "PhaseIndicator.h"
#include "meterDraw.h"

class QPainter;

enum SpeakerKind_e {
    SK_LEFT = 0,
    SK_RIGHT = 1,
    SK_CENTRE = 2,
    SK_SHIELD_RED = 3,
    SK_DOLBY = 4,
    SK_NONE = 8,
};

class CompositeMeter : public meterDraw {
public:
    CompositeMeter();
    CompositeMeter(const CompositeMeter&) = delete;
    CompositeMeter& operator=(const CompositeMeter&) = delete;

    QString Name;
    QString ClusterName;
    int ClusterNumber = 0;
    bool MuteOnRecall = true;
    int ChannelNumber = -1;  // -1: no number shown
    int SpeakerKind = SK_NONE;
    int DetectKind = 8;
    bool PairSecond = false;
    int MeterNumber = 0;

    QPainterPath RightArrow;
    QPainterPath LeftArrow;
    QPainterPath Shield;
    QPainterPath Rectangle;
    QPainterPath DolbyArcs;
    QRect DolbyBox;

    double BarShare;
    PeakIndicator Peak;
    PhaseIndicator Phase;
    Meter Bar;
    static constexpr int NumLevelLines = 5;
    MeterLevelLineAndLabel Lines[NumLevelLines];
    int LineCount = NumLevelLines;

    int BarHeight() const { return int(height * BarShare); }
    void Draw(QPainter* pPainter);
    // Geometry of bar, marker and strip as Draw sets it.
    void PlaceParts();
    // What Draw fills (bar, marker, strip) after PlaceParts; returns the count (at most 3).
    int MovingFootprint(QRect* pOut) const;
    // Each fill Draw makes, in its order, after PlaceParts; returns the count.
    static constexpr int MaxMovingFills = Meter::MaxFills + 2;
    int MovingFills(QRect* pRects, const QColor** ppColors) const;
    // Where the header (glyph and number) may put ink, for the given number font.
    QRect HeaderBounds(const QFontMetrics& NumberMetrics) const;
    void DrawLines(QPainter* pPainter, int X, int Y, int Width, int Height, bool WithLines = true,
                   bool WithLabels = true);
    void DrawMeterSelection(QPainter* pPainter) const;
    void setRoutePath();
    void DrawChannelRouteInfo(QPainter* pPainter) const;

    // Sets the speaker kind from a speaker name; unknown names keep the kind.
    void SetSpeakerKindFromName(const char* pName);
};
