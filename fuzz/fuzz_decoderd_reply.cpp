// Any bytes as the decoder module's reply on the serial line: the frame is
// read and checked, its data header and value taken, and the data parsed as
// a metadata subset.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "C1100Frame.h"
#include "Msp.h"
#include "Tokens/TokenLists.h"

namespace {

struct Line {
    const uint8_t* pData;
    size_t Size;
    size_t Pos;
};

bool ReadLine(void* pContext, uint8_t* pDest, uint16_t NumBytes) {
    auto* pLine = static_cast<Line*>(pContext);
    if (pLine->Size - pLine->Pos < NumBytes) return true;
    std::memcpy(pDest, pLine->pData + pLine->Pos, NumBytes);
    pLine->Pos += NumBytes;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    static cTokenList* pList = [] {
        // The parsers' diagnostics would flood the fuzzer's output.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) return static_cast<cTokenList*>(nullptr);
        SetupCommonTokenList();
        return GetCommonListCopy();
    }();
    static cSerdesBuffer Buf(kC1100BufferSize);
    Line L = {pData, Size, 0};
    tsC1100Reply Reply{};
    if (C1100ReadReply(&Buf, ReadLine, &L, &Reply)) return 0;
    uint8_t Subset[kMetadataSubsetSize] = {0};
    uint32_t NumBytes = Buf.GetNumBytesUnread();
    if (!Buf.CheckedGetBuffer(Subset, NumBytes < sizeof(Subset) ? NumBytes : sizeof(Subset)) &&
        pList != nullptr) {
        pList->SetAllTokensUnavailable();
        cMsp().Parse(Subset, pList, Size % 9);
    }
    tsC1100ReturnedDataHeader Data{};
    if (C1100ParseDataHeader(&Buf, Reply, &Data)) return 0;
    if (Data.DataType == 7) {
        char Text[64];
        C1100ReadString(&Buf, Text, sizeof(Text));
    } else {
        uint32_t Value = 0;
        C1100ReadNumber(&Buf, Data.DataType, &Value);
    }
    return 0;
}
