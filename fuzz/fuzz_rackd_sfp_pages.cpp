// Any page an SFP module could hand over: the input fills a 256-byte page (the
// first byte picks the page id, so the parsers get past their id check) and
// goes through the vitals, controller-page and program-page parsers and into
// a versions record. Texts must stay terminated inside their fields.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "JsonPubVersions.h"
#include "SfpRecords.h"

static void CheckTerminated(const char* pText, size_t Size) {
    if (std::memchr(pText, '\0', Size) == nullptr) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    static const bool Quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    if (!Quiet || Size == 0) return 0;
    uint8_t Page[SFP_PAGE_SIZE] = {};
    std::memcpy(Page, pData + 1, Size - 1 < sizeof(Page) ? Size - 1 : sizeof(Page));
    if ((pData[0] & 3) == 1) Page[255] = SFP_PAGE_CONTROLLER;
    if ((pData[0] & 3) == 2) Page[255] = SFP_PAGE_PROGRAM;

    SfpInfo_s Info;
    ClearSfpInfo(&Info, "SDI 1");
    Info.Present = true;
    Info.Hw.SwDefined = true;
    Info.Hw.DiagnosticsOk = (pData[0] & 4) != 0;
    cSfpVitals Vitals("SDI 1");
    ParseVitals(&Info, &Vitals, Page);
    ParseControllerPage(&Info, Page, Info.Hw.DiagnosticsOk);
    ParseProgramPage(&Info, Page);
    // The current personality is kept as reported: a product-id byte, 0 to 16 or 255.
    if (Info.ActivePersIndex > SFP_PROD_BOGUS_LIMIT && Info.ActivePersIndex != SFP_PROD_EMBRIO_EMPTY)
        std::abort();
    const SfpApprPers_s* pActive = GetActivePersonality(&Info);
    if (pActive != nullptr && (pActive < Info.Pers || pActive >= Info.Pers + SFP_NUM_PERSONALITIES))
        std::abort();
    CheckTerminated(Info.IpStatus.Name, sizeof(Info.IpStatus.Name));
    for (const SfpApprPers_s& P : Info.Pers) CheckTerminated(P.DescrShort, sizeof(P.DescrShort));
    cJsonPubVersions::GetInstance()->SetNewSfpData(&Info);
    return 0;
}
