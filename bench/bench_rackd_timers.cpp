// Every timer of the hardware manager over 10 s of virtual time on the
// simulated board, as its event loop runs them: the 10 ms device and encoder
// update, the 100 ms meter, phase and loudness readers and the once-a-second
// work. Per 10 ms tick: ioctls, messages, bytes and the time they take on the
// wire, for the mean and the worst tick, against the tick itself.
//   bench_rackd_timers
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "AudioClock.h"
#include "Devices.h"
#include "Encoder.h"
#include "ExternalGpio.h"
#include "FpgaDecoder.h"
#include "FpgaMeters.h"
#include "FpgaMisc.h"
#include "I2cBus.h"
#include "Loudness.h"
#include "MainCzmq.h"
#include "MixChanSet.h"
#include "Phase.h"
#include "Sim/SimBoard.h"
#include "VersionsFp.h"

namespace {

// Ticks comes to 1000. The slower timers divide by this period further down, so it has to divide
// 100 and 1000 evenly; above 100 the 100 ms divisor would become zero.
constexpr int TickMs = 10;
constexpr int Ticks = 10000 / TickMs;

// I2C: per message a start (or repeated start) and the address byte with its
// acknowledge, 9 bits a data byte, one stop per transfer.
double I2cMicros(double Transfers, double Messages, double Bytes, double Hz) {
    const double Bits = Messages * (1.0 + 9.0) + Bytes * 9.0 + Transfers;
    return Bits / Hz * 1e6;
}

// SPI: 8 clocks a byte; each descriptor pays a chip-select edge and the
// controller's set-up, about one byte time at this clock.
double SpiMicros(double Messages, double Bytes, double Hz) { return (Bytes + Messages) * 8.0 / Hz * 1e6; }

// Filled afresh from the journal on every tick and keyed by the full device path; the short name
// is cut only when the tick is folded into the summaries.
struct Tick {
    std::map<std::string, std::vector<uint32_t>> Transfers;  // per device, one entry per ioctl
    std::map<std::string, double> Messages, Bytes;
    double CpuUs = 0;
    int Ioctls = 0;
    int SysfsAccesses = 0;
};

// Mean holds a running sum until the report divides it by the number of ticks. A device silent in
// a tick adds nothing yet is still divided by all ticks, so silence counts as zero. Worst starts
// at 0 and so suits only values that are not negative.
struct Summary {
    double Mean = 0, Worst = 0;
    void Add(double V) {
        Mean += V;
        Worst = std::max(Worst, V);
    }
};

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
    // Gives up after 1000 updates, 10 s of virtual time, without reporting it; the caller has to
    // check the routing state itself.
    for (int i = 0; i < 1000 && cAudioClock::GetInstance()->ClockingRoutingState != CRS_NORMAL_OPERATION;
         i++) {
        Sim::Clock::AdvanceMs(TickMs);
        pDevices->Update();
    }
}

void BM_RackdAllTimers(benchmark::State& State) {
    StartUnit();
    // Without this check the figures would describe a unit still starting up.
    if (cAudioClock::GetInstance()->ClockingRoutingState != CRS_NORMAL_OPERATION) {
        State.SkipWithError("the audio path did not reach normal operation");
        return;
    }
    Sim::Journal& Journal = Sim::Board::Instance().GetJournal();
    std::map<std::string, Summary> BusUs100k, BusUs400k, BusUsSpi, XfersPerTick, BytesPerTick;
    Summary Cpu, Worst400k, IoctlsPerTick;
    // What the busiest I2C tick carried, per device address: transfers and bytes.
    std::map<std::string, std::pair<int, size_t>> WorstTickParts, AllTickParts;
    int WorstTickNumber = 0;
    int Runs = 0;
    for (auto _ : State) {
        for (int t = 1; t <= Ticks; t++) {
            // Emptied before each tick so that the entries read below belong to this tick alone.
            Journal.Clear();
            Sim::Clock::AdvanceMs(TickMs);
            const auto Start = std::chrono::steady_clock::now();
            cDevices::GetInstance()->Update();
            cEncoder::GetInstance()->Update();
            // Counting from 1, these readers run on ticks 10, 20 and so on. Tick 100 and its
            // multiples also read the die temperature, so the heaviest work falls together.
            if (t % (100 / TickMs) == 0) {
                cFpgaMeters::GetInstance()->GetChannelAdjustedData();
                cLoudness::GetInstance()->UpdateLoudness();
                cPhase::GetInstance()->UpdatePhase();
            }
            if (t % (1000 / TickMs) == 0) cFpgaMisc::GetInstance()->UpdateDieTemp();
            // The stopwatch is read before the journal is scanned, keeping the bookkeeping below
            // out of the tick's cost.
            const double Us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - Start).count();
            Tick T;
            T.CpuUs = Us;
            uint32_t LastTransfer = 0;
            for (const Sim::JournalEntry& E : Journal.Entries()) {
                if (E.Kind == Sim::XferKind::GpioRead || E.Kind == Sim::XferKind::GpioWrite) {
                    T.SysfsAccesses++;
                    continue;
                }
                // Entries of one transfer share a number and are counted once while adjacent: 7,
                // 7, 8 makes two.
                if (E.Transfer != LastTransfer) T.Ioctls++;
                LastTransfer = E.Transfer;
                // Setting the slave address is an ioctl but puts nothing on the wire, so it is
                // counted above and left out of the bus load.
                if (E.Kind == Sim::XferKind::I2cSlave) continue;
                std::vector<uint32_t>& X = T.Transfers[E.Device];
                if (X.empty() || X.back() != E.Transfer) X.push_back(E.Transfer);
                T.Messages[E.Device] += 1;
                T.Bytes[E.Device] +=
                    static_cast<double>(E.Kind == Sim::XferKind::I2cRead ? E.Rx.size() : E.Tx.size());
            }
            Cpu.Add(T.CpuUs);
            IoctlsPerTick.Add(T.Ioctls);
            double TickWorst400k = 0;
            for (const auto& [Device, X] : T.Transfers) {
                // "/dev/i2c-1" becomes "i2c-1"; a name without a slash stays whole, as npos + 1
                // wraps to 0.
                const std::string Name = Device.substr(Device.rfind('/') + 1);
                const double Xfers = static_cast<double>(X.size());
                XfersPerTick[Name].Add(Xfers);
                BytesPerTick[Name].Add(T.Bytes[Device]);
                if (Device.find("i2c") != std::string::npos) {
                    BusUs100k[Name].Add(I2cMicros(Xfers, T.Messages[Device], T.Bytes[Device], 100e3));
                    const double Us400 = I2cMicros(Xfers, T.Messages[Device], T.Bytes[Device], 400e3);
                    BusUs400k[Name].Add(Us400);
                    // Takes the busiest bus rather than the sum over buses.
                    TickWorst400k = std::max(TickWorst400k, Us400);
                } else {
                    BusUsSpi[Name].Add(SpiMicros(T.Messages[Device], T.Bytes[Device], 16e6));
                }
            }
            std::map<std::string, std::pair<int, size_t>> Parts;
            uint32_t Last = 0;
            for (const Sim::JournalEntry& E : Journal.Entries()) {
                if (E.Device.find("i2c") == std::string::npos || E.Kind == Sim::XferKind::I2cSlave) continue;
                char Key[64];
                std::snprintf(Key, sizeof Key, "%s 0x%02x", E.Device.c_str() + E.Device.rfind('/') + 1,
                              E.Address);
                std::pair<int, size_t>& Part = Parts[Key];
                // Last is shared by all addresses, so a transfer that spans two of them is counted
                // at the first, while the bytes go to the address of each message.
                if (E.Transfer != Last) Part.first++;
                Last = E.Transfer;
                Part.second += E.Kind == Sim::XferKind::I2cRead ? E.Rx.size() : E.Tx.size();
            }
            for (const auto& [Key, Part] : Parts) {
                AllTickParts[Key].first += Part.first;
                AllTickParts[Key].second += Part.second;
            }
            // Has to come before the Add below, which raises Worst to this tick's value and would
            // make the comparison fail every time. On a tie the earlier tick is kept.
            if (TickWorst400k > Worst400k.Worst) {
                WorstTickNumber = t;
                WorstTickParts = Parts;
            }
            Worst400k.Add(TickWorst400k);
        }
        Runs++;
    }
    // One run gives 1000, the divisor for every mean below.
    const double N = static_cast<double>(Runs) * Ticks;
    const double TickUs = TickMs * 1000.0;
    auto Print = [&](const char* pWhat, std::map<std::string, Summary>& M) {
        for (auto& [Name, S] : M) {
            std::printf("  %-12s %-22s mean %9.1f  worst %9.1f\n", Name.c_str(), pWhat, S.Mean / N, S.Worst);
            State.counters[Name + "_" + pWhat + "_mean"] = S.Mean / N;
            State.counters[Name + "_" + pWhat + "_worst"] = S.Worst;
        }
    };
    std::printf("\nrackd, every timer, %d ticks of %d ms virtual time:\n", Ticks, TickMs);
    Print("xfers/tick", XfersPerTick);
    Print("bytes/tick", BytesPerTick);
    Print("us@100kHz/tick", BusUs100k);
    Print("us@400kHz/tick", BusUs400k);
    Print("us@16MHz/tick", BusUsSpi);
    // The mean is scaled from ticks to seconds, so 3 per tick prints as 300; the worst stays a
    // per-tick count.
    std::printf("  transfers (I2C transfers, SPI chip-select cycles) per second: %.0f (worst tick %.0f)\n",
                IoctlsPerTick.Mean / N * (1000.0 / TickMs), IoctlsPerTick.Worst);
    std::printf("  CPU per tick on this host: mean %.1f us, worst %.1f us (%.2f %% of a core)\n",
                Cpu.Mean / N, Cpu.Worst, Cpu.Mean / N / TickUs * 100.0);
    std::printf(
        "  busiest I2C bus at 400 kHz, worst tick: %.1f us = %.1f %% of the tick (floor 0, limit 25 %%)\n",
        Worst400k.Worst, Worst400k.Worst / TickUs * 100.0);
    std::printf("  per I2C address: transfers and bytes, mean tick and worst tick (%d ms into the run)\n",
                WorstTickNumber * TickMs);
    // An address that was quiet in the worst tick is still listed, with zeros in those columns.
    for (const auto& [Key, Part] : AllTickParts) {
        const auto W = WorstTickParts.find(Key);
        std::printf("    %-14s mean %6.2f %7.2f   worst %4d %5zu\n", Key.c_str(), Part.first / N,
                    Part.second / N, W == WorstTickParts.end() ? 0 : W->second.first,
                    W == WorstTickParts.end() ? size_t{0} : W->second.second);
    }
    State.counters["ioctls_per_s"] = IoctlsPerTick.Mean / N * (1000.0 / TickMs);
    // Shares are exported as fractions, 0.25 for the 25 % printed above.
    State.counters["worst_i2c_400k_share_of_tick"] = Worst400k.Worst / TickUs;
    State.counters["cpu_share_of_tick"] = Cpu.Mean / N / TickUs;
}

// One iteration already covers all the ticks. Its reported time includes the journal accounting,
// so the cost of the timers is read from the counters instead.
BENCHMARK(BM_RackdAllTimers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
