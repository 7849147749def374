/*
 * Reads the front-panel straps through an expander object it owns and derives the rack height from
 * the major version. VersionsGetFp has to run before the height is asked for; until then, and
 * after DestroyVersionsFp, the answer is 1 RU.
 */
#include "VersionsFp.h"

#include <cstdio>

static cGpioExpSx1509D* pFpVersionExp = nullptr;
static bool HeightDetermined = false;
static bool FpHeightEquals1Ru = true;
static JPV_FrontPanel_s FrontPanelData = {true, 0, 0, 0};

// Major strap value that marks the 2 RU front panel.
static constexpr uint8_t FP_MAJOR_2RU = 1;

void VersionsGetFp() {
    // Deleting null is harmless on the first run. On a later one, a pointer obtained from
    // VersionsFpExpander becomes invalid here.
    delete pFpVersionExp;
    pFpVersionExp = new cGpioExpSx1509D();
    HeightDetermined = true;
    FrontPanelData.FrontPanelMajor = pFpVersionExp->FrontPanelGetMajorVersion();
    FrontPanelData.FrontPanelMinor = pFpVersionExp->FrontPanelGetMinorVersion();
    FrontPanelData.FrontPanelLcd = pFpVersionExp->FrontPanelGetLcdVersion();
    // Only major 1 means 2 RU; 0, 2 or higher count as 1 RU.
    FpHeightEquals1Ru = FrontPanelData.FrontPanelMajor != FP_MAJOR_2RU;
    FrontPanelData.FrontPanelHeightIs1Ru = FpHeightEquals1Ru;
}

void DestroyVersionsFp() {
    delete pFpVersionExp;
    pFpVersionExp = nullptr;
    HeightDetermined = false;
    FpHeightEquals1Ru = true;
}

bool FpHeightIs1Ru() {
    if (!HeightDetermined) {
        printf("HWM ERR   : Tried to get rack height before it was determined.\n");
        return true;
    }
    return FpHeightEquals1Ru;
}

const JPV_FrontPanel_s* GetFrontPanelVersions() { return &FrontPanelData; }

bool VersionsFpHeightIsKnown() { return HeightDetermined; }

const cGpioExpSx1509D* VersionsFpExpander() { return pFpVersionExp; }
