#include "JsonParseUtils.h"

#include <Platform/OutsideText.h>
#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

namespace {
const char JUTL_ERROR[] = "JUTL_ERROR: ";
const char STOP_KEY[] = "HwMgrFPGA";
}  // namespace

json_t* JsonConvertStringToObject(const char* pText) {
    if (pText == nullptr) return nullptr;
    json_error_t Error;
    return json_loads(pText, JSON_DISABLE_EOF_CHECK | JSON_ALLOW_NUL, &Error);
}

json_t* JsonGetObject(const char* pKey, json_t* pjObject) {
    if (pKey == nullptr || pjObject == nullptr || !json_is_object(pjObject)) return nullptr;
    return json_object_get(pjObject, pKey);
}

const char* JsonGetString(const char* pKey, json_t* pjObject) {
    json_t* pjMember = JsonGetObject(pKey, pjObject);
    if (!json_is_string(pjMember)) return nullptr;
    return json_string_value(pjMember);
}

json_int_t JsonGetInt(const char* pKey, json_t* pjObject) {
    json_t* pjMember = JsonGetObject(pKey, pjObject);
    if (!json_is_integer(pjMember)) return 0;
    return json_integer_value(pjMember);
}

bool JsonGetIntAndError(const char* pKey, json_t* pjObject, json_int_t* pRetInt) {
    UNIT_ASSERT(pRetInt != nullptr);
    json_t* pjMember = JsonGetObject(pKey, pjObject);
    json_int_t Value = json_is_integer(pjMember) ? json_integer_value(pjMember) : 0;
    *pRetInt = Value;
    return pjMember == nullptr;
}

bool JsonGetBooleanAndError(const char* pKey, json_t* pjObject, bool* pJsonBool) {
    UNIT_ASSERT(pJsonBool != nullptr);
    json_t* pjMember = JsonGetObject(pKey, pjObject);
    *pJsonBool = json_is_true(pjMember);
    return pjMember == nullptr;
}

bool JsonGetEnable(const char* pKey, json_t* pjObject, bool* pEnable) {
    if (pEnable == nullptr) return true;
    *pEnable = false;
    const char* pText = JsonGetString(pKey, pjObject);
    if (pText == nullptr) return true;
    if (std::strcmp(pText, "Enable") == 0) {
        *pEnable = true;
        return false;
    }
    if (std::strcmp(pText, "Disable") == 0) return false;
    std::printf("%sExpected enable or disable, but got: %s\n", JUTL_ERROR, OutsideText::Quote(pText).c_str());
    return true;
}

json_t* JsonGetArray(const char* pKey, json_t* pjObject) {
    json_t* pjMember = JsonGetObject(pKey, pjObject);
    if (!json_is_array(pjMember)) return nullptr;
    return pjMember;
}

bool JsonParseStop(const char* pjsData) {
    json_t* pjRoot = JsonConvertStringToObject(pjsData);
    if (pjRoot == nullptr) return false;
    bool Stop = false;
    if (json_is_array(pjRoot)) {
        size_t Index;
        json_t* pjElement;
        json_array_foreach(pjRoot, Index, pjElement) {
            const char* pKey;
            size_t KeyLen;
            json_t* pjValue;
            // Objects only; other elements have no keys. Keys are compared
            // with their length, as a key may hold an escaped NUL.
            json_object_keylen_foreach(pjElement, pKey, KeyLen, pjValue) {
                (void)pjValue;
                if (KeyLen == sizeof(STOP_KEY) - 1 && std::memcmp(pKey, STOP_KEY, KeyLen) == 0) Stop = true;
            }
        }
    }
    json_decref(pjRoot);
    return Stop;
}
