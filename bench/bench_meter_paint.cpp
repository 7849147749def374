// Time to paint one full frame of the 16-channel meter page, against the time
// to fill the same area with one colour. Run off-screen:
//   QT_QPA_PLATFORM=offscreen bench_meter_paint

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "FpTestBench.h"
#include "MeterGeometry.h"
#include "PageAudioMeter.h"
#include "videometer.h"

namespace {
void Setup()
{
    static bool Done = false;
    if (Done) return;
    Done = true;
    setenv("DENSITRON_4_PT_3", "1", 1);
    if (getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    FpTest::UseBuild(eFpBuildMeter);
}

// Sixteen meters in pairs with phase strips, every meter moving.
void Fill(videometer* pWidget)
{
    DisplaySlotConfig_t Table[16];
    memset(Table, 0, sizeof Table);
    for (int m = 1; m <= 16; ++m) {
        DisplaySlotConfig_t& E = Table[m - 1];
        E.MeterNumber = uint8_t(m);
        E.ClusterIndex = uint8_t((m + 1) / 2);
        snprintf(E.ClusterName, sizeof E.ClusterName, "Pair %d", (m + 1) / 2);
        strcpy(E.SpeakerName, m % 2 ? "Left" : "Right");
        E.SourceChannel = uint8_t(m);
        E.PhaseFlag = 1;
    }
    pWidget->SetChanConfig(16, Table, 0, 16);
    MeterData_s Data;
    for (int i = 0; i < 16; ++i) {
        Data.Average[i] = int16_t(-300 - 500 * i);
        Data.Peak[i] = int16_t(Data.Average[i] + 300);
    }
    Data.PhaseWord = 0x55;
    pWidget->SetMeterData(&Data);
}

double g_PaintNs = 0;
double g_FillNs = 0;

void BM_PaintMeterPage(benchmark::State& State)
{
    Setup();
    cPageAudioMeter Page;
    Fill(Page.Meters());
    QImage Frame(MeterGeom::ScreenWidth, MeterGeom::ScreenHeight, QImage::Format_RGB32);
    double Total = 0;
    for (auto _ : State) {
        const auto Start = std::chrono::steady_clock::now();
        QPainter P(&Frame);
        P.fillRect(Frame.rect(), Qt::black);
        Page.Meters()->UpdateDisplayContent(&P);
        P.end();
        benchmark::DoNotOptimize(Frame.constBits());
        Total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count();
    }
    g_PaintNs = Total / double(State.iterations());
}
BENCHMARK(BM_PaintMeterPage);

void BM_FillScreenOneColour(benchmark::State& State)
{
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
    if (g_PaintNs > 0 && g_FillNs > 0) State.counters["paint_to_fill_ratio"] = g_PaintNs / g_FillNs;
}
BENCHMARK(BM_FillScreenOneColour);
}  // namespace

BENCHMARK_MAIN();
