// The decoder manager's 10 ms step while it decodes Dolby E from the module
// emulator: the share of wall time the loop is blocked inside the step (the
// serial exchanges of the metadata polling) and the worst gap between the
// starts of two ticks, with ticks scheduled every 10 ms as the loop's timer
// would.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "DecoderEmulator.h"
#include "ParseInput.h"
#include "Protocol.h"
#include "PublishDecodingStatus.h"
#include "Sim/SimBoard.h"
#include "State.h"
#include "Tokens/TokenLists.h"

namespace {

typedef std::chrono::steady_clock Clock;

Sim::DecoderEmulator* StartModule() {
    std::string Root = Sim::Board::Instance().SimRoot();
    FILE* pFile = std::fopen((Root + "/board.json").c_str(), "w");
    std::fputs("{\"decoder\": {\"boot_ms\": 50, \"stream\": \"dolby_e\", \"programs\": 8, \"config\": 10}}\n",
               pFile);
    std::fclose(pFile);
    auto* pEmulator = new Sim::DecoderEmulator(Root);
    std::thread([pEmulator] { pEmulator->Run(); }).detach();
    while (::access((Root + "/dev/ttyS1").c_str(), F_OK) != 0) ::usleep(1000);
    CreateC1100TokenLists();
    SetupCommonTokenList();
    ProtocolSetup();
    PublishStatusCreateAt("inproc://bench-decoder-status");
    ParsePreset("{}");  // CRC counting on, as after the first preset
    cState* pState = cState::GetInstance();
    auto Deadline = Clock::now() + std::chrono::seconds(20);
    while (pState->GetState() != DS_DECODING && Clock::now() < Deadline) {
        if (pState->GetState() == DS_WAIT_FOR_CLOCKS) HandleDolbyCommand("DolbyClocksValid", "True");
        pState->Update();
        ::usleep(10 * 1000);
    }
    return pEmulator;
}

void BM_DecodingTick(benchmark::State& State) {
    static Sim::DecoderEmulator* pEmulator = StartModule();
    (void)pEmulator;
    cState* pDecoder = cState::GetInstance();
    if (pDecoder->GetState() != DS_DECODING) {
        State.SkipWithError("the module did not reach decoding");
        return;
    }
    double BlockedS = 0;
    double WorstGapMs = 0;
    int LongTicks = 0;
    auto Start = Clock::now();
    auto NextTick = Start;
    auto LastTick = Start;
    bool First = true;
    for (auto _ : State) {
        std::this_thread::sleep_until(NextTick);
        auto TickStart = Clock::now();
        if (!First)
            WorstGapMs =
                std::max(WorstGapMs, std::chrono::duration<double, std::milli>(TickStart - LastTick).count());
        First = false;
        LastTick = TickStart;
        pDecoder->Update();
        auto TickEnd = Clock::now();
        double TickS = std::chrono::duration<double>(TickEnd - TickStart).count();
        BlockedS += TickS;
        if (TickS > 0.05) ++LongTicks;
        // A late tick runs at once, then the timer keeps its own period.
        NextTick = std::max(NextTick + std::chrono::milliseconds(10), TickEnd);
    }
    double WallS = std::chrono::duration<double>(Clock::now() - Start).count();
    State.counters["blocked_share_pct"] = 100.0 * BlockedS / WallS;
    State.counters["worst_tick_gap_ms"] = WorstGapMs;
    State.counters["ticks_over_50ms"] = LongTicks;
    State.counters["still_decoding"] = pDecoder->GetState() == DS_DECODING ? 1 : 0;
}

BENCHMARK(BM_DecodingTick)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
