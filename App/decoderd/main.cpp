// decoderd: the Dolby decoder manager.
#include <cstdio>

#include "MainCzmq.h"
#include "Prot.h"
#include "Protocol.h"
#include "State.h"
#include "Tokens/TokenLists.h"

static constexpr const char* kVersion = "v3.8-39";

int main() {
    // Diagnostics are read line by line by whoever collects the output.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    puts("\n Dolby Decoder Manager Process (DMP) starting.");
    printf(" -- DMP Version: %s\n\n", kVersion);

    CreateC1100TokenLists();
    SetupCommonTokenList();
    ProtocolSetup();
    // The state machine with its pins and metadata: the module is held in reset from here on.
    cState::GetInstance();
    InitCzmqLoop();
    RunCzmqLoop();
    CleanupCzmqLoop();
    ProtocolCleanup();
    cProt::DeleteInstance();
    return 0;
}
