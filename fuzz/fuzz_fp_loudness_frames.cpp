// Any message as a "LoudnessData" message: the input is cut into frames,
// each a length byte and that many bytes (fewer at the end of the input).

#include <czmq.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "FuzzFrames.h"
#include "LoudnessFrames.h"

// Diagnostics would fill the run's log and slow every input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    zmsg_t* pMessage = zmsg_new();
    const std::vector<std::vector<uint8_t>> Frames = FuzzSplitFrames(pData, Size, pMessage);
    LoudnessRawData_t Data;
    const LoudnessRawData_t Before = {1, 2, 3, 4, 5, 6, 7, 8};
    Data = Before;
    bool bRead = FpLoudness::ReadFrames(pMessage, &Data);

    bool bWellFormed = Frames.size() >= 9;
    for (size_t i = 1; i < 9 && bWellFormed; ++i) bWellFormed = Frames[i].size() >= 2;
    if (bRead != bWellFormed) __builtin_trap();
    auto Value = [&](size_t i) { return static_cast<int16_t>(Frames[i][0] | (Frames[i][1] << 8)); };
    if (bRead) {
        const int16_t Expected[8] = {Value(1), Value(2), Value(3), Value(4),
                                     Value(5), Value(6), Value(8), Value(7)};
        const int16_t Got[8] = {Data.MomentaryMax, Data.Momentary, Data.ShortTerm, Data.Integrated,
                                Data.Range,        Data.Programme, Data.Peak,      Data.PeakMax};
        for (int i = 0; i < 8; ++i)
            if (Got[i] != Expected[i]) __builtin_trap();
    } else if (Data.MomentaryMax != Before.MomentaryMax || Data.PeakMax != Before.PeakMax) {
        __builtin_trap();
    }
    zmsg_destroy(&pMessage);
    return 0;
}
