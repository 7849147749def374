// decodersim: the decoder module at the other end of the serial line.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DecoderEmulator.h"

// OnSignal can be given no context of its own, so it finds the emulator here. Set before the
// handlers are installed.
static Sim::DecoderEmulator* pEmulator = nullptr;

static void OnSignal(int) {
    // Only stores an atomic flag, leaving the shutdown itself to Run.
    if (pEmulator != nullptr) pEmulator->Stop();
}

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string Root;
    // The last --root with a value after it counts, and it wins over UNIT_SIM_ROOT.
    for (int I = 1; I + 1 < argc; ++I)
        if (std::strcmp(argv[I], "--root") == 0) Root = argv[I + 1];
    if (Root.empty() && std::getenv("UNIT_SIM_ROOT") != nullptr) Root = std::getenv("UNIT_SIM_ROOT");
    if (Root.empty()) {
        std::fprintf(stderr, "usage: decodersim --root SIM_ROOT (or UNIT_SIM_ROOT)\n");
        return 2;
    }
    Sim::DecoderEmulator Emulator(Root);
    pEmulator = &Emulator;
    struct sigaction Action;
    // Clears sa_flags too, so SA_RESTART is not set.
    std::memset(&Action, 0, sizeof(Action));
    Action.sa_handler = OnSignal;
    sigaction(SIGTERM, &Action, nullptr);
    sigaction(SIGINT, &Action, nullptr);
    std::printf("decodersim: decoder module on %s/dev/ttyS1\n", Root.c_str());
    return Emulator.Run() ? 0 : 1;
}
