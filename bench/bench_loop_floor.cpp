// What waking every 10 ms costs on this host before any work is done: the
// floor under the hardware manager's CPU time in a running unit. Three idle
// loops, each for a few seconds of wall time, measured in process CPU time
// (every thread, so the ZeroMQ I/O thread too):
//   - a bare 10 ms wait (poll with no descriptors);
//   - a CZMQ loop with the daemon's one 10 ms tick, from which all its
//     periodic jobs run, and no readers;
//   - the same loop with twelve SUB readers, as many as the daemon polls, and
//     the descriptors of the ten connecting ones' rejoin watches.
//   bench_loop_floor [--benchmark_min_time=...]   (each case runs 5 s)
#include <benchmark/benchmark.h>
#include <czmq.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int RunSeconds = 5;

double CpuSeconds() {
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) / 1e9;
}

// Times the calling thread went to sleep: each is one wake of its loop.
long Sleeps() {
    rusage Usage{};
    getrusage(RUSAGE_THREAD, &Usage);
    return Usage.ru_nvcsw;
}

void Report(benchmark::State& State, const char* pWhat, double Cpu, long Wakes) {
    const double MsPerSecond = Cpu * 1000.0 / RunSeconds;
    const double WakesPerSecond = static_cast<double>(Wakes) / RunSeconds;
    std::printf("  %-44s %6.1f ms CPU per second (%.2f %% of a core), %5.0f wakes per second\n", pWhat,
                MsPerSecond, MsPerSecond / 10.0, WakesPerSecond);
    State.counters["cpu_ms_per_s"] = MsPerSecond;
    State.counters["wakes_per_s"] = WakesPerSecond;
}

void BM_BareWait(benchmark::State& State) {
    for (auto _ : State) {
        const double C0 = CpuSeconds();
        const long W0 = Sleeps();
        for (int i = 0; i < RunSeconds * 100; i++) poll(nullptr, 0, 10);
        Report(State, "bare 10 ms wait", CpuSeconds() - C0, Sleeps() - W0);
    }
}

int Nothing(zloop_t*, int, void*) { return 0; }
int Drain(zloop_t*, zsock_t* pSock, void*) {
    zmsg_t* pMsg = zmsg_recv(pSock);
    zmsg_destroy(&pMsg);
    return 0;
}
int End(zloop_t*, int, void*) { return -1; }

void BM_IdleLoop(benchmark::State& State) {
    const int Readers = static_cast<int>(State.range(0));
    const int Watches = static_cast<int>(State.range(1));
    for (auto _ : State) {
        zloop_t* pLoop = zloop_new();
        std::vector<zsock_t*> Socks;
        for (int i = 0; i < Readers; i++) {
            zsock_t* pSock = zsock_new_sub("@tcp://127.0.0.1:*", "");
            if (pSock == nullptr) continue;
            Socks.push_back(pSock);
            zloop_reader(pLoop, pSock, Drain, nullptr);
        }
        // Quiet pipes stand for the watches: descriptors in the poll set.
        std::vector<int> Pipes;
        for (int i = 0; i < Watches; i++) {
            int Ends[2];
            if (pipe(Ends) != 0) continue;
            Pipes.insert(Pipes.end(), {Ends[0], Ends[1]});
            zmq_pollitem_t Item{nullptr, Ends[0], ZMQ_POLLIN, 0};
            zloop_poller(
                pLoop, &Item, [](zloop_t*, zmq_pollitem_t*, void*) { return 0; }, nullptr);
        }
        zloop_timer(pLoop, 10, 0, Nothing, nullptr);
        zloop_timer(pLoop, RunSeconds * 1000, 1, End, nullptr);
        const double C0 = CpuSeconds();
        const long W0 = Sleeps();
        zloop_start(pLoop);
        const double Cpu = CpuSeconds() - C0;
        const long Wakes = Sleeps() - W0;
        char What[64];
        std::snprintf(What, sizeof What, "CZMQ loop, 10 ms tick, %d readers, %d watches", Readers, Watches);
        Report(State, What, Cpu, Wakes);
        zloop_destroy(&pLoop);
        for (zsock_t*& p : Socks) zsock_destroy(&p);
        for (int Fd : Pipes) close(Fd);
    }
}

BENCHMARK(BM_BareWait)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleLoop)->Args({0, 0})->Args({12, 10})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
