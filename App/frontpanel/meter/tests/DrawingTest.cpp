// Meter drawing pieces on a bare image: bar ranges, peak marker, phase strip.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "CompositeMeter.h"
#include "MeterScale.h"
#include "MeterTestUtil.h"
#include "SysColor.h"

using namespace MeterTest;

namespace {
constexpr int Width = 40;
constexpr int Mid = Width / 2;
// Height of one of the five tall ranges.
constexpr int Tall = int(BarHeight * (100.0f / 6.0f) / 100.0f);

// A black image ten pixels wider than the single meter it holds. A test sets fields on Meter,
// calls Draw, then probes pixels along Mid.
struct Canvas {
    QImage Image{Width + 10, MeterGeom::ScreenHeight, QImage::Format_RGB32};
    CompositeMeter Meter;
    Canvas() {
        // A new QImage holds undefined pixels, and the tests that expect nothing drawn compare
        // with black.
        Image.fill(Qt::black);
        Meter.SetGeometry(0, Bottom, Width, Bottom);
    }
    QColor At(int x, int y) const { return Image.pixelColor(x, y); }
    void Draw() {
        QPainter P(&Image);
        Meter.Draw(&P);
    }
    int CountRows(const QColor& Color, int From, int To) const {
        int n = 0;
        // Both ends count, so a fully matching span gives To - From + 1 rows.
        for (int y = From; y <= To; ++y) n += Near(At(Mid, y), Color, 8) ? 1 : 0;
        return n;
    }
};

struct BarCase {
    float Level;
    int ProbeAbove;      // rows above the bottom
    const char* pColor;  // nullptr: nothing drawn
};

class BarFill : public ::testing::TestWithParam<BarCase> {};
}  // namespace

TEST_P(BarFill, RangesFillUpToTheLevel) {
    const BarCase& C = GetParam();
    Canvas Cv;
    Cv.Meter.Bar.Level = C.Level;
    // Keeps the peak marker out of the picture so that the probe reads the bar alone.
    Cv.Meter.Peak.PeakLevel = -100.0f;
    Cv.Draw();
    const QColor Got = Cv.At(Mid, Bottom - C.ProbeAbove);
    if (C.pColor == nullptr) {
        EXPECT_TRUE(Near(Got, Qt::black, 8)) << Got.name().toStdString();
    } else {
        EXPECT_TRUE(Near(Got, cSysColor::GetColor(C.pColor), 8)) << Got.name().toStdString();
    }
}

// Levels map to rows by range: -60 dB is the top of the lowest range and each tall range above it
// spans 10 dB, so -55 dB ends at 1.5 Tall and -25 dB at 4.5 Tall. Probes three rows off those ends
// leave room for rounding. A level above full scale must draw like 0 dB.
INSTANTIATE_TEST_SUITE_P(
    Levels, BarFill,
    ::testing::Values(BarCase{-100.0f, 1, nullptr},                   // empty bar
                      BarCase{-55.0f, Tall + Tall / 2 - 3, "Green"},  // half of the second range
                      BarCase{-55.0f, Tall + Tall / 2 + 3, nullptr},
                      BarCase{-25.0f, 4 * Tall + Tall / 2 - 3, "Yellow"},
                      BarCase{0.0f, BarHeight - 8, "Red"},  // full scale: all seven ranges
                      BarCase{6.0f, BarHeight - 8, "Red"}));

TEST(PeakMarker, JustBelowFullScaleIsShownAtTheTopInRed) {
    Canvas Cv;
    Cv.Meter.Bar.Level = -100.0f;
    // Rounding down gives -1 here. Cutting towards zero would give 0, the full-scale reading for
    // which no marker is drawn.
    Cv.Meter.Peak.PeakLevel = float(HundredthsToWholeDb(-50));  // -0.5 dB
    Cv.Draw();
    EXPECT_GE(Cv.CountRows(cSysColor::GetColor("Red"), Bottom - BarHeight, Bottom - BarHeight + 16),
              BarHeight / 40);
    // Starts one row below the span counted above, so the whole bar height is covered.
    EXPECT_EQ(Cv.CountRows(cSysColor::GetColor("Red"), Bottom - BarHeight + 17, Bottom), 0);
}

TEST(PeakMarker, FullScaleShowsNoMarker) {
    Canvas Cv;
    Cv.Meter.Bar.Level = -100.0f;
    Cv.Meter.Peak.PeakLevel = float(HundredthsToWholeDb(0));
    Cv.Draw();
    EXPECT_EQ(Cv.CountRows(Qt::black, 0, Bottom), Bottom + 1);
}

TEST(PeakMarker, MinusSixtyLiesInTheLowestRange) {
    Canvas Cv;
    Cv.Meter.Bar.Level = -100.0f;
    Cv.Meter.Peak.PeakLevel = -60.0f;
    Cv.Draw();
    // Top of the lowest range, in its colour, and nothing above it.
    EXPECT_GE(Cv.CountRows(cSysColor::GetColor("Green"), Bottom - Tall - 1, Bottom - Tall + BarHeight / 40),
              2);
    // One row between the two spans stays unchecked, which leaves room for rounding.
    EXPECT_EQ(Cv.CountRows(cSysColor::GetColor("Green"), 0, Bottom - Tall - 3), 0);
}

// -50 and -101 tell rounding down from C++ integer division, which would give 0 and -1.
TEST(WholeDb, ReadingsRoundDown) {
    const struct {
        int Hundredths;
        int Db;
    } Cases[] = {{-50, -1}, {-100, -1}, {-101, -2}, {0, 0}, {99, 0}, {1000, 10}, {-9900, -99}};
    for (const auto& C : Cases) EXPECT_EQ(HundredthsToWholeDb(C.Hundredths), C.Db) << C.Hundredths;
}

TEST(PhaseStrip, ColourFollowsThePhase) {
    const struct {
        bool Enabled;
        bool InPhase;
        const char* pColor;
    } Cases[] = {{true, true, "DarkOliveGreen"}, {true, false, "Red"}, {false, false, "Black"}};
    for (const auto& C : Cases) {
        Canvas Cv;
        Cv.Meter.Bar.Level = -100.0f;
        Cv.Meter.Phase.PhaseEnabled = C.Enabled;
        Cv.Meter.Phase.InPhase = C.InPhase;
        Cv.Draw();
        EXPECT_TRUE(Near(Cv.At(Mid, Bottom + MeterGeom::PhaseStripDy + 4), cSysColor::GetColor(C.pColor), 8))
            << C.pColor;
    }
}
