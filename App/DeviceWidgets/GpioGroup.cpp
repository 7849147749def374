/*
 * Presents a set of owned pins as one byte, reaching each pin through its own virtual call, so the
 * pins of a group change one after another and not at the same instant.
 */
#include "GpioGroup.h"

#include <Platform/UnitAssert.h>

cGpioGroup::cGpioGroup() : pPins{} {}

cGpioGroup::~cGpioGroup() {
    for (cGpio*& pPin : pPins) {
        delete pPin;
        pPin = nullptr;
    }
}

void cGpioGroup::InsertPin(uint8_t PinPosition, cGpio* pNewPin) {
    UNIT_ASSERT(pNewPin != nullptr);
    UNIT_ASSERT(PinPosition < kNumSlots);
    // Inserting the same pin again must not delete it, or the slot would keep a dangling pointer.
    if (pPins[PinPosition] != pNewPin) delete pPins[PinPosition];
    pPins[PinPosition] = pNewPin;
}

uint8_t cGpioGroup::GetValue() {
    uint8_t Value = 0;
    // Going from slot 7 down leaves slot 0 in bit 0: with only slots 0 and 2 high the result is 5.
    for (int Slot = kNumSlots - 1; Slot >= 0; --Slot) {
        Value = static_cast<uint8_t>(Value << 1);
        if (pPins[Slot] != nullptr && pPins[Slot]->GetPin() == PIN_HIGH) Value |= 1;
    }
    return Value;
}

void cGpioGroup::SetValue(uint8_t NewValue) {
    for (uint8_t Slot = 0; Slot < kNumSlots; ++Slot) {
        if (pPins[Slot] == nullptr) continue;
        pPins[Slot]->SetPin(((NewValue >> Slot) & 1) ? PIN_HIGH : PIN_LOW);
    }
}
