/*
 * Keeps one module's rounded readings, in whole degrees and millivolts, and its latest flags;
 * GetVitals hands out a copy.
 */
#include "SfpVitals.h"

#include <cmath>
#include <cstdio>

cSfpVitals::cSfpVitals(const char* pCageName) : CageName{}, MyVitals{} {
    snprintf(CageName, sizeof(CageName), "%s", pCageName != nullptr ? pCageName : "");
    MyVitals.TempC.Reset(500, 0, -100);
    MyVitals.VoltmV.Reset(50000, 3300, -50000);
}

void cSfpVitals::UpdateVitals(float TempC, float Volts) {
    // lround rounds halves away from zero: 25.5 becomes 26 and -0.5 becomes -1.
    MyVitals.TempC.Update(static_cast<int>(std::lround(TempC)));
    MyVitals.VoltmV.Update(static_cast<int>(std::lround(Volts * 1000.0f)));
}

void cSfpVitals::UpdateFlags(uint8_t WarningFlags, uint8_t AlarmFlags) {
    MyVitals.WarnFlags = WarningFlags;
    MyVitals.AlarmFlags = AlarmFlags;
}

void cSfpVitals::GetVitals(SfpHwVitals_s* pOut) {
    // The two summary flags are only brought up to date here.
    MyVitals.Warn = MyVitals.WarnFlags != 0;
    MyVitals.Alarm = MyVitals.AlarmFlags != 0;
    *pOut = MyVitals;
}
