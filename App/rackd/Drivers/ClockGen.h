#pragma once
// The board's clock generator (Si5338) on I2C bus 0; also the internal
// audio reference.

#include "I2cDevice.h"

class cClockGen : public cI2cDevice {
public:
    cClockGen(uint8_t NewAddress, eBusNames Bus, const char* pName, const RwRegister_s* pInitRegs,
              int NumRegs);
    bool Init();
    bool InitRegisters();
    bool SoftwareReset();
    bool WaitForClocksStable();
    // True when every clock is stable.
    bool ClockIsStable();

    const RwRegister_s* pDeviceRegs;
    int NumDeviceRegs;
};
