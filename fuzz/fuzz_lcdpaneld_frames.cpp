// Any multipart message on the display manager's status, push-button, knob,
// meter or partner input: the first byte sets up the manager, the second
// picks the input, the rest are frames (a length byte, then its bytes).

#include <czmq.h>

#include <cstddef>
#include <cstdint>

#include "FuzzFrames.h"
#include "LcdpaneldFuzzBed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    static const int Inputs[] = {SRC_HB, SRC_PB, SRC_VL, SRC_METER, SRC_HALVIK};
    if (Size < 2) return 0;
    lcdfuzz::Bed& B = lcdfuzz::TheBed();
    B.Reset(pData[0]);
    zmsg_t* pMessage = zmsg_new();
    auto Frames = FuzzSplitFrames(pData + 2, Size - 2, pMessage);
    zmsg_destroy(&pMessage);
    if (Frames.empty()) return 0;
    B.Deliver(Inputs[pData[1] % (sizeof(Inputs) / sizeof(Inputs[0]))], Frames);
    return 0;
}
