// Any message to the hardware manager's external GPO command reader: the
// input's NUL bytes split it into frames (topic, command, extra frames), so
// wrong frame counts and topics are reached as well as the JSON itself.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ExternalGpio.h"
#include "RackdFuzzUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    // Every bad command gets its diagnostic; the loop stays quiet.
    static FILE* pQuiet = std::freopen("/dev/null", "w", stdout);
    (void)pQuiet;
    rackdfuzz::BringUp();
    rackdfuzz::Deliver(ParseGpoCmds, rackdfuzz::SplitFrames(pData, Size));
    rackdfuzz::Update(1);
    return 0;
}
