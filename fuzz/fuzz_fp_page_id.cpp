// Any text as a page-switch message of the touch screens: whatever is taken
// is the low 32 bits of an integer "PageId" of an object, from 0 up, and 0
// for every other parsable value.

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
    const FpPageId::eResult Result = FpPageId::Parse(Text.c_str(), &PageId);
    // The same text as jansson reads it.
    json_error_t Error;
    json_t* pRoot = json_loads(Text.c_str(), JSON_DISABLE_EOF_CHECK | JSON_ALLOW_NUL, &Error);
    if (pRoot == nullptr) {
        if (Result != FpPageId::eResult::NotJson) __builtin_trap();
        return 0;
    }
    json_t* pId = json_is_object(pRoot) ? json_object_get(pRoot, "PageId") : nullptr;
    const int32_t Expected =
        json_is_integer(pId) ? static_cast<int32_t>(static_cast<uint32_t>(json_integer_value(pId))) : 0;
    const bool IsObject = json_is_object(pRoot);
    json_decref(pRoot);
    if (Expected < 0) {
        if (Result != FpPageId::eResult::Negative) __builtin_trap();
    } else if (Result != (IsObject ? FpPageId::eResult::Ok : FpPageId::eResult::NotObject) ||
               PageId != Expected) {
        __builtin_trap();
    }
    return 0;
}
