#pragma once
// Typed getters over Jansson. They never take ownership; only the root from
// JsonConvertStringToObject belongs to the caller. Bool results are true on
// failure or absence.

#include <jansson.h>

// Parses the first complete JSON value of the text (trailing text ignored,
// escaped NUL allowed). Null on failure, silently.
json_t* JsonConvertStringToObject(const char* pText);

json_t* JsonGetObject(const char* pKey, json_t* pjObject);
const char* JsonGetString(const char* pKey, json_t* pjObject);
json_int_t JsonGetInt(const char* pKey, json_t* pjObject);
// True only when the member is missing; a member of another type gives 0.
bool JsonGetIntAndError(const char* pKey, json_t* pjObject, json_int_t* pRetInt);
// True only when the member is missing; only JSON true gives true.
bool JsonGetBooleanAndError(const char* pKey, json_t* pjObject, bool* pJsonBool);
// "Enable" / "Disable"; anything else is true (and printed when a text).
bool JsonGetEnable(const char* pKey, json_t* pjObject, bool* pEnable);
json_t* JsonGetArray(const char* pKey, json_t* pjObject);

// True when the text is a JSON array one of whose objects holds "HwMgrFPGA".
bool JsonParseStop(const char* pjsData);
