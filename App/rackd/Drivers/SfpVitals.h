#pragma once
// Temperature and supply voltage of one SFP module, with their extremes and
// the module's warning and alarm flags.

#include "SfpInfo.h"

class cSfpVitals {
public:
    explicit cSfpVitals(const char* pCageName);

    void UpdateVitals(float TempC, float Volts);
    void UpdateFlags(uint8_t WarningFlags, uint8_t AlarmFlags);
    void GetVitals(SfpHwVitals_s* pOut);

    char CageName[SFP_NAME_SIZE];
    SfpHwVitals_s MyVitals;
};
