// Any text as a "PresetConfiguration" from the web/API server, applied to the
// simulated board through the update cycle that takes it to the FPGA.

#include <cstddef>
#include <cstdint>
#include <string>

#include "RackdFuzzUnit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rackdfuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    rackdfuzz::BringUp();
    std::string Text(reinterpret_cast<const char*>(pData), Size);
    rackdfuzz::Deliver(PreparseWebMessage, {"PresetConfiguration", Text});
    rackdfuzz::Update(3);
    return 0;
}
