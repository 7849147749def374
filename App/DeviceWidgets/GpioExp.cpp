/*
 * Common base of the I2C expanders: it probes the chip, writes the register table it was given and
 * owns the optional interrupt pin.
 */
#include "GpioExp.h"

#include <Platform/UnitAssert.h>

#include <cstdio>

cGpioExp::cGpioExp(uint8_t NewI2cAddress, eBusNames NewBusName, const char* pNewDeviceName,
                   eGpioProcModule InitInterruptPinModule, eGpioProcPinNum InitInterruptPinNumber,
                   const RwRegister_s* pInitDeviceRegs, int InitNumDeviceRegs)
    : cI2cDevice(NewI2cAddress, NewBusName, pNewDeviceName),
      ExpanderExists(false),
      pInterruptPin(nullptr),
      pDeviceRegs(pInitDeviceRegs),
      NumDeviceRegs(InitNumDeviceRegs) {
    UNIT_ASSERT(pDeviceRegs != nullptr);
    UNIT_ASSERT(NumDeviceRegs >= 0);
    if (InitInterruptPinModule != GM_UNUSED) {
        pInterruptPin = new cGpioProc(InitInterruptPinModule, InitInterruptPinNumber, Name, GPIO_TYPE_INPUT);
    }
    // The probe comes first, so an absent chip gets no register writes.
    ExpanderExists = DeviceExists();
    if (ExpanderExists) InitRegisters();
}

cGpioExp::~cGpioExp() { delete pInterruptPin; }

// Plain fallback with two writes in turn; cGpioExpSx1509 overrides it to change both levels in one
// update.
void cGpioExp::SetPinPair(uint8_t PinA, PinStates_e StateA, uint8_t PinB, PinStates_e StateB) {
    SetPin(PinA, StateA);
    SetPin(PinB, StateB);
}

void cGpioExp::InitRegisters() {
    bool AnyFailed = false;
    for (int Index = 0; Index < NumDeviceRegs; ++Index) {
        // A failure does not end the loop, so the remaining registers are still written.
        if (WriteReadCompare(&pDeviceRegs[Index], true)) AnyFailed = true;
    }
    if (AnyFailed) std::printf("GPIO ERROR: Error initializing Gpio Expander %s\n", Name);
    // cGpioExpSx1509 reads this to decide whether to repeat the set-up before it trusts the
    // directions.
    RegistersWritten = !AnyFailed;
}
