#pragma once
// Front-panel revision straps and the rack height they decide.

#include <cstdint>

#include "GpioExpSx1509D.h"

// The parts of the versions record that the front panel fills.
struct JPV_FrontPanel_s {
    bool FrontPanelHeightIs1Ru;
    uint8_t FrontPanelMajor;
    uint8_t FrontPanelMinor;
    uint8_t FrontPanelLcd;
};

void VersionsGetFp();
void DestroyVersionsFp();
bool FpHeightIs1Ru();
const JPV_FrontPanel_s* GetFrontPanelVersions();
// VersionsGetFp has run.
bool VersionsFpHeightIsKnown();
const cGpioExpSx1509D* VersionsFpExpander();
