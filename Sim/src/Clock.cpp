#include <atomic>

#include "BoardImpl.h"

namespace Sim {

uint64_t RealMonotonicNs() {
    struct timespec Now;
    ::clock_gettime(CLOCK_MONOTONIC, &Now);
    return static_cast<uint64_t>(Now.tv_sec) * 1000000000ull + static_cast<uint64_t>(Now.tv_nsec);
}

namespace Clock {
namespace {
std::atomic<bool> Virtual{false};
std::atomic<uint64_t> VirtualNs{0};
}  // namespace

void UseVirtual(bool IsOn) {
    // Start from the real time so a running program never sees time go back.
    if (IsOn && !Virtual.load()) VirtualNs.store(RealMonotonicNs());
    Virtual.store(IsOn);
}

bool IsVirtual() { return Virtual.load(); }

void Advance(uint64_t Nanoseconds) { VirtualNs.fetch_add(Nanoseconds); }

void AdvanceMs(uint64_t Milliseconds) { Advance(Milliseconds * 1000000ull); }

void SetNs(uint64_t Nanoseconds) { VirtualNs.store(Nanoseconds); }

// Used by the platform backend.
uint64_t NowNs() { return Virtual.load() ? VirtualNs.load() : RealMonotonicNs(); }

}  // namespace Clock
}  // namespace Sim
