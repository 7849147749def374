/*
 * Draws vertical bar meters with a legend scale and reference marks through a QPainter.
 * SetupPicture builds everything that depends on the picture size, calling the derived class's
 * hooks for levels, lines and colours. Then UpdateMeterLevels turns readings into rows without
 * painting, and UpdateMeterMovements paints the differences. DrawPicture clears the picture and
 * makes the bars forget what they painted, so it comes before the first movement update. Bars,
 * legend, marks and colour limits share the table m_Lut, which keeps them on the same rows.
 */
#include "MeterPicture.h"

#include <QFontMetrics>
#include <QPainter>
#include <cstdio>
#include <cstring>

#include "FpVariant.h"
#include "Platform/UnitAssert.h"

// On a miss Hi ends one below Lo, so the result is the last entry below Key, or 0 when no entry is
// smaller.
int BinarySearch(const int16_t* pTable, int Count, int16_t Key) {
    if (Count <= 0) return 0;
    int Lo = 0, Hi = Count - 1, Mid = Hi / 2;
    while (Hi >= Lo) {
        if (pTable[Mid] < Key) {
            Lo = Mid + 1;
        } else if (pTable[Mid] == Key) {
            break;
        } else {
            Hi = Mid - 1;
        }
        Mid = (Lo + Hi) / 2;
    }
    return Mid;
}

// Equal entries resolve to the highest of them. With the default loudness table of the small
// screen (208 entries) level 0 gives row 136, whose entry is -4, because row 137 already stands at
// 22.
int16_t GetPixelFromDBx100(int16_t Level, const int16_t* pTable, int Length) {
    // pTable[1] is read here, so a table needs two entries. Levels under row 1 give row 0, which
    // shows no bar.
    if (Length < 2 || Level < pTable[1]) return 0;
    int Row = BinarySearch(pTable, Length, Level);
    // The search may stop one above the row that holds the level.
    while (Row > 0 && pTable[Row] > Level) --Row;
    while (Row + 1 < Length && pTable[Row + 1] <= Level) ++Row;
    return int16_t(Row);
}

QColor GetColorFromMvtHeight(const QColor* pRowColors, int Row) {
    UNIT_ASSERT(Row >= 0 && Row <= kMeterMaxRows);
    return pRowColors[Row];
}

// ---- one bar --------------------------------------------------------------

void MeterMovementBase::Place(int16_t Left, int16_t Right, int16_t Top, int16_t Bottom,
                              const QColor* pRowColors) {
    m_Left = Left;
    m_Right = Right;
    m_Top = Top;
    m_Bottom = Bottom;
    m_pRowColors = pRowColors;
}

void MeterMovementBase::PaintRow(QPainter* pPainter, int Row, const QColor& Color) {
    pPainter->setPen(Color);
    pPainter->drawLine(m_Left, m_Bottom - Row, m_Right, m_Bottom - Row);
}

void MeterMovementBase::UpdateDisplay(QPainter* pPainter) {
    if (m_NewBar == m_OldBar && m_NewPeak == m_OldPeak) return;
    // The old peak mark is erased before the bar is painted, so a bar growing over it is not
    // blacked out again. Only its rows above the old bar are erased; the others belong to the bar.
    if (m_OldPeak > m_OldBar) {
        PaintRow(pPainter, m_OldPeak, Qt::black);
        if (m_OldPeak - 1 > 0 && m_OldPeak - 1 > m_OldBar) PaintRow(pPainter, m_OldPeak - 1, Qt::black);
    }
    if (m_NewBar < m_OldBar) {
        for (int r = m_OldBar; r > m_NewBar; --r) PaintRow(pPainter, r, Qt::black);
    } else if (m_NewBar > m_OldBar) {
        // Row 0 stands for an empty bar, so growth begins at row 1 at the lowest.
        for (int r = m_OldBar < 1 ? 1 : m_OldBar; r <= m_NewBar; ++r)
            PaintRow(pPainter, r, GetColorFromMvtHeight(m_pRowColors, r));
    }
    // The peak is painted after the bar, since a shrinking bar may just have blacked out its rows.
    // It takes two rows, so a peak below row 2 is not shown.
    if (m_NewPeak >= 2) {
        const QColor Color = GetColorFromMvtHeight(m_pRowColors, m_NewPeak);
        PaintRow(pPainter, m_NewPeak, Color);
        PaintRow(pPainter, m_NewPeak - 1, Color);
    }
    m_OldBar = m_NewBar;
    m_OldPeak = m_NewPeak;
}

// ---- the picture ----------------------------------------------------------

int MeterPictureBase::RowLimit() { return FpVariant::IsLarge() ? 272 : 240; }

void MeterPictureBase::SetupPicture(const PictureInitMetrics_s& Metrics) {
    m_Mpm = Metrics;
    m_MeterHeight = int16_t(Metrics.Height - Metrics.TopMargin - Metrics.BottomMargin);
    UNIT_ASSERT(kMeterMaxMeters >= m_Mpm.NumMeters);
    UNIT_ASSERT(RowLimit() >= m_MeterHeight);
    UNIT_ASSERT(0 < m_MeterHeight);
    UNIT_ASSERT(0 < m_Mpm.NumMeters);

    m_LegendFont = QFont("DejaVuSansMono");
    m_LegendFont.setPixelSize(14);
    m_LegendFont.setFixedPitch(true);
    m_LegendFont.setStyleStrategy(QFont::PreferAntialias);
    m_ReferenceFont = m_LegendFont;
    m_ReferenceFont.setPixelSize(16);
    // The sample has three characters, as many as a legend label keeps, and sets the width
    // reserved beside the bars.
    const QRect L = QFontMetrics(m_LegendFont).boundingRect("+9y");
    const QRect R = QFontMetrics(m_ReferenceFont).boundingRect("+9y");
    m_LegendTextW = L.width();
    m_LegendTextH = L.height();
    m_ReferenceTextW = R.width();
    m_ReferenceTextH = R.height();
    m_LegendOffset = m_LegendTextH / 2 + 5;
    m_ReferenceOffset = m_ReferenceTextH / 2 + 5;

    // The order matters: the table needs m_MeterHeight, and the rows of lines and colours are
    // looked up in the finished table after the hooks have added them.
    ResetPixLut();
    SetupLegendLines();
    SetupColorBounds();
    SetupGeometry();
    SetupLegendVPositions();
    SetupReferenceVPositions();
    ResetColourBoundaries();
}

void MeterPictureBase::SetupGeometry() {
    const int W = m_Mpm.Width, n = m_Mpm.NumMeters, g0 = m_Mpm.MinGap;
    // The bar width is reckoned with n + 4 gaps of the minimum size. With 92 pixels, one meter, a
    // gap of 4 and labels taken as 25 wide each, that leaves 92 - 50 - 20 = 22.
    int Width = (W - m_LegendTextW - m_ReferenceTextW - g0 * (n + 4)) / n;
    if (Width < 3) {
        printf("METER_ERR : Meters do not fit the picture!!\n");
        fflush(stdout);
        UNIT_ASSERT(Width >= 3);
    }
    if (Width > 30) Width = 30;
    const int Space = W - m_LegendTextW - m_ReferenceTextW - Width * n;
    UNIT_ASSERT(0 < Space);
    const int Gap = Space / (n + 4);
    // Of the n + 4 shares, n + 2 become gaps; the rest, with the division remainder, forms the
    // outer margins. In the same example Space is 20, Gap 4 and Leftover 8, so each margin gets 4.
    const int Leftover = Space - Gap * (n + 2);
    UNIT_ASSERT(0 < Leftover);
    m_MeterWidth = int16_t(Width);
    m_Gap = int16_t(Gap);
    m_LeftMargin = int16_t(Leftover / 2);
    m_RightMargin = int16_t(Leftover - m_LeftMargin);
    if (m_Mpm.LegendRight) {
        m_ReferenceX = int16_t(m_LeftMargin - 1);
        m_LegendX = int16_t(W - m_LegendTextW - m_RightMargin - 1);
        m_ScaleStart = int16_t(m_ReferenceTextW + 2 * m_LeftMargin - 1);
        m_ScaleEnd = int16_t(m_LegendX - Gap);
    } else {
        m_LegendX = m_LeftMargin;
        m_ScaleStart = int16_t(m_LegendTextW + Gap + m_LeftMargin);
        m_ScaleEnd = int16_t(W - m_RightMargin);
    }
    m_FirstMeterX = int16_t(m_ScaleStart + Gap);
    // The bars keep a pointer to m_RowColors, so colours filled in later reach them without
    // placing them again.
    for (int i = 0; i < kMeterMaxMeters; ++i) {
        const int Left = m_FirstMeterX + i * (Width + Gap);
        m_Meters[i].Place(int16_t(Left), int16_t(Left + Width - 1), m_Mpm.TopMargin,
                          int16_t(m_Mpm.TopMargin + m_MeterHeight), m_RowColors);
    }
}

void MeterPictureBase::LegendLineAdd(int16_t Level, const char* pText) {
    UNIT_ASSERT(m_LegendCount < kMeterMaxLines);
    MeterLine_s& L = m_Legend[m_LegendCount++];
    L.Level = Level;
    L.Row = 0;
    // Legend texts keep three characters; the reference text is kept whole.
    memset(L.Text, 0, sizeof L.Text);
    // strncpy writes no terminator after three characters; the memset above supplies it.
    strncpy(L.Text, pText != nullptr ? pText : "", 3);
}

void MeterPictureBase::ReferenceLineAdd(int16_t Level, const char* pText) {
    UNIT_ASSERT(m_ReferenceCount < kMeterMaxLines);
    MeterLine_s& L = m_Reference[m_ReferenceCount++];
    L.Level = Level;
    L.Row = 0;
    memset(L.Text, 0, sizeof L.Text);
    strncpy(L.Text, pText != nullptr ? pText : "", sizeof L.Text - 1);
}

void MeterPictureBase::ColorBoundaryAdd(int16_t Level, const QColor& Color) {
    UNIT_ASSERT(m_BoundCount < kMeterMaxBounds);
    m_Bounds[m_BoundCount++] = {Level, 0, Color};
}

void MeterPictureBase::LegendLinesRemove() {
    for (MeterLine_s& L : m_Legend) L = MeterLine_s{kMeterLutFill, 0, {}};
    m_LegendCount = 0;
}

void MeterPictureBase::ReferenceLinesRemove() {
    for (MeterLine_s& L : m_Reference) L = MeterLine_s{};
    m_ReferenceCount = 0;
}

void MeterPictureBase::ColorBoundaryRemove() {
    for (MeterColorBoundary_s& B : m_Bounds) B = MeterColorBoundary_s{0, 0, QColor()};
    m_BoundCount = 0;
}

void MeterPictureBase::SetupLegendVPositions() {
    // Line rows count from the top, bar rows from the bottom. On the small loudness picture level
    // 0 is row 136 of 207, so 71 from the top and drawn at y = 10 + 71 = 81; the bar's row 136
    // lands on 217 - 136 = 81 too.
    for (int i = 0; i < m_LegendCount; ++i)
        m_Legend[i].Row = int16_t(m_MeterHeight - GetPixelFromDBx100(m_Legend[i].Level, m_Lut, LutLength()));
}

void MeterPictureBase::SetupReferenceVPositions() {
    for (int i = 0; i < m_ReferenceCount; ++i)
        m_Reference[i].Row =
            int16_t(m_MeterHeight - GetPixelFromDBx100(m_Reference[i].Level, m_Lut, LutLength()));
}

void MeterPictureBase::ResetPixLut() {
    for (int16_t& E : m_Lut) E = 0;
    SetupPixLut(m_Lut, LutLength());
    for (int r = LutLength(); r <= kMeterMaxRows; ++r) m_Lut[r] = kMeterLutFill;
}

void MeterPictureBase::ResetColourBoundaries() {
    for (int i = 0; i < m_BoundCount; ++i)
        m_Bounds[i].Row = GetPixelFromDBx100(m_Bounds[i].Level, m_Lut, LutLength());
    m_RowColors[0] = Qt::black;
    for (int r = 1; r <= kMeterMaxRows; ++r) {
        QColor Color = Qt::white;
        if (m_BoundCount > 0) {
            Color = m_Bounds[0].Color;
            // The last boundary at or below a row wins, so boundaries have to be added from low to
            // high. The first colour also covers the rows below its own level. On the small
            // loudness picture rows 1 to 131 are blue, 132 to 138 green, the rest orange.
            for (int b = 1; b < m_BoundCount; ++b) {
                if (r >= m_Bounds[b].Row) Color = m_Bounds[b].Color;
            }
        }
        m_RowColors[r] = Color;
    }
}

void MeterPictureBase::UpdateMeterLevels(const int16_t* pPeak, const int16_t* pBar, int Count) {
    UNIT_ASSERT(pPeak != nullptr && pBar != nullptr);
    for (int i = 0; i < Count && i < m_Mpm.NumMeters && i < kMeterMaxMeters; ++i)
        m_Meters[i].SetNew(GetPixelFromDBx100(pPeak[i], m_Lut, LutLength()),
                           GetPixelFromDBx100(pBar[i], m_Lut, LutLength()));
}

void MeterPictureBase::DrawPicture(QPainter* pPainter) {
    pPainter->fillRect(0, 0, m_Mpm.Width, m_Mpm.Height, Qt::black);
    pPainter->setPen(Qt::gray);
    for (int i = 0; i < m_LegendCount; ++i) {
        const int Y = m_Mpm.TopMargin + m_Legend[i].Row;
        pPainter->drawLine(m_ScaleStart, Y, m_ScaleEnd, Y);
    }
    pPainter->setFont(m_LegendFont);
    for (int i = 0; i < m_LegendCount; ++i)
        pPainter->drawText(m_LegendX, m_LegendOffset + m_Legend[i].Row,
                           QString::fromLatin1(m_Legend[i].Text));
    pPainter->setPen(QColor(255, 101, 0));
    for (int i = 0; i < m_ReferenceCount; ++i) {
        // The whole text, in a smaller face when it is wider than the place
        // kept for it, so that it never runs into the bars.
        const QString Text = QString::fromLatin1(m_Reference[i].Text);
        QFont Font = m_ReferenceFont;
        while (Font.pixelSize() > 8 && QFontMetrics(Font).horizontalAdvance(Text) > m_ReferenceTextW)
            Font.setPixelSize(Font.pixelSize() - 1);
        pPainter->setFont(Font);
        pPainter->drawText(m_ReferenceX, m_ReferenceOffset + m_Reference[i].Row, Text);
    }
    // The screen is black again: the bars are painted whole on the next
    // update, at the reading they were given (not at zero).
    for (MeterMovementBase& M : m_Meters) M.ForgetPainted();
}

void MeterPictureBase::UpdateMeterMovements(QPainter* pPainter) {
    for (int i = 0; i < m_Mpm.NumMeters; ++i) m_Meters[i].UpdateDisplay(pPainter);
    // The bars may just have painted over the scale lines that cross them, so the lines are drawn
    // again on top.
    pPainter->setPen(Qt::gray);
    for (int i = 0; i < m_LegendCount; ++i) {
        const int Y = m_Mpm.TopMargin + m_Legend[i].Row;
        pPainter->drawLine(m_ScaleStart, Y, m_ScaleEnd, Y);
    }
}

void MeterPictureBase::ResetMeterLevels() {
    // This also forgets what is on the screen without erasing it, so painted rows remain until
    // DrawPicture clears them.
    for (MeterMovementBase& M : m_Meters) M.ResetLevels();
}

// ---- the loudness bar -----------------------------------------------------

MeterPictureLoudness::MeterPictureLoudness() = default;

PictureInitMetrics_s MeterPictureLoudness::Mim() {
    if (FpVariant::IsLarge()) return {130, 252, 10, 3, 4, 1, 0, 1};
    return {92, 220, 10, 3, 4, 1, 0, 1};
}

void MeterPictureLoudness::SetupPixLut(int16_t* pTable, int Length) {
    // Dividing by Length keeps the top row just short of the full span: row 207 of 208 gives -3600
    // + 5473 = 1873. A new scale or reference takes effect only after ResetPixLut and the position
    // and colour steps have run again.
    for (int r = 0; r < Length; ++r) pTable[r] = int16_t(-m_Reference * 100 + (r * m_Scale * 100) / Length);
}

void MeterPictureLoudness::SetupLegendLines() {
    // Clearing first lets SetupPicture run again without piling up lines past kMeterMaxLines.
    LegendLinesRemove();
    ReferenceLinesRemove();
    const struct {
        int dB;
        const char* pText;
    } Lines[] = {{-36, "-36"}, {-30, "-30"}, {-24, "-24"}, {-18, "-18"}, {-12, "-12"},
                 {-6, " -6"},  {0, "Ref"},   {6, " +6"},   {12, "+12"},  {18, "+18"}};
    for (const auto& L : Lines) LegendLineAdd(int16_t(L.dB * 100), L.pText);
    ReferenceLineAdd(0, "-24.0");
}

void MeterPictureLoudness::SetupColorBounds() {
    ColorBoundaryRemove();
    ColorBoundaryAdd(-2000, QColor(51, 102, 255));
    ColorBoundaryAdd(-100, QColor(72, 130, 14));
    ColorBoundaryAdd(100, QColor(255, 101, 0));
}
