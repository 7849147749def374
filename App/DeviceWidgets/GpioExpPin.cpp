/*
 * Presents one pin of an expander as a cGpio by passing each call on to the device with its pin
 * number.
 */
#include "GpioExpPin.h"

#include <Platform/UnitAssert.h>

#include "GpioExp.h"

cGpioExpPin::cGpioExpPin(const char* pInitName, cGpioExp* pInitDevice, uint8_t InitDevicePinNumber)
    : cGpio(pInitName, GPIO_SOURCE_SX1506, GPIO_TYPE_UNKNOWN),
      pDevice(pInitDevice),
      PinNumber(InitDevicePinNumber) {
    UNIT_ASSERT(pDevice != nullptr);
    SetPinType(pDevice->GetPinType(PinNumber));
}

PinStates_e cGpioExpPin::GetPin() { return pDevice->GetPin(PinNumber); }

void cGpioExpPin::SetPin(PinStates_e NewState) { pDevice->SetPin(PinNumber, NewState); }

void cGpioExpPin::SetPinWith(cGpio* pOther, PinStates_e Mine, PinStates_e Theirs) {
    auto* pSibling = dynamic_cast<cGpioExpPin*>(pOther);
    // A joint write needs both pins on the same chip. Otherwise, and for a null pointer, the base
    // class takes over, which asserts on null.
    if (pSibling == nullptr || pSibling->pDevice != pDevice) {
        cGpio::SetPinWith(pOther, Mine, Theirs);
        return;
    }
    pDevice->SetPinPair(PinNumber, Mine, pSibling->PinNumber, Theirs);
}
