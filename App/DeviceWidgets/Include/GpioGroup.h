#pragma once
// Up to eight pins read and written as one byte; slot n is bit n.

#include <cstdint>

#include "Gpio.h"

class cGpioGroup {
public:
    static constexpr uint8_t kNumSlots = 8;

    cGpioGroup();
    ~cGpioGroup();

    // The group owns the pin; a pin already in the slot is deleted.
    void InsertPin(uint8_t PinPosition, cGpio* pNewPin);
    // Empty slots and pins in any state but high read as 0.
    uint8_t GetValue();
    // Empty slots are skipped.
    void SetValue(uint8_t NewValue);

    cGpioGroup(const cGpioGroup&) = delete;
    cGpioGroup& operator=(const cGpioGroup&) = delete;

    cGpio* pPins[kNumSlots];
};
