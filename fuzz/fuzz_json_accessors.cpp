// Any text as a JSON message: parse it, read every member through every
// getter, and ask whether it is a stop request.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "JsonParseUtils.h"

namespace {

// Takes any key, even null, with any kind of value, since Walk hands over scalars as well as
// objects. The results are dropped: a getter fails here by crashing, not by a wrong answer.
void ReadWithEveryGetter(const char* pKey, json_t* pjObject) {
    json_int_t Int = 0;
    bool Flag = false;
    (void)JsonGetObject(pKey, pjObject);
    const char* pText = JsonGetString(pKey, pjObject);
    // Copying reads the text up to its terminator, so a bad pointer is touched and not just
    // returned.
    if (pText != nullptr) (void)std::string(pText);
    (void)JsonGetInt(pKey, pjObject);
    (void)JsonGetIntAndError(pKey, pjObject, &Int);
    (void)JsonGetBooleanAndError(pKey, pjObject, &Flag);
    (void)JsonGetEnable(pKey, pjObject, &Flag);
    (void)JsonGetEnable(pKey, pjObject, nullptr);
    json_t* pjArray = JsonGetArray(pKey, pjObject);
    size_t Index;
    json_t* pjElement;
    json_array_foreach(pjArray, Index, pjElement) { (void)JsonGetObject(pKey, pjElement); }
}

void Walk(json_t* pjValue, int Depth) {
    if (Depth > 8) return;
    const char* pKey;
    json_t* pjMember;
    // jansson's iteration macros run zero times on the wrong type, so at most one of the two loops
    // visits members and a scalar goes straight to the fixed keys.
    json_object_foreach(pjValue, pKey, pjMember) {
        ReadWithEveryGetter(pKey, pjValue);
        Walk(pjMember, Depth + 1);
    }
    size_t Index;
    json_array_foreach(pjValue, Index, pjMember) { Walk(pjMember, Depth + 1); }
    for (const char* pFixed : {"HwMgrFPGA", "Enable", "", "Missing"}) ReadWithEveryGetter(pFixed, pjValue);
    ReadWithEveryGetter(nullptr, pjValue);
}

}  // namespace

// Diagnostics would fill the run's log and slow every input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    std::string Text(reinterpret_cast<const char*>(pData), Size);
    (void)JsonParseStop(Text.c_str());
    json_t* pjRoot = JsonConvertStringToObject(Text.c_str());
    // A null root is walked too; json_decref then ignores it.
    Walk(pjRoot, 0);
    json_decref(pjRoot);
    return 0;
}
