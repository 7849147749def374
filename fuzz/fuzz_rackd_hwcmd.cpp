// Any message to the hardware commands ("AesTerm", "ASRC" on HwCmd) and the
// external relay commands ("GpoCommand"): the first byte picks the reader,
// the rest are the message's frames, separated by NUL bytes, so messages
// without a command frame, with extra frames or with other topics come too.

#include <cstddef>
#include <cstdint>

#include "ExternalGpio.h"
#include "MainCzmq.h"
#include "RackdFuzzUnit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rackdfuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    if (Size == 0) return 0;
    rackdfuzz::BringUp();
    auto* Callback = (pData[0] & 1) != 0 ? ParseGpoCmds : HwmCommandCallback;
    rackdfuzz::Deliver(Callback, rackdfuzz::SplitFrames(pData + 1, Size - 1));
    rackdfuzz::Update(1);
    return 0;
}
