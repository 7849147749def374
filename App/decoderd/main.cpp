// decoderd: the Dolby decoder manager.
#include <Platform/Platform.h>

#include <cstdio>

#include "MainCzmq.h"
#include "Prot.h"
#include "Protocol.h"
#include "Tokens/TokenLists.h"

static constexpr const char* kVersion = "v3.8-39";

int main() {
    // Diagnostics are read line by line by whoever collects the output.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    puts("\n Dolby Decoder Manager Process (DMP) starting.");
    printf(" -- DMP Version: %s\n\n", kVersion);

    CreateC1100TokenLists();
    SetupCommonTokenList();
    // The port belongs to a module that may not be plugged yet: wait for it, reporting now and then.
    for (unsigned Attempt = 0; !cProt::PortIsAvailable(); ++Attempt) {
        if (Attempt % 25 == 0)
            printf("DOLBY_ERR : The decoder's serial port cannot be opened; waiting for it.\n");
        Platform::Usleep(200 * 1000);
    }
    ProtocolSetup();
    InitCzmqLoop();
    RunCzmqLoop();
    CleanupCzmqLoop();
    ProtocolCleanup();
    cProt::DeleteInstance();
    return 0;
}
