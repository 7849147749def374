#pragma once
// One pin of a GPIO expander, seen as a cGpio.

#include <cstdint>

#include "Gpio.h"

class cGpioExp;

class cGpioExpPin : public cGpio {
public:
    // The expander is not owned.
    cGpioExpPin(const char* pInitName, cGpioExp* pInitDevice, uint8_t InitDevicePinNumber);

    PinStates_e GetPin() override;
    void SetPin(PinStates_e NewState) override;
    // With a pin of the same expander: both in one write of the chip.
    void SetPinWith(cGpio* pOther, PinStates_e Mine, PinStates_e Theirs) override;

    cGpioExp* pDevice;
    uint8_t PinNumber;
};
