// Any message on the display manager's control channel: the first byte sets
// up the manager, the second picks the topic, the rest is the payload.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "LcdpaneldFuzzBed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    static const char* const Topics[] = {"SysInfo",     "SysConfig",    "SysConfigOptions", "SysWords",
                                         "ServiceStop", "ServiceStart", "SysInfoX"};
    if (Size < 2) return 0;
    lcdfuzz::Bed& B = lcdfuzz::TheBed();
    B.Reset(pData[0]);
    const char* pTopic = Topics[pData[1] % (sizeof(Topics) / sizeof(Topics[0]))];
    std::vector<uint8_t> Topic(pTopic, pTopic + std::strlen(pTopic));
    B.Deliver(SRC_WB, {Topic, std::vector<uint8_t>(pData + 2, pData + Size)});
    return 0;
}
