// Any text as a page-switch message of the touch screens: a page is taken
// only from a JSON object with a non-negative integer "PageId".

#include <jansson.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "PageIdText.h"

// Diagnostics would fill the run's log and slow every input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    std::string Text(reinterpret_cast<const char*>(pData), Size);
    int PageId = -1;
    FpPageId::eResult Result = FpPageId::Parse(Text.c_str(), &PageId);
    if (Result != FpPageId::eResult::Ok) return 0;
    // A page taken must be the object's own member, as jansson reads it.
    json_error_t Error;
    json_t* pRoot = json_loads(Text.c_str(), JSON_DISABLE_EOF_CHECK | JSON_ALLOW_NUL, &Error);
    json_t* pId = json_object_get(pRoot, "PageId");
    if (PageId < 0 || !json_is_integer(pId) || json_integer_value(pId) != PageId) __builtin_trap();
    json_decref(pRoot);
    return 0;
}
