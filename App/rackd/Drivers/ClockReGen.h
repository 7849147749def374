#pragma once
// The SDI video clock regenerator (Si5324) on I2C bus 0.

#include "I2cDevice.h"

class cClockReGen : public cI2cDevice {
public:
    cClockReGen(uint8_t NewAddress, eBusNames Bus, const char* pName, const RwRegister_s* pInitRegs,
                int NumRegs);
    bool Init();
    bool InitRegisters();
    // True when the clock is stable.
    bool ClockIsStable();
    bool WaitForClocksStable();

    const RwRegister_s* pDeviceRegs;
    int NumDeviceRegs;
};

// Writes a register table in order with write-read-compare; the first row
// that still fails ends the write (true).
bool WriteClockTable(cI2cDevice* pDevice, const RwRegister_s* pRegs, int NumRegs);
// Polls IsStable every 1 ms until it answers true (false) or the time-out.
bool WaitForStable(cI2cDevice* pDevice, bool (*IsStable)(cI2cDevice*), uint32_t TimeoutMs);

constexpr uint32_t StabilizeTimeoutMs = 30000;
