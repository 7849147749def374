// The meter page painted from its still-picture cache against the same page
// painted piece by piece: every pixel must agree, for every layout, state and
// set of readings.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MeterTestUtil.h"
#include "videometer.h"

using namespace MeterTest;

namespace {

// Paints the meter page twice with the same readings, once from the cache and once piece by piece,
// and compares the two pictures pixel by pixel. Sets of readings supply the levels and a list of
// steps drives the widget through its states; the steps run in order on one widget, so each starts
// from the state the one before left. The tests pair the pixel check with the widget's build
// counters. The pixels show that a cached frame is right, and the counters show whether it was
// reused or made again.
struct Readings {
    const char* pName;
    MeterData_s Data;
};

// The callbacks get the meter index from 0 to 15 and return a level in hundredths of a dB, so
// -9900 stands for -99 dB.
MeterData_s Levels(std::function<int16_t(int)> Average, std::function<int16_t(int)> Peak, uint32_t Phase) {
    MeterData_s D;
    // Zeroes the whole structure, padding included, so whatever the loop does not fill has the
    // same bytes in each set built here.
    memset(&D, 0, sizeof D);
    for (int i = 0; i < 16; ++i) {
        D.Average[i] = Average(i);
        D.Peak[i] = Peak(i);
    }
    D.PhaseWord = Phase;
    return D;
}

// The order matters: tests pick sets by index, 0 for silence, 1 for full scale and over, 3 for the
// staircase. Add new sets behind these. The seed is fixed and local, so each call returns the same
// values, the random sets included.
std::vector<Readings> ReadingSets() {
    uint32_t Seed = 12345;
    auto Random = [&Seed](int Lo, int Hi) {
        Seed = Seed * 1103515245u + 12345u;
        // Both ends are included: Random(0, 255) takes the remainder by 256 and so gives 0 to 255.
        // The low eight bits are shifted out because the low bits of a generator of this kind
        // repeat after short periods.
        return int16_t(Lo + int((Seed >> 8) % uint32_t(Hi - Lo + 1)));
    };
    std::vector<Readings> Sets = {
        {"silence", Levels([](int) { return int16_t(-9900); }, [](int) { return int16_t(-9900); }, 0)},
        {"full scale and over",
         Levels([](int i) { return int16_t(i * 40); }, [](int i) { return int16_t(i * 40); }, 0xFF)},
        {"just below full scale",
         Levels([](int i) { return int16_t(-1 - 10 * i); }, [](int i) { return int16_t(-1 - i); }, 0xAA)},
        {"staircase", Levels([](int i) { return int16_t(-300 - 600 * i); },
                             [](int i) { return int16_t(-600 * i); }, 0x55)},
        {"range edges", Levels([](int i) { return int16_t(-1000 * (i % 11)); },
                               [](int i) { return int16_t(-1000 * (i % 11) + 50); }, 0x0F)},
    };
    for (int k = 0; k < 4; ++k) {
        MeterData_s D;
        for (int i = 0; i < 16; ++i) {
            D.Average[i] = Random(-10500, 600);
            // The peak is drawn as a distance above the average, so it is never below it. The
            // extremes are -10500 and 600 + 2000 = 2600, both well inside int16_t.
            D.Peak[i] = int16_t(D.Average[i] + Random(0, 2000));
        }
        D.PhaseWord = uint32_t(Random(0, 255));
        Sets.push_back({"random", D});
    }
    return Sets;
}

// What a step of the operator or the main board does to the widget.
struct Step {
    const char* pName;
    std::function<void(videometer&)> Apply;
};

// The table comes in by value, so clearing the first source leaves the caller's layout alone. With
// FirstWithout set the table must not be empty.
std::vector<DisplaySlotConfig_t> WithSources(std::vector<DisplaySlotConfig_t> Table, bool FirstWithout) {
    if (FirstWithout) Table[0].SourceChannel = 0;
    return Table;
}

// Table is a local copy that ends with this call, so its pointer is good only while SetChanConfig
// runs.
void Lay(videometer& W, std::vector<DisplaySlotConfig_t> Table) { W.SetChanConfig(16, Table.data(), 0, 16); }

// Each step relies on the ones before it: the tap needs a second cluster from the sixteen mono
// layout, the hold acts on the four clusters laid just before. Moving or removing a step changes
// what the later ones test.
std::vector<Step> Steps() {
    // The lambda below captures this array by value, so its copy lives on in the step after this
    // function has returned.
    const uint8_t DolbyCodes[16] = {7, 7, 6, 6, 4, 8, 1, 2, 7, 7, 0, 3, 8, 4, 6, 6};
    return {
        {"5.1 and stereo with phase", [](videometer& W) { Lay(W, Layout(FivePointOnePlusStereo(), 0xFF)); }},
        {"encoder turned: focus frame", [](videometer& W) { W.ParseRotaryEvent(2); }},
        {"encoder pressed: channel solo", [](videometer& W) { W.ParseRotaryEvent(0); }},
        {"sixteen mono", [](videometer& W) { Lay(W, WithSources(Layout(SixteenMono(), 0xAA), true)); }},
        {"dolby detection", [DolbyCodes](videometer& W) { W.SetDolbyDetectInfo(DolbyCodes, 0); }},
        {"cluster tapped: muted frame",
         [](videometer& W) {
             // The cluster's position is read when the step runs, not when the list is built, so
             // the touch lands in the middle of the cluster as it is laid out then.
             const ChannelCluster& C = W.Cluster(1);
             W.ProcessMeterTouch(QPoint((C.XStart + C.XEnd) / 2, (C.Top + C.Bottom) / 2), TOUCH_TAP);
         }},
        {"loudness cluster", [](videometer& W) { W.UpdateLoudnessCluster(W.Cluster(2).ClusterId); }},
        {"stereo, muted on recall",
         [](videometer& W) {
             Lay(W, Layout({{"Stereo", 1, 2, true}}, 0x01));
         }},
        {"four clusters",
         [](videometer& W) {
             // Four clusters of four meters, starting at 1, 5, 9 and 13, fill all sixteen meters.
             Lay(W, Layout({{"Main", 1, 4, false},
                            {"Wide Name", 5, 4, true},
                            {"C", 9, 4, false},
                            {"WWWW", 13, 4, false}},
                           0x33));
         }},
        {"cluster held: solo",
         [](videometer& W) {
             const ChannelCluster& C = W.Cluster(0);
             W.ProcessMeterTouch(QPoint((C.XStart + C.XEnd) / 2, (C.Top + C.Bottom) / 2), TOUCH_HOLD);
         }},
#ifdef PANELMETER_B
        {"solo audio: names on one line",
         [](videometer& W) {
             // The layout has to be set before the loudness cluster is chosen, as the id is taken
             // from its first cluster. Solo functionality and loudness mode are not switched off
             // again, so a step added behind this one would inherit them.
             W.SetSoloFunctionality(true);
             Lay(W, Layout(FivePointOnePlusStereo(), 0xFF));
             W.SetLoudnessMode(true);
             W.UpdateLoudnessCluster(W.Cluster(0).ClusterId);
         }},
#endif
    };
}

// The cache is switched on or off for each call, so a test can alternate both ways on one widget
// without resetting anything.
QImage Paint(videometer& W, bool Cached, QImage::Format Format) {
    QImage Image(MeterGeom::ScreenWidth, MeterGeom::ScreenHeight, Format);
    Image.fill(Qt::darkCyan);  // the frame must cover whatever was there
    W.SetPaintCache(Cached);
    QPainter P(&Image);
    W.PaintFrame(&P);
    // Ends painting before the picture is handed out, so the caller gets the finished pixels with
    // no painter still active on them.
    P.end();
    return Image;
}

// Number of differing pixels, and where the first one is.
std::string Difference(const QImage& A, const QImage& B) {
    if (A.size() != B.size() || A.format() != B.format()) return "the pictures differ in size or format";
    // Counts only the bytes that hold pixels, since a scan line may be padded and the padding is
    // not set by painting. A row of 101 pixels at 16 bits has 202 bytes of pixels but takes 204.
    const size_t RowBytes = size_t(A.width()) * size_t(A.depth()) / 8;
    int Count = 0;
    QPoint First;
    for (int y = 0; y < A.height(); ++y) {
        // Most rows are expected to match, so pixels are looked at one by one only in a row whose
        // bytes differ. Bytes that do not show in pixel(), such as the unused one in RGB32, are
        // not counted as a difference.
        if (memcmp(A.constScanLine(y), B.constScanLine(y), RowBytes) == 0) continue;
        for (int x = 0; x < A.width(); ++x) {
            if (A.pixel(x, y) == B.pixel(x, y)) continue;
            if (Count++ == 0) First = QPoint(x, y);
        }
    }
    if (Count == 0) return std::string();
    // The wording expects the directly painted picture as A and the cached one as B. The colours
    // are named without alpha, so a difference in alpha alone prints the same name twice.
    return std::to_string(Count) + " pixels differ, first at (" + std::to_string(First.x()) + ", " +
           std::to_string(First.y()) + "): " + QColor(A.pixel(First)).name().toStdString() + " painted, " +
           QColor(B.pixel(First)).name().toStdString() + " from the cache";
}

// The cached frame is painted first, straight after the new readings, so it has to take them in by
// itself and not after a direct repaint.
void CompareEverySet(videometer& W, const char* pStep, QImage::Format Format) {
    for (const Readings& R : ReadingSets()) {
        W.SetMeterData(&R.Data);
        const QImage Cached = Paint(W, true, Format);
        const QImage Direct = Paint(W, false, Format);
        EXPECT_EQ(Difference(Direct, Cached), "") << pStep << ", readings " << R.pName;
    }
}

}  // namespace

// The first comparison covers the widget before any layout has been set.
TEST(PaintCache, EveryStateAndReadingGivesThePictureDrawnPieceByPiece) {
    videometer W;
    CompareEverySet(W, "start", QImage::Format_RGB32);
    for (const Step& S : Steps()) {
        S.Apply(W);
        CompareEverySet(W, S.pName, QImage::Format_RGB32);
    }
}

TEST(PaintCache, SameOnATargetWithAlpha) {
    videometer W;
    Lay(W, Layout(FivePointOnePlusStereo(), 0xFF));
    W.ParseRotaryEvent(1);
    CompareEverySet(W, "5.1 and stereo, focus", QImage::Format_ARGB32_Premultiplied);
    // The same widget painting on the other format again must not reuse the first.
    CompareEverySet(W, "5.1 and stereo, focus, back on RGB32", QImage::Format_RGB32);
}

TEST(PaintCache, StillLayersAreMadeOncePerStateNotPerFrame) {
    videometer W;
    Lay(W, Layout(FivePointOnePlusStereo(), 0xFF));
    const std::vector<Readings> Sets = ReadingSets();
    W.SetMeterData(&Sets[0].Data);
    Paint(W, true, QImage::Format_RGB32);
    // Taken after the first cached paint, so the layers made for this layout are already counted.
    const int Builds = W.StillLayerBuilds();
    for (const Readings& R : Sets) {
        W.SetMeterData(&R.Data);
        Paint(W, true, QImage::Format_RGB32);
    }
    EXPECT_EQ(Builds, W.StillLayerBuilds());
    W.ParseRotaryEvent(1);
    Paint(W, true, QImage::Format_RGB32);
    Paint(W, true, QImage::Format_RGB32);
    // Two paints after the turn add just one build: the first remakes the layers, the second
    // reuses them.
    EXPECT_EQ(Builds + 1, W.StillLayerBuilds());
}

TEST(PaintCache, StateChangedBetweenFramesIsShownAtOnce) {
    // A frame from the cache, then a change of state with the same readings:
    // the next cached frame must not show the old state.
    videometer W;
    Lay(W, Layout(FivePointOnePlusStereo(), 0xFF));
    // Copies the staircase out, because the vector returned by ReadingSets is gone at the end of
    // this statement.
    const MeterData_s Data = ReadingSets()[3].Data;
    W.SetMeterData(&Data);
    const QImage Before = Paint(W, true, QImage::Format_RGB32);
    W.ParseRotaryEvent(3);
    const QImage After = Paint(W, true, QImage::Format_RGB32);
    // Shows that the turn really changes the picture; otherwise the next check could pass with a
    // stale frame.
    EXPECT_NE(Difference(Before, After), "");
    EXPECT_EQ(Difference(Paint(W, false, QImage::Format_RGB32), After), "");
}

// A steady frame (the readings of the frame before) is copied from the last
// frame picture: it must still be the page painted afresh, over a target that
// holds something else, after every kind of change before it.
TEST(PaintCache, SteadyFrameGivesThePictureOfAFullRepaint) {
    videometer W;
    const std::vector<Readings> Sets = ReadingSets();
    // Call this only right after a cached paint with the same state, readings and format. Its own
    // cached paint must then leave the build count as it was.
    auto Check = [&W](const char* pStep, const char* pReadings, QImage::Format Format) {
        const int Builds = W.FramePictureBuilds();
        const QImage Steady = Paint(W, true, Format);
        EXPECT_EQ(Builds, W.FramePictureBuilds()) << pStep << ", readings " << pReadings << ": not steady";
        EXPECT_EQ(Difference(Paint(W, false, Format), Steady), "") << pStep << ", readings " << pReadings;
    };
    for (const Step& S : Steps()) {
        S.Apply(W);
        // A state change with the readings of the frame before.
        const int Builds = W.FramePictureBuilds();
        Paint(W, true, QImage::Format_RGB32);
        EXPECT_EQ(Builds + 1, W.FramePictureBuilds()) << S.pName << ": the change was not painted";
        Check(S.pName, "unchanged", QImage::Format_RGB32);
        for (const Readings& R : Sets) {
            W.SetMeterData(&R.Data);
            // No new build is asserted here, because the first set may repeat the silence that is
            // already on show.
            Paint(W, true, QImage::Format_RGB32);
            Check(S.pName, R.pName, QImage::Format_RGB32);
        }
        // Back to the first readings: every part the last ones moved must be gone.
        W.SetMeterData(&Sets[1].Data);
        // This paint makes full scale the last frame picture; without it the page would go from
        // the last random set straight to silence.
        Paint(W, true, QImage::Format_RGB32);
        W.SetMeterData(&Sets[0].Data);
        Paint(W, true, QImage::Format_RGB32);
        Check(S.pName, "silence after full scale", QImage::Format_RGB32);
    }
    // Another target format with the same readings is not steady.
    W.SetMeterData(&Sets[3].Data);
    Paint(W, true, QImage::Format_RGB32);
    const int Builds = W.FramePictureBuilds();
    Paint(W, true, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(Builds + 1, W.FramePictureBuilds());
    Check("on a target with alpha", Sets[3].pName, QImage::Format_ARGB32_Premultiplied);
}

TEST(PaintCache, FramePictureIsRemadeExactlyWhenWhatMovesChanges) {
    // From the staircase readings with phase strips shown, one change at a
    // time: each either changes what is filled (a new frame picture) or not.
    const MeterData_s Base = ReadingSets()[3].Data;
    // Change edits a copy of the base readings; Moves tells whether one new frame picture is
    // expected or none.
    struct Case {
        const char* pName;
        std::function<void(MeterData_s&)> Change;
        bool Moves;
    };
    // On the staircase, the bar goes from -2100 to -2200 and the marker from -3000 to -3100. The
    // small change takes Average[2] from -1500 to -1499: rounded down both are -15 dB, while
    // cutting toward zero would give -15 and -14. The phase word 0x55 becomes 0x51 in the one case
    // and 0xFF55 in the other, where the low eight bits stay the same.
    const std::vector<Case> Cases = {
        {"nothing", [](MeterData_s&) {}, false},
        {"phase of one pair only", [](MeterData_s& D) { D.PhaseWord ^= 0x04; }, true},
        {"one peak marker by a dB", [](MeterData_s& D) { D.Peak[5] -= 100; }, true},
        {"one bar by a dB", [](MeterData_s& D) { D.Average[3] -= 100; }, true},
        {"a level within the same whole dB", [](MeterData_s& D) { D.Average[2] += 1; }, false},
        {"phase of pairs beyond the sixteen meters", [](MeterData_s& D) { D.PhaseWord ^= 0xFF00; }, false},
    };
    for (const Case& C : Cases) {
        // A new widget for each case, so that every change is measured from the base readings
        // alone.
        videometer W;
        Lay(W, Layout(FivePointOnePlusStereo(), 0xFF));
        W.SetMeterData(&Base);
        Paint(W, true, QImage::Format_RGB32);
        const int Builds = W.FramePictureBuilds();
        MeterData_s D = Base;
        C.Change(D);
        W.SetMeterData(&D);
        const QImage Cached = Paint(W, true, QImage::Format_RGB32);
        EXPECT_EQ(Builds + (C.Moves ? 1 : 0), W.FramePictureBuilds()) << C.pName;
        EXPECT_EQ(Difference(Paint(W, false, QImage::Format_RGB32), Cached), "") << C.pName;
    }
}

TEST(PaintCache, ReadingsThatMoveNothingKeepTheFramePicture) {
    // Levels at or below the bottom of the scale fill nothing, whatever they
    // are; a phase word without phase strips shown changes nothing either.
    videometer W;
    Lay(W, Layout(FivePointOnePlusStereo(), 0));
    MeterData_s Quiet = Levels([](int) { return int16_t(-10000); }, [](int) { return int16_t(-10000); }, 0);
    W.SetMeterData(&Quiet);
    Paint(W, true, QImage::Format_RGB32);
    const int Builds = W.FramePictureBuilds();
    // Levels, peaks and phase word all differ from before, yet nothing visible does.
    Quiet = Levels([](int) { return int16_t(-12000); }, [](int) { return int16_t(-11000); }, 0xFF);
    W.SetMeterData(&Quiet);
    const QImage Steady = Paint(W, true, QImage::Format_RGB32);
    EXPECT_EQ(Builds, W.FramePictureBuilds());
    EXPECT_EQ(Difference(Paint(W, false, QImage::Format_RGB32), Steady), "");
    const MeterData_s Loud = ReadingSets()[3].Data;
    W.SetMeterData(&Loud);
    Paint(W, true, QImage::Format_RGB32);
    // The staircase does fill bars, so here the count has to rise; this also shows that the
    // counter was able to move.
    EXPECT_EQ(Builds + 1, W.FramePictureBuilds());
}

TEST(PaintCache, OtherTargetFormatsGoThroughAPainterWithTheSamePicture) {
    // Formats whose pixels are not written straight: every frame, changed or
    // steady, must still be the page painted afresh.
    for (const QImage::Format Format : {QImage::Format_ARGB32, QImage::Format_RGB16}) {
        videometer W;
        Lay(W, Layout(FivePointOnePlusStereo(), 0xFF));
        W.ParseRotaryEvent(1);
        for (const Readings& R : ReadingSets()) {
            W.SetMeterData(&R.Data);
            const QImage Changed = Paint(W, true, Format);
            const QImage Steady = Paint(W, true, Format);
            // Painted last, so that no direct paint comes between the changed frame and the steady
            // one.
            const QImage Direct = Paint(W, false, Format);
            EXPECT_EQ(Difference(Direct, Changed), "")
                << "format " << int(Format) << ", readings " << R.pName;
            EXPECT_EQ(Difference(Direct, Steady), "") << "format " << int(Format) << ", readings " << R.pName;
        }
    }
}
