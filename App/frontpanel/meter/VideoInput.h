#pragma once
// Input types as the web/API server names them and as the panel shows them.

#include "MeterTypes.h"

struct VideoInput_s {
    const char* pUserName;
    const char* pJsonName;
};

extern const VideoInput_s VideoInput[VII_NUM_INPUTS];

// The panel's name for an input type, or null (reported) for an unknown one.
const char* GetUserNameFromJsonName(const char* pJsonName);
