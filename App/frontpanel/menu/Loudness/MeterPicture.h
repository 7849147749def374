#pragma once
// A small bar-meter engine: up to 16 vertical bars in a fixed picture with a
// legend scale and reference marks. Levels come in hundredths of a dB; a
// lookup table turns them into pixel rows, a row colour table colours the
// bars, and each bar repaints only the rows that changed.

#include <QColor>
#include <QFont>
#include <cstdint>

class QPainter;

// Rows of the taller (272-line) screen; the 240-line screen uses fewer.
constexpr int kMeterMaxRows = 272;
constexpr int kMeterMaxMeters = 16;
constexpr int kMeterMaxLines = 16;
constexpr int kMeterMaxBounds = 5;
constexpr int16_t kMeterNoLevel = -9900;
constexpr int16_t kMeterLutFill = 9900;

struct PictureInitMetrics_s {
    int16_t Width;
    int16_t Height;
    int16_t TopMargin;
    int16_t BottomMargin;
    int16_t MinGap;
    uint8_t NumMeters;
    uint8_t Unused;
    uint8_t LegendRight;  // 1: legend right, reference marks left
};

struct MeterLine_s {
    int16_t Level;  // dB x 100
    int16_t Row;
    char Text[8];
};

struct MeterColorBoundary_s {
    int16_t Level;  // dB x 100
    int16_t Row;
    QColor Color;
};

// Index of Key in an ascending table, or where the search stopped.
int BinarySearch(const int16_t* pTable, int Count, int16_t Key);
// The highest row whose level is at or below Level; 0 below row 1's level.
int16_t GetPixelFromDBx100(int16_t Level, const int16_t* pTable, int Length);
QColor GetColorFromMvtHeight(const QColor* pRowColors, int Row);

class MeterMovementBase {
public:
    void Place(int16_t Left, int16_t Right, int16_t Top, int16_t Bottom, const QColor* pRowColors);
    void SetNew(int16_t PeakHeight, int16_t BarHeight) {
        m_NewPeak = PeakHeight;
        m_NewBar = BarHeight;
    }
    // Paints the rows that changed since the last call.
    void UpdateDisplay(QPainter* pPainter);
    // The screen was cleared: everything above row 0 must be painted again.
    void ForgetPainted() { m_OldBar = m_OldPeak = 0; }
    void ResetLevels() { m_NewBar = m_NewPeak = m_OldBar = m_OldPeak = 0; }
    int16_t BarHeight() const { return m_NewBar; }
    int16_t Left() const { return m_Left; }
    int16_t Right() const { return m_Right; }
    int16_t Bottom() const { return m_Bottom; }

private:
    void PaintRow(QPainter* pPainter, int Row, const QColor& Color);
    int16_t m_Left = 0, m_Right = 0, m_Top = 0, m_Bottom = 0;
    int16_t m_NewBar = 0, m_NewPeak = 0, m_OldBar = 0, m_OldPeak = 0;
    const QColor* m_pRowColors = nullptr;
};

class MeterPictureBase {
public:
    virtual ~MeterPictureBase() = default;
    void SetupPicture(const PictureInitMetrics_s& Metrics);

    void LegendLineAdd(int16_t Level, const char* pText);
    void ReferenceLineAdd(int16_t Level, const char* pText);
    void ColorBoundaryAdd(int16_t Level, const QColor& Color);
    void LegendLinesRemove();
    void ReferenceLinesRemove();
    void ColorBoundaryRemove();
    void SetupLegendVPositions();
    void SetupReferenceVPositions();
    void ResetPixLut();
    void ResetColourBoundaries();

    void UpdateMeterLevels(const int16_t* pPeak, const int16_t* pBar, int Count);
    void DrawPicture(QPainter* pPainter);
    void UpdateMeterMovements(QPainter* pPainter);
    void ResetMeterLevels();

    int16_t MeterHeight() const { return m_MeterHeight; }
    int LutLength() const { return m_MeterHeight + 1; }
    const int16_t* Lut() const { return m_Lut; }
    QColor RowColor(int Row) const { return GetColorFromMvtHeight(m_RowColors, Row); }
    const MeterMovementBase& Meter(int i) const { return m_Meters[i]; }
    int LegendCount() const { return m_LegendCount; }
    const MeterLine_s& Legend(int i) const { return m_Legend[i]; }
    int ReferenceCount() const { return m_ReferenceCount; }
    const MeterLine_s& Reference(int i) const { return m_Reference[i]; }
    int BoundaryCount() const { return m_BoundCount; }
    const PictureInitMetrics_s& Metrics() const { return m_Mpm; }
    static int RowLimit();

protected:
    virtual void SetupPixLut(int16_t* pTable, int Length) = 0;
    virtual void SetupLegendLines() = 0;
    virtual void SetupColorBounds() = 0;

private:
    void SetupGeometry();

    PictureInitMetrics_s m_Mpm{};
    int16_t m_MeterHeight = 0;
    int16_t m_MeterWidth = 0, m_Gap = 0, m_LeftMargin = 0, m_RightMargin = 0;
    int16_t m_LegendX = 0, m_ReferenceX = 0, m_FirstMeterX = 0, m_ScaleStart = 0, m_ScaleEnd = 0;
    QFont m_LegendFont, m_ReferenceFont;
    int m_LegendTextW = 0, m_LegendTextH = 0, m_ReferenceTextW = 0, m_ReferenceTextH = 0;
    int m_LegendOffset = 0, m_ReferenceOffset = 0;
    int16_t m_Lut[kMeterMaxRows + 1] = {};
    MeterLine_s m_Legend[kMeterMaxLines] = {};
    int m_LegendCount = 0;
    MeterLine_s m_Reference[kMeterMaxLines] = {};
    int m_ReferenceCount = 0;
    MeterColorBoundary_s m_Bounds[kMeterMaxBounds];
    int m_BoundCount = 0;
    QColor m_RowColors[kMeterMaxRows + 1];
    MeterMovementBase m_Meters[kMeterMaxMeters];
};

// The loudness bar: one meter whose scale spans Scale dB from Reference dB
// below the reference level.
class MeterPictureLoudness : public MeterPictureBase {
public:
    MeterPictureLoudness();
    static PictureInitMetrics_s Mim();
    void setScale(int Scale) { m_Scale = Scale; }
    void setReferece(int Reference) { m_Reference = Reference; }
    int Scale() const { return m_Scale; }

protected:
    void SetupPixLut(int16_t* pTable, int Length) override;
    void SetupLegendLines() override;
    void SetupColorBounds() override;

private:
    int m_Scale = 55;
    int m_Reference = 36;
};
