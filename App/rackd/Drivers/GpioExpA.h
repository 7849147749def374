#pragma once
// Expander A: the audio board's enables, AES terminations, headphone
// detect, encoder switch, status LED, ASRC unlock and decoder absence.

#include "GpioExpPin.h"
#include "GpioExpSx1509.h"
#include "GpioGroup.h"

class cGpioExpA : public cGpioExpSx1509 {
public:
    static cGpioExpA* GetInstance();
    static void DeleteInstance();

    void EnableDevices();

    cGpioExpPin AsrcUnlock;
    cGpioExpPin RotSwitch;
    cGpioExpPin DolbyAbsent;
    cGpioExpPin StatusLedGreen;
    cGpioExpPin StatusLedRed;
    cGpioExpPin Headphone;
    cGpioExpPin DacEnable;
    cGpioExpPin AdcEnable;
    cGpioExpPin AsrcEnable;
    cGpioExpPin AesEnable;
    cGpioGroup AesTerminations;

private:
    cGpioExpA();
    void InitPinStates();
    static cGpioExpA* pInstance;
};
