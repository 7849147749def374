// What a technician types: the bytes go through the console's line input,
// and each line is read as a menu letter and as a number.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Console.h"
#include "LineInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    static bool Quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)Quiet;
    // A pipe holds far more than the inputs worth trying.
    if (Size > 4096) return 0;
    int Fds[2];
    if (pipe(Fds) != 0) return 0;
    if (write(Fds[1], pData, Size) != static_cast<ssize_t>(Size)) {
        close(Fds[0]);
        close(Fds[1]);
        return 0;
    }
    close(Fds[1]);
    cLineInput Input(Fds[0]);
    cConsole::SetInput(&Input);
    cConsole Menu;
    // Every line once, then the end of input reads as X and leaves.
    for (size_t Ticks = 0; Ticks <= Size + 2; Ticks++) {
        if (Menu.Update()) break;
        int Value = 0;
        Menu.GetInt(Menu.LineBuf + 1, 0, 21, 10, &Value);
    }
    cConsole::SetInput(nullptr);
    close(Fds[0]);
    return 0;
}
