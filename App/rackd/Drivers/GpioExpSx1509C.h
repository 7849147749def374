#pragma once
// Expander C: revision straps of the audio-over-IP adapter.

#include "GpioExpSx1509.h"
#include "GpioGroup.h"

class cGpioExpSx1509C : public cGpioExpSx1509 {
public:
    cGpioExpSx1509C();
    uint8_t GetMajorVersion();
    uint8_t GetMinorVersion();

    cGpioGroup MinorRev;
    cGpioGroup MajorRev;
};
