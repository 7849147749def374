/*
 * Turns the vitals JSON text into a Vitals_s record of minimum, current and maximum values.
 * ParseVitalsText walks the fan, cage and FPGA objects and Fill copies the three numbers of each
 * measurement. Jansson accepts null for a missing object and returns null in turn, so absent parts
 * flow through as zeros without checks at each level.
 */
#include "Vitals.h"

#include <jansson.h>

static void Fill(json_t* pjParent, const char* pName, cMinMaxCur* pOut) {
    json_t* pjMm = json_object_get(pjParent, pName);
    // Not json_integer_value of a missing member: that is 0 as well, but say so.
    auto Get = [pjMm](const char* pKey) -> int {
        json_t* pj = json_object_get(pjMm, pKey);
        // A missing, text or fractional value such as 41.5 gives 0.
        if (!json_is_integer(pj)) return 0;
        const json_int_t V = json_integer_value(pj);
        // Kept within what the record holds rather than wrapped.
        if (V > INT32_MAX) return INT32_MAX;
        if (V < INT32_MIN) return INT32_MIN;
        return static_cast<int>(V);
    };
    pOut->Min = Get("Min");
    pOut->Cur = Get("Current");
    pOut->Max = Get("Max");
}

static void FillFan(json_t* pjFans, const char* pName, FanVitals_s* pFan) {
    json_t* pj = json_object_get(pjFans, pName);
    Fill(pj, "TempInt", &pFan->TempInt);
    Fill(pj, "TempExt", &pFan->TempExt);
    Fill(pj, "DutyCycle", &pFan->Dcy);
    Fill(pj, "Rpm", &pFan->Rpm);
}

static void FillCage(json_t* pjCages, const char* pName, SfpVitals_s* pCage) {
    json_t* pj = json_object_get(pjCages, pName);
    Fill(pj, "SfpTemp", &pCage->Temp);
    Fill(pj, "SfpMillivolts", &pCage->Mv);
}

void ClearVitals(Vitals_s* pVitals) {
    // A measurement added to Vitals_s must be listed here as well as filled in ParseVitalsText.
    cMinMaxCur* All[] = {&pVitals->FanLeft.TempInt, &pVitals->FanLeft.TempExt,  &pVitals->FanLeft.Dcy,
                         &pVitals->FanLeft.Rpm,     &pVitals->FanRight.TempInt, &pVitals->FanRight.TempExt,
                         &pVitals->FanRight.Dcy,    &pVitals->FanRight.Rpm,     &pVitals->CageSdi1.Temp,
                         &pVitals->CageSdi1.Mv,     &pVitals->CageSdi2.Temp,    &pVitals->CageSdi2.Mv,
                         &pVitals->CageMadi.Temp,   &pVitals->CageMadi.Mv,      &pVitals->FpgaTemp};
    for (cMinMaxCur* p : All) p->Min = p->Cur = p->Max = 0;
}

// Returns true when the text is not valid JSON, leaving the record untouched. Valid JSON
// overwrites all fields, so "{}" succeeds and zeroes them. Length bounds the read, so no
// terminator is needed.
bool ParseVitalsText(const char* pText, size_t Length, Vitals_s* pVitals) {
    json_t* pjRoot = json_loadb(pText, Length, 0, nullptr);
    if (pjRoot == nullptr) return true;
    json_t* pjFans = json_object_get(pjRoot, "Fans");
    FillFan(pjFans, "LeftFan", &pVitals->FanLeft);
    FillFan(pjFans, "RightFan", &pVitals->FanRight);
    json_t* pjCages = json_object_get(pjRoot, "SfpVitals");
    FillCage(pjCages, "SDI 1", &pVitals->CageSdi1);
    FillCage(pjCages, "SDI 2", &pVitals->CageSdi2);
    FillCage(pjCages, "MADI", &pVitals->CageMadi);
    Fill(json_object_get(pjRoot, "FPGAVitals"), "DieTemp", &pVitals->FpgaTemp);
    // Objects from json_object_get are borrowed from the root, so this one release frees them all.
    json_decref(pjRoot);
    return false;
}
