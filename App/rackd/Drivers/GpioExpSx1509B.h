#pragma once
// Expander B: external relay inputs and outputs, the audio-over-IP card
// enable and the main board's revision straps.

#include "GpioExpPin.h"
#include "GpioExpSx1509.h"
#include "GpioGroup.h"

class cGpioExpSx1509B : public cGpioExpSx1509 {
public:
    cGpioExpSx1509B();

    cGpioExpPin XGpi1;
    cGpioExpPin XGpi2;
    cGpioExpPin XGpo1;
    cGpioExpPin XGpo2;
    cGpioExpPin AoipEnable;
    cGpioGroup MainMinorRev;
    cGpioGroup MainMajorRev;

private:
    void InitPinStates();
};
