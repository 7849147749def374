// Time to paint one full frame of the 16-channel meter page, against the time
// to fill the same area with one colour. Run off-screen:
//   QT_QPA_PLATFORM=offscreen bench_meter_paint

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FpTestBench.h"
#include "MeterGeometry.h"
#include "PageAudioMeter.h"
#include "videometer.h"

namespace {
// Called by each benchmark, since a filter may run any one of them alone; the work is done once.
// The environment is set first because Qt reads the platform name when its application object is
// created. A platform already chosen by the caller is kept.
void Setup() {
    static bool Done = false;
    if (Done) return;
    Done = true;
    setenv("DENSITRON_4_PT_3", "1", 1);
    if (getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    FpTest::UseBuild(eFpBuildMeter);
}

// Sixteen meters in pairs with phase strips, every meter moving.
void Fill(videometer* pWidget) {
    DisplaySlotConfig_t Table[16];
    // Fields not set below stay zero.
    memset(Table, 0, sizeof Table);
    for (int m = 1; m <= 16; ++m) {
        DisplaySlotConfig_t& E = Table[m - 1];
        E.MeterNumber = uint8_t(m);
        // Meters 1 and 2 give cluster 1, meters 15 and 16 give cluster 8.
        E.ClusterIndex = uint8_t((m + 1) / 2);
        snprintf(E.ClusterName, sizeof E.ClusterName, "Pair %d", (m + 1) / 2);
        strcpy(E.SpeakerName, m % 2 ? "Left" : "Right");
        E.SourceChannel = uint8_t(m);
        E.PhaseFlag = 1;
    }
    pWidget->SetChanConfig(16, Table, 0, 16);
    MeterData_s Data;
    for (int i = 0; i < 16; ++i) {
        // Averages run from -300 down to -7800 and peaks lie 300 above them, from 0 to -7500, so
        // no two meters show the same reading.
        Data.Average[i] = int16_t(-300 - 500 * i);
        Data.Peak[i] = int16_t(Data.Average[i] + 300);
    }
    Data.PhaseWord = 0x55;
    pWidget->SetMeterData(&Data);
}

// Mean times in nanoseconds, handed from the paint benchmark to the fill benchmark for the ratio;
// 0 means not measured yet.
double g_PaintNs = 0;
double g_FillNs = 0;

void BM_PaintMeterPage(benchmark::State& State) {
    Setup();
    cPageAudioMeter Page;
    Fill(Page.Meters());
    QImage Frame(MeterGeom::ScreenWidth, MeterGeom::ScreenHeight, QImage::Format_RGB32);
    double Total = 0;
    for (auto _ : State) {
        const auto Start = std::chrono::steady_clock::now();
        // The painter is created and ended inside the timed span, here and in the fill, so its
        // overhead counts on both sides of the ratio.
        QPainter P(&Frame);
        Page.Meters()->PaintFrame(&P);
        P.end();
        benchmark::DoNotOptimize(Frame.constBits());
        Total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count();
    }
    // The library may call the function several times with growing iteration counts; the value of
    // the last call stays.
    g_PaintNs = Total / double(State.iterations());
}
BENCHMARK(BM_PaintMeterPage);

void BM_FillScreenOneColour(benchmark::State& State) {
    Setup();
    QImage Frame(MeterGeom::ScreenWidth, MeterGeom::ScreenHeight, QImage::Format_RGB32);
    double Total = 0;
    for (auto _ : State) {
        const auto Start = std::chrono::steady_clock::now();
        QPainter P(&Frame);
        P.fillRect(Frame.rect(), Qt::black);
        P.end();
        benchmark::DoNotOptimize(Frame.constBits());
        Total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count();
    }
    g_FillNs = Total / double(State.iterations());
    // The ratio is left out when a filter skipped the paint benchmark.
    if (g_PaintNs > 0 && g_FillNs > 0) State.counters["paint_to_fill_ratio"] = g_PaintNs / g_FillNs;
}
// Registered after BM_PaintMeterPage because it uses the mean that one leaves behind.
BENCHMARK(BM_FillScreenOneColour);

// Plain fill, a full frame (every reading moved) and a steady frame (the same
// readings again), interleaved in one run so that the machine's load falls on
// all three alike; medians of each, as ratios to the fill.
void BM_PaintInterleaved(benchmark::State& State) {
    Setup();
    cPageAudioMeter Page;
    Fill(Page.Meters());
    MeterData_s Moving[2];
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 16; ++i) {
            // The second set lies 700 below the first, and its phase word is 0xAA against 0x55, so
            // a flip changes each level and all eight phase bits.
            Moving[k].Average[i] = int16_t(-300 - 500 * i - 700 * k);
            Moving[k].Peak[i] = int16_t(Moving[k].Average[i] + 300);
            Moving[k].PhaseWord = uint8_t(0x55 << k);
        }
    QImage Frame(MeterGeom::ScreenWidth, MeterGeom::ScreenHeight, QImage::Format_RGB32);
    std::vector<double> FillNs, FullNs, SteadyNs;
    // Runs one piece of painting on the shared frame and returns its nanoseconds. Readings are set
    // outside it, so only the painting is timed.
    auto Time = [&](auto&& Work) {
        const auto Start = std::chrono::steady_clock::now();
        QPainter P(&Frame);
        Work(P);
        P.end();
        benchmark::DoNotOptimize(Frame.constBits());
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count();
    };
    std::vector<double> UncachedFullNs, UncachedSteadyNs;
    videometer* pMeters = Page.Meters();
    // Each path flips its own readings, so that each full frame differs from
    // the frame that path painted before it.
    int Flip[2] = {0, 0};
    // One round times five frames: the fill, then a full and a steady frame with the cache and the
    // same two without it.
    for (auto _ : State) {
        FillNs.push_back(Time([&](QPainter& P) { P.fillRect(Frame.rect(), Qt::black); }));
        for (bool Cached : {true, false}) {
            int& k = Flip[Cached ? 0 : 1];
            pMeters->SetPaintCache(Cached);
            // The index flips before use, so the first round paints set 1 and the next one set 0.
            pMeters->SetMeterData(&Moving[k ^= 1]);
            (Cached ? FullNs : UncachedFullNs).push_back(Time([&](QPainter& P) { pMeters->PaintFrame(&P); }));
            // The same readings are handed over again, as a new but unchanged update would be,
            // before the steady frame.
            pMeters->SetMeterData(&Moving[k]);
            (Cached ? SteadyNs : UncachedSteadyNs).push_back(Time([&](QPainter& P) {
                pMeters->PaintFrame(&P);
            }));
        }
    }
    // Takes a copy, so sorting leaves the samples in their order. With 300 samples it picks index
    // 150, the upper of the two middle ones.
    auto Median = [](std::vector<double> V) {
        std::sort(V.begin(), V.end());
        return V.empty() ? 0.0 : V[V.size() / 2];
    };
    // From here on the name means the median fill time and hides the function Fill.
    const double Fill = Median(FillNs);
    State.counters["fill_us"] = Fill / 1000.0;
    State.counters["full_frame_to_fill"] = Median(FullNs) / Fill;
    State.counters["steady_frame_to_fill"] = Median(SteadyNs) / Fill;
    State.counters["uncached_full_frame_to_fill"] = Median(UncachedFullNs) / Fill;
    State.counters["uncached_steady_frame_to_fill"] = Median(UncachedSteadyNs) / Fill;
    std::printf(
        "meter page %dx%d: fill %.1f us; full frame %.1f x fill; steady frame %.1f x fill (floor 1); "
        "without the paint cache: full %.1f x, steady %.1f x\n",
        MeterGeom::ScreenWidth, MeterGeom::ScreenHeight, Fill / 1000.0, Median(FullNs) / Fill,
        Median(SteadyNs) / Fill, Median(UncachedFullNs) / Fill, Median(UncachedSteadyNs) / Fill);
}
// A fixed count gives a known number of samples and avoids trial runs, each of which would print
// its own summary line.
BENCHMARK(BM_PaintInterleaved)->Iterations(300);
}  // namespace

BENCHMARK_MAIN();
