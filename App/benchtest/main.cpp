// benchtest: the factory test console.
#include <cstdio>

#include "MainCzmq.h"
#include "Publishers.h"
#include "Utilities.h"

int main() {
    // The technician's typing stays ours: CZMQ would otherwise end the loop on Ctrl-C
    // only after the next tick anyway.
    cMainCzmq* pMain = new cMainCzmq();
    MakeDirectory("/run/shm/zmq");
    pMain->AssignEvents();
    pMain->LoopUntilExit();
    JsonPublishWebCleanup();
    delete pMain;
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}
