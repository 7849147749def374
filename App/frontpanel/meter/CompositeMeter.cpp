/*
 * Paints one channel column: a moving part laid out from y and height, and a header glyph at a
 * height that does not depend on y. Draw places the moving parts itself before painting, while the
 * footprint and fill queries read geometry already set, so PlaceParts must run before them. The
 * header relies on paths built by setRoutePath, which HeaderBounds and DrawChannelRouteInfo only
 * read; the detect kind, then the speaker kind, decides which one is filled.
 */
#include "CompositeMeter.h"

#include <QPainter>
#include <QPen>
#include <cstring>

#include "MeterGeometry.h"
#include "MeterScale.h"
#include "SysColor.h"

CompositeMeter::CompositeMeter() : BarShare(MeterGeom::BarShare) {
    static const struct {
        float Level;
        const char* pLabel;
    } LineDefs[NumLevelLines] = {{-60, "-60"}, {-40, "-40"}, {-30, "-30"}, {-20, "-20"}, {0, "-00"}};
    for (int i = 0; i < NumLevelLines; ++i) {
        Lines[i].Level = LineDefs[i].Level;
        Lines[i].Label = LineDefs[i].pLabel;
        Lines[i].LineColor = cSysColor::GetColor("White");
    }
}

// The three parts share the origin x, y, and y is the bar's baseline, from which it fills upwards.
// A PeakLevel of 0 or more means no marker: its geometry is then left stale, so every reader
// repeats the same test before using it.
void CompositeMeter::PlaceParts() {
    const int BarH = BarHeight();
    Bar.SetGeometry(x, y, width, BarH);
    if (Peak.PeakLevel < 0.0f) Peak.SetGeometry(x, y, width, BarH);
    Phase.SetGeometry(x, y, width, int(height * MeterGeom::PhaseShare));
}

void CompositeMeter::Draw(QPainter* pPainter) {
    PlaceParts();
    Bar.Draw(pPainter);
    if (Peak.PeakLevel < 0.0f) Peak.Draw(pPainter);
    Phase.Draw(pPainter);
}

int CompositeMeter::MovingFootprint(QRect* pOut) const {
    int n = 0;
    const int Filled = Bar.FilledHeight();
    if (MeterRangeOf(Bar.Level) >= 0 && Filled > 0) {
        // With Bar.y at 500 and 120 filled, the rectangle covers rows 380 to 499. The inset is
        // taken from both the left edge and the width, so the right edge stays that of the bar.
        pOut[n++] =
            QRect(Bar.x + MeterGeom::BarInset, Bar.y - Filled, Bar.width - MeterGeom::BarInset, Filled);
    }
    const QRect PeakRect = Peak.PeakLevel < 0.0f ? Peak.Footprint() : QRect();
    if (!PeakRect.isEmpty()) pOut[n++] = PeakRect;
    const QRect Strip = Phase.Footprint();
    if (!Strip.isEmpty()) pOut[n++] = Strip;
    return n;
}

// Both arrays need room for MaxMovingFills entries, and entry i of one belongs to entry i of the
// other. The order bar, marker, strip matters where they overlap, as the later fill lies on top.
// Colours are passed as pointers, not copies.
int CompositeMeter::MovingFills(QRect* pRects, const QColor** ppColors) const {
    int n = Bar.Fills(pRects, ppColors);
    const QRect PeakRect = Peak.PeakLevel < 0.0f ? Peak.Footprint() : QRect();
    if (!PeakRect.isEmpty()) {
        pRects[n] = PeakRect;
        ppColors[n++] = &Peak.FillColor();
    }
    const QRect Strip = Phase.Footprint();
    if (!Strip.isEmpty()) {
        pRects[n] = Strip;
        ppColors[n++] = &Phase.FillColor();
    }
    return n;
}

QRect CompositeMeter::HeaderBounds(const QFontMetrics& NumberMetrics) const {
    // A margin for antialiased edges and glyph overhang beyond the laid-out box.
    constexpr int Margin = 3;
    const QRect Cell = Meter::ChannelTextCell(x);
    QRect Bounds = NumberMetrics.boundingRect(Cell, Qt::AlignCenter, QString::number(ChannelNumber));
    // Uniting every glyph, not just the one showing, keeps the bounds valid when the detect or
    // speaker kind changes. The control point box can exceed the real outline but never cuts into
    // it, and toAlignedRect rounds outwards.
    const QRectF Glyphs = RightArrow.controlPointRect() | LeftArrow.controlPointRect() |
                          Shield.controlPointRect() | Rectangle.controlPointRect() |
                          DolbyArcs.controlPointRect() | QRectF(DolbyBox);
    Bounds |= Glyphs.toAlignedRect();
    return Bounds.adjusted(-Margin, -Margin, Margin, Margin);
}

void CompositeMeter::DrawLines(QPainter* pPainter, int X, int Y, int Width, int Height, bool WithLines,
                               bool WithLabels) {
    for (int i = 0; i < LineCount; ++i) {
        // Scaled by BarShare just as BarHeight is, so lines given the meter's own y and height
        // match the bar's full scale.
        Lines[i].SetGeometry(X, Y, Width, int(Height * BarShare));
        Lines[i].Draw(pPainter, WithLines, WithLabels);
    }
}

void CompositeMeter::DrawMeterSelection(QPainter* pPainter) const {
    if (!Bar.Focused && !Bar.Soloed) return;
    QPen Pen(Bar.CurrentSelectionColor());
    Pen.setWidth(int(Bar.SelectionPenWidth));
    pPainter->setPen(Pen);
    // Without a brush only the frame is painted and the bar inside stays visible.
    pPainter->setBrush(Qt::NoBrush);
    const int Inset = MeterGeom::BarInset;
    pPainter->drawRect(QRect(QPoint(x + Inset, y - BarHeight()), QPoint(x + width, y + Inset)));
}

// The paths hold absolute coordinates taken from x at the time of the call, so it must run again
// whenever x changes.
void CompositeMeter::setRoutePath() {
    const double X = x;
    const double Top = 41 - MeterGeom::GlyphLift;
    const double Mid = Top + 12;
    const double Bottom = Top + 24;
    const double Shoulder = Top + 7.2;

    RightArrow = QPainterPath();
    RightArrow.moveTo(X + 2, Top);
    RightArrow.lineTo(X + 9.2, Top);
    RightArrow.lineTo(X + 26, Mid);
    RightArrow.lineTo(X + 9.2, Bottom);
    RightArrow.lineTo(X + 2, Bottom);
    RightArrow.closeSubpath();

    LeftArrow = QPainterPath();
    LeftArrow.moveTo(X - 7, Mid);
    LeftArrow.lineTo(X + 9.8, Top);
    LeftArrow.lineTo(X + 17, Top);
    LeftArrow.lineTo(X + 17, Bottom);
    LeftArrow.lineTo(X + 9.8, Bottom);
    LeftArrow.closeSubpath();

    Shield = QPainterPath();
    Shield.moveTo(X + 1, Top);
    Shield.lineTo(X + 25, Top);
    Shield.lineTo(X + 25, Shoulder);
    Shield.lineTo(X + 13, Bottom);
    Shield.lineTo(X + 1, Shoulder);
    Shield.closeSubpath();

    Rectangle = QPainterPath();
    Rectangle.addRect(X, Top, 18, 24);

    // Corner points are inclusive, so the box is 42 wide and 24 high, the same height as the other
    // glyphs.
    DolbyBox = QRect(QPoint(x, int(Top)), QPoint(x + 41, int(Top) + 23));

    const double ArcTop = Top + 3;
    DolbyArcs = QPainterPath();
    // Starting at the bottom and sweeping 180 degrees counterclockwise gives the right half of the
    // ellipse: flat side at X + 3, bulge reaching X + 19. The second arc mirrors it from X + 39 to
    // X + 23, so both stay inside the box.
    const QRectF RightHalf(X - 13, ArcTop, 32, 18);
    DolbyArcs.arcMoveTo(RightHalf, 270);
    DolbyArcs.arcTo(RightHalf, 270, 180);
    DolbyArcs.closeSubpath();
    const QRectF LeftHalf(X + 23, ArcTop, 32, 18);
    DolbyArcs.arcMoveTo(LeftHalf, -270);
    DolbyArcs.arcTo(LeftHalf, -270, 180);
    DolbyArcs.closeSubpath();
}

void CompositeMeter::DrawChannelRouteInfo(QPainter* pPainter) const {
#ifdef PANELMETER_B
    const bool ShowNumber = true;
#else
    const bool ShowNumber = ChannelNumber != -1;
#endif
    pPainter->setPen(Qt::NoPen);
    // Glyphs are painted over this number and it is drawn again at the end. For the second of a
    // pair no glyph follows, so this black one is what remains.
    if (ShowNumber) Meter::DrawChannelText(pPainter, x, ChannelNumber, cSysColor::GetColor("Black"));

    QColor NumberColor = cSysColor::GetColor("Black");
    bool Glyph = true;
    pPainter->setPen(Qt::NoPen);
    // DetectKind outranks SpeakerKind: with the default 8, even an SK_LEFT channel gets the black
    // shield and a white number. The switch below is reached only for values other than 4, 6, 7
    // and 8.
    if (DetectKind == 7 || DetectKind == 6) {
        if (PairSecond) {
            Glyph = false;
        } else {
            QPen BoxPen(cSysColor::GetColor("White"));
            BoxPen.setWidth(2);
            BoxPen.setStyle(Qt::SolidLine);
            BoxPen.setCapStyle(Qt::SquareCap);
            BoxPen.setJoinStyle(Qt::BevelJoin);
            pPainter->setPen(BoxPen);
            pPainter->setBrush(cSysColor::GetColor(DetectKind == 7 ? "Red" : "Blue"));
            pPainter->drawRect(DolbyBox);
            pPainter->setPen(Qt::NoPen);
            pPainter->fillPath(DolbyArcs, cSysColor::GetColor("White"));
        }
    } else if (DetectKind == 4) {
        pPainter->fillPath(Shield, cSysColor::GetColor("Red"));
    } else if (DetectKind == 8) {
        pPainter->fillPath(Shield, cSysColor::GetColor("Black"));
        NumberColor = cSysColor::GetColor("White");
    } else {
        switch (SpeakerKind) {
            case SK_RIGHT:
                pPainter->fillPath(RightArrow, cSysColor::GetColor("BlueSky"));
                break;
            case SK_LEFT:
                pPainter->fillPath(LeftArrow, cSysColor::GetColor("BlueSky"));
                break;
            case SK_SHIELD_RED:
                pPainter->fillPath(Shield, cSysColor::GetColor("Red"));
                break;
            case SK_NONE:
                pPainter->fillPath(Shield, cSysColor::GetColor("Black"));
                NumberColor = cSysColor::GetColor("White");
                break;
            // SK_CENTRE and SK_DOLBY both end here.
            default:
                pPainter->fillPath(Rectangle, cSysColor::GetColor("BlueSky"));
                break;
        }
    }
    pPainter->setBrush(Qt::NoBrush);
    if (Glyph && ShowNumber) Meter::DrawChannelText(pPainter, x, ChannelNumber, NumberColor);
}

void CompositeMeter::SetSpeakerKindFromName(const char* pName) {
    static const struct {
        const char* pName;
        int Kind;
    } Table[] = {
        {"L/R", SK_CENTRE},
        {"Center", SK_CENTRE},
        {"LowFrequencyEffects", SK_CENTRE},
        {"MonoSurround", SK_CENTRE},
        {"Left Front", SK_LEFT},
        {"Left", SK_LEFT},
        {"LeftSurround", SK_LEFT},
        {"BackSurroundLeft", SK_LEFT},
        {"Right Front", SK_RIGHT},
        {"Right", SK_RIGHT},
        {"RightSurround", SK_RIGHT},
        {"BackSurroundRight", SK_RIGHT},
        {"Dolby", SK_DOLBY},
        {"None", SK_NONE},
    };
    if (pName == nullptr) return;
    for (const auto& Row : Table) {
        // The whole name must match, including case: "Left" sets SK_LEFT, "left" changes nothing.
        if (strcmp(pName, Row.pName) == 0) {
            SpeakerKind = Row.Kind;
            return;
        }
    }
}
