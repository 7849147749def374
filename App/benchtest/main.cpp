// benchtest: the factory test console.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "MainCzmq.h"
#include "Publishers.h"
#include "Utilities.h"

int main() {
    // The technician's typing stays ours: CZMQ would otherwise end the loop on Ctrl-C
    // only after the next tick anyway.
    cMainCzmq* pMain = new cMainCzmq();
    // The ipc endpoints' folder is the owner's alone: no other user may
    // reach the daemons' sockets.
    if (mkdir("/run/shm/zmq", 0700) != 0 && errno != EEXIST)
        std::printf(" Could not make directory %s.\n", "/run/shm/zmq");
    pMain->AssignEvents();
    pMain->LoopUntilExit();
    JsonPublishWebCleanup();
    delete pMain;
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}
