// Messages the factory console reads: the first byte picks the reader
// (meter data, loudness readings, loudness samples, relay inputs, vitals or
// the message monitor's frame display), the rest are the message's frames.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "FanConsole.h"
#include "FuzzFrames.h"
#include "LiveMonitors.h"
#include "XgTest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    static bool Quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)Quiet;
    if (Size == 0) return 0;
    zmsg_t* pMsg = zmsg_new();
    Frames_t Frames;
    for (const auto& F : FuzzSplitFrames(pData + 1, Size - 1, pMsg)) Frames.emplace_back(F.begin(), F.end());
    zmsg_destroy(&pMsg);
    switch (pData[0] % 6) {
        case 0:
            MeterMonitorMessage(Frames);
            break;
        case 1:
            LoudnessMonitorMessage(Frames);
            break;
        case 2:
            LuDspMonitorMessage(Frames);
            break;
        case 3:
            GpiStatusMessage(Frames);
            break;
        case 4:
            cFanConsole::GetInstance()->LoggingOn = true;
            VitalsMessage(Frames);
            break;
        default:
            for (const std::string& F : Frames) FormatMonitoredFrame(F);
            break;
    }
    return 0;
}
