#pragma once
// JSON helpers of the panels (key first, object second; none takes
// ownership). Not the board library's helpers of the same names: the two are
// never linked into one program.

#include <jansson.h>

#include <cstdint>

#define JUTL_ERROR "JUTL_ERROR: "

// New reference, or null with the parser's error printed. Text after the
// first complete value is ignored.
json_t* JsonConvertStringToObject(const char* pJsonText);
json_t* JsonGetObject(const char* pKey, json_t* pObject);
const char* JsonGetString(const char* pKey, json_t* pObject);
// The integer's low 32 bits, sign-extended; 0 when missing or not an integer.
int64_t JsonGetInt(const char* pKey, json_t* pObject);
json_t* JsonGetArray(const char* pKey, json_t* pObject);
// A real number only: 0 when missing and also for an integer.
double JsonGetReal(const char* pKey, json_t* pObject);
// True when the member is missing; *pValue is true only for JSON true.
bool JsonGetBooleanAndError(const char* pKey, json_t* pObject, bool* pValue);
// True only for JSON true; *pMissing tells whether the member is absent.
bool JsonGetBooleanOrError(const char* pKey, json_t* pObject, bool* pMissing);
bool JsonGetBoolean(const char* pKey, json_t* pObject);
