// One steady-state 10 ms device update of the hardware manager on the
// simulated board: bus transactions and bytes per bus, CPU time, and the
// bus time the transfers would take at the unit's bus clocks. The 100 ms
// readers are not in it: bench_rackd_timers runs every timer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "AudioClock.h"
#include "Devices.h"
#include "ExternalGpio.h"
#include "Fans.h"
#include "FpgaDecoder.h"
#include "FpgaMisc.h"
#include "I2cBus.h"
#include "JsonPubVersions.h"
#include "MainCzmq.h"
#include "MixChanSet.h"
#include "PublishVitals.h"
#include "Sim/SimBoard.h"
#include "VersionsFp.h"

namespace {

struct BusLoad {
    std::set<uint32_t> Transfers;  // one ioctl each
    size_t Messages = 0;
    size_t Bytes = 0;
};

// Brings the audio path to normal operation with four analogue channels playing.
void StartUnit() {
    Sim::Board::Instance().Reset();
    Sim::Board::Instance().LoadDefault();
    Sim::Clock::UseVirtual(true);
    InitI2cBusses();
    XGpioInit();
    VersionsGetFp();
    // The decoder interface sends its words on the daemon's socket, made once.
    static const bool CommandsMade =
        (DolbyCommandPublisherCreate(), std::atexit(DolbyCommandPublisherDestroy) == 0);
    (void)CommandsMade;
    cDevices* pDevices = cDevices::GetInstance();
    pDevices->Init();
    for (uint8_t d = 0; d < 4; d++) {
        pDevices->SetDesiredRoute(d, SIT_ANALOG, d, d % 2 ? OPA_RIGHT : OPA_LEFT);
        cMixChanSet::GetInstance()->SetUserMute(d, false);
    }
    *JsonParseSysStatVariable() = SS_OK;
    for (int i = 0; i < 1000 && cAudioClock::GetInstance()->ClockingRoutingState != CRS_NORMAL_OPERATION;
         i++) {
        Sim::Clock::AdvanceMs(10);
        pDevices->Update();
    }
    for (int i = 0; i < 50; i++) {
        Sim::Clock::AdvanceMs(10);
        pDevices->Update();
    }
}

// Both benchmarks run on the one unit, started once.
void EnsureStarted() {
    static bool Started = false;
    if (!Started) {
        StartUnit();
        FanInit();
        Started = true;
    }
}

void BM_RackdSteadyStateUpdate(benchmark::State& State) {
    EnsureStarted();
    if (cAudioClock::GetInstance()->ClockingRoutingState != CRS_NORMAL_OPERATION) {
        State.SkipWithError("the audio path did not reach normal operation");
        return;
    }
    cDevices* pDevices = cDevices::GetInstance();
    Sim::Journal& Journal = Sim::Board::Instance().GetJournal();
    std::map<std::string, BusLoad> Load;
    for (auto _ : State) {
        State.PauseTiming();
        Journal.Clear();
        Sim::Clock::AdvanceMs(10);
        State.ResumeTiming();
        pDevices->Update();
        State.PauseTiming();
        for (const Sim::JournalEntry& E : Journal.Entries()) {
            if (E.Kind != Sim::XferKind::I2cWrite && E.Kind != Sim::XferKind::I2cRead &&
                E.Kind != Sim::XferKind::SpiSegment)
                continue;
            BusLoad& L = Load[E.Device];
            L.Transfers.insert(E.Transfer);
            L.Messages++;
            L.Bytes += E.Kind == Sim::XferKind::I2cRead ? E.Rx.size() : E.Tx.size();
        }
        State.ResumeTiming();
    }
    const double N = static_cast<double>(State.iterations());
    for (const auto& [Device, L] : Load) {
        const std::string Name = Device.substr(Device.rfind('/') + 1);
        const double Xfers = static_cast<double>(L.Transfers.size()) / N;
        const double Messages = static_cast<double>(L.Messages) / N;
        const double Bytes = static_cast<double>(L.Bytes) / N;
        State.counters[Name + "_xfers"] = Xfers;
        State.counters[Name + "_bytes"] = Bytes;
        if (Device.find("i2c") != std::string::npos) {
            // Per message: start (or repeated start), address and its
            // acknowledge; per byte 8 bits and an acknowledge; a stop per transfer.
            const double Bits = Messages * 10.0 + Bytes * 9.0 + Xfers;
            State.counters[Name + "_us_100kHz"] = Bits / 100e3 * 1e6;
            State.counters[Name + "_us_400kHz"] = Bits / 400e3 * 1e6;
        } else {
            State.counters[Name + "_us_16MHz"] = Bytes * 8.0 / 16e6 * 1e6;
        }
    }
}

BENCHMARK(BM_RackdSteadyStateUpdate)->Unit(benchmark::kMicrosecond);

// The once-a-second work on the buses: the decoder status, the versions
// message, both fans and the FPGA die temperature, and the vitals document.
void BM_RackdOneSecondUpdate(benchmark::State& State) {
    EnsureStarted();
    Sim::Journal& Journal = Sim::Board::Instance().GetJournal();
    std::map<std::string, BusLoad> Load;
    for (auto _ : State) {
        State.PauseTiming();
        Journal.Clear();
        Sim::Clock::AdvanceMs(1000);
        State.ResumeTiming();
        cFpgaDecoder::GetInstance()->PublishStatus();
        cJsonPubVersions::GetInstance()->Publish(SS_OK);
        FanUpdate();
        cFpgaMisc::GetInstance()->UpdateDieTemp();
        json_decref(BuildVitals());
        State.PauseTiming();
        for (const Sim::JournalEntry& E : Journal.Entries()) {
            if (E.Kind != Sim::XferKind::I2cWrite && E.Kind != Sim::XferKind::I2cRead &&
                E.Kind != Sim::XferKind::SpiSegment)
                continue;
            BusLoad& L = Load[E.Device];
            L.Transfers.insert(E.Transfer);
            L.Messages++;
            L.Bytes += E.Kind == Sim::XferKind::I2cRead ? E.Rx.size() : E.Tx.size();
        }
        State.ResumeTiming();
    }
    const double N = static_cast<double>(State.iterations());
    for (const auto& [Device, L] : Load) {
        const std::string Name = Device.substr(Device.rfind('/') + 1);
        const double Xfers = static_cast<double>(L.Transfers.size()) / N;
        const double Messages = static_cast<double>(L.Messages) / N;
        const double Bytes = static_cast<double>(L.Bytes) / N;
        State.counters[Name + "_xfers"] = Xfers;
        State.counters[Name + "_bytes"] = Bytes;
        if (Device.find("i2c") != std::string::npos) {
            const double Bits = Messages * 10.0 + Bytes * 9.0 + Xfers;
            State.counters[Name + "_us_100kHz"] = Bits / 100e3 * 1e6;
            State.counters[Name + "_us_400kHz"] = Bits / 400e3 * 1e6;
        } else {
            State.counters[Name + "_us_16MHz"] = Bytes * 8.0 / 16e6 * 1e6;
        }
    }
}

BENCHMARK(BM_RackdOneSecondUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
