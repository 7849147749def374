/*
 * Declares an expander whose constructor fills three public pin groups, from which the getters
 * take their values as single bytes.
 */
#pragma once
// Expander D: the front panel's revision straps.

#include "GpioExpSx1509.h"
#include "GpioGroup.h"

class cGpioExpSx1509D : public cGpioExpSx1509 {
public:
    cGpioExpSx1509D();
    uint8_t FrontPanelGetMajorVersion();
    uint8_t FrontPanelGetMinorVersion();
    uint8_t FrontPanelGetLcdVersion();

    cGpioGroup FrontPanelMinorRev;
    cGpioGroup FrontPanelMajorRev;
    cGpioGroup FrontPanelLcdRev;
};
