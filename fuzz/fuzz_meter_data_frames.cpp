// Any message as a "MeterData" message: the input is cut into frames, each a
// length byte and that many bytes (fewer at the end of the input).

#include <czmq.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzFrames.h"
#include "MeterFrames.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader reports every dropped message on standard output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    zmsg_t* pMessage = zmsg_new();
    const std::vector<std::vector<uint8_t>> Frames = FuzzSplitFrames(pData, Size, pMessage);
    MeterData_s Data;
    memset(&Data, 0x5A, sizeof Data);
    MeterData_s Before = Data;
    const bool bRead = MeterFrames::ReadMeterData(pMessage, &Data);

    const bool bWellFormed = Frames.size() >= 4 &&
                             std::string(Frames[0].begin(), Frames[0].end()) == "MeterData" &&
                             Frames[1].size() == 32 && Frames[2].size() == 32 && Frames[3].size() == 4;
    if (bRead != bWellFormed) __builtin_trap();
    if (!bRead) {
        if (memcmp(&Data, &Before, sizeof Data) != 0) __builtin_trap();
    } else {
        for (int i = 0; i < 16; ++i) {
            if (Data.Peak[i] != int16_t(Frames[1][2 * i] | (Frames[1][2 * i + 1] << 8))) __builtin_trap();
            if (Data.Average[i] != int16_t(Frames[2][2 * i] | (Frames[2][2 * i + 1] << 8))) __builtin_trap();
        }
        uint32_t Phase = 0;
        for (int i = 3; i >= 0; --i) Phase = (Phase << 8) | Frames[3][size_t(i)];
        if (Data.PhaseWord != Phase) __builtin_trap();
    }
    zmsg_destroy(&pMessage);
    return 0;
}
