#pragma once
// An I2C GPIO expander. Whether the chip is there is decided once, at
// construction; an absent expander reads as unknown and ignores writes.

#include <cstdint>

#include "Gpio.h"
#include "GpioProc.h"
#include "I2cDevice.h"

class cGpioExp : public cI2cDevice {
public:
    cGpioExp(uint8_t NewI2cAddress, eBusNames NewBusName, const char* pNewDeviceName,
             eGpioProcModule InitInterruptPinModule, eGpioProcPinNum InitInterruptPinNumber,
             const RwRegister_s* pDeviceRegs, int NumDeviceRegs);
    virtual ~cGpioExp();

    virtual PinStates_e GetPin(uint8_t PinNum) = 0;
    virtual void SetPin(uint8_t PinNum, PinStates_e NewState) = 0;
    // Two pins at once, in one write where the chip allows it, so that no one
    // sees one pin changed without the other. Here: one after the other.
    virtual void SetPinPair(uint8_t PinA, PinStates_e StateA, uint8_t PinB, PinStates_e StateB);
    virtual GpioPinTypes_e GetPinType(uint8_t PinNum) = 0;
    // True when the inputs were read because the expander flagged a change.
    virtual bool ScanInputs() = 0;

    // Writes the register table with read-back, carrying on past failures;
    // RegistersWritten tells whether every row took.
    void InitRegisters();

    cGpioExp(const cGpioExp&) = delete;
    cGpioExp& operator=(const cGpioExp&) = delete;

    bool ExpanderExists;
    bool RegistersWritten = false;
    cGpioProc* pInterruptPin;
    const RwRegister_s* pDeviceRegs;
    int NumDeviceRegs;
};
