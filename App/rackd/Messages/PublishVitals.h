#pragma once
// "Vitals" on port 5602, once a second: fans, SFP modules, FPGA die.

#include <jansson.h>

#include "MinMaxCur.h"

void VitalPublishCreate(const char* pAddress);
void VitalPublishDestroy();
void PublishVitals();
// The document PublishVitals sends (the caller releases it).
json_t* BuildVitals();
// {"Min", "Current", "Max"} and "OutOfRange" when the tracker has limits.
json_t* MinMaxJson(const cMinMaxCur* pTracker);
