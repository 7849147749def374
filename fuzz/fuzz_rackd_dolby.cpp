// Any "DolbyZoomPair" (port 5560) or decoder-manager message (port 5600):
// bit 0 of the first byte picks the reader, bit 1 puts the unit in zoom first
// (the decoder's cluster layout is read only there); the rest are the
// message's frames separated by NULs. A zoom that is taken routes the ten
// decoder outputs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FpgaDecoder.h"
#include "FpgaMatrix.h"
#include "ParseDolby.h"
#include "RackdFuzzUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    static const bool Quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    if (!Quiet || Size == 0) return 0;
    rackdfuzz::BringUp();
    cDevices* pDevices = cDevices::GetInstance();
    pDevices->InDolbyZoomMode = false;
    if ((pData[0] & 2) != 0 && ParseDolbyZoomPair("{\"Pair\": 1}")) std::abort();
    auto* Callback = (pData[0] & 1) != 0 ? PreParseFpMessage : DolbyCallback;
    rackdfuzz::Deliver(Callback, rackdfuzz::SplitFrames(pData + 1, Size - 1));
    if (pDevices->InDolbyZoomMode) {
        for (uint8_t i = 0; i < 10; i++) {
            SysInputTypes_e Type = SIT_UNKNOWN;
            uint8_t Channel = 0;
            cFpgaMatrix::GetInstance()->GetInputTypeAndChannel(i, &Type, &Channel);
            if (Type != SIT_DOLBY || Channel != i) std::abort();
        }
        if (cFpgaDecoder::GetInstance()->DolbyInputPair > 7) std::abort();
    }
    rackdfuzz::Update(1);
    return 0;
}
