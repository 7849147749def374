// promd: the identity daemon.
#include <cstdio>

#include "PromManager.h"

int main() {
    // Line buffering passes on each finished line at once, even into a pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("\n\n EEPROM:   Manager Version %s.\n\n", "v3.8-39");
    InitCzmqLoop();
    RunCzmqLoop();
    CleanupCzmqLoop();
    return 0;
}
