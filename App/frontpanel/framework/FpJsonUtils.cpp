/*
 * Parses JSON text and reads typed members without failing on null keys, null objects or wrong
 * types. The getters all go through JsonGetObject, and a mismatch becomes null, zero or false.
 * Only the parsed root is owned by the caller, who releases it with json_decref; members and
 * strings are borrowed and last no longer than the object holding them.
 */
#include "FpJsonUtils.h"

#include <cstdio>

json_t* JsonConvertStringToObject(const char* pJsonText) {
    // A null text is refused by the parser like any other, with its error.
    json_error_t Error;
    json_t* pValue = json_loads(pJsonText, JSON_DISABLE_EOF_CHECK | JSON_ALLOW_NUL, &Error);
    if (pValue == nullptr) {
        std::printf(JUTL_ERROR "(string) %s \n", Error.text);
        std::printf(JUTL_ERROR "(source) %s \n", Error.source);
        std::printf(JUTL_ERROR "(byte  ) %d \n", Error.position);
    }
    return pValue;
}

json_t* JsonGetObject(const char* pKey, json_t* pObject) {
    if (pKey == nullptr || pObject == nullptr) return nullptr;
    return json_object_get(pObject, pKey);
}

const char* JsonGetString(const char* pKey, json_t* pObject) {
    json_t* pMember = JsonGetObject(pKey, pObject);
    // Jansson's type tests are false for null, so a missing member needs no check of its own.
    return json_is_string(pMember) ? json_string_value(pMember) : nullptr;
}

int64_t JsonGetInt(const char* pKey, json_t* pObject) {
    json_t* pMember = JsonGetObject(pKey, pObject);
    if (!json_is_integer(pMember)) return 0;
    // The unsigned steps drop the high bits before the sign is applied: 4294967295 becomes -1 and
    // 4294967296 becomes 0.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(json_integer_value(pMember))));
}

json_t* JsonGetArray(const char* pKey, json_t* pObject) {
    json_t* pMember = JsonGetObject(pKey, pObject);
    return json_is_array(pMember) ? pMember : nullptr;
}

double JsonGetReal(const char* pKey, json_t* pObject) {
    json_t* pMember = JsonGetObject(pKey, pObject);
    return json_is_real(pMember) ? json_real_value(pMember) : 0.0;
}

bool JsonGetBooleanAndError(const char* pKey, json_t* pObject, bool* pValue) {
    json_t* pMember = JsonGetObject(pKey, pObject);
    if (pValue != nullptr) *pValue = json_is_true(pMember);
    // The result reports absence, not the value: {"a": 0} returns false for "a" and also sets
    // *pValue to false.
    return pMember == nullptr;
}

bool JsonGetBooleanOrError(const char* pKey, json_t* pObject, bool* pMissing) {
    json_t* pMember = JsonGetObject(pKey, pObject);
    if (pMissing != nullptr) *pMissing = pMember == nullptr;
    return json_is_true(pMember);
}

bool JsonGetBoolean(const char* pKey, json_t* pObject) {
    return JsonGetBooleanOrError(pKey, pObject, nullptr);
}
