#pragma once
// The hardware manager's "Vitals": fans, SFP cages and the FPGA die.

#include <string>
#include <vector>

#include "MinMaxCur.h"

struct FanVitals_s {
    cMinMaxCur TempInt;
    cMinMaxCur TempExt;
    cMinMaxCur Dcy;
    cMinMaxCur Rpm;
};

struct SfpVitals_s {
    cMinMaxCur Temp;
    cMinMaxCur Mv;
};

struct Vitals_s {
    FanVitals_s FanLeft;
    FanVitals_s FanRight;
    SfpVitals_s CageSdi1;
    SfpVitals_s CageSdi2;
    SfpVitals_s CageMadi;
    cMinMaxCur FpgaTemp;
};

void ClearVitals(Vitals_s* pVitals);
// Fills the record from a "Vitals" text; members that are missing or not
// integers read 0. True when the text is not a JSON object.
bool ParseVitalsText(const char* pText, size_t Length, Vitals_s* pVitals);
