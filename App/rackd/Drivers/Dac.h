#pragma once
// The headphone and line-output DAC (PCM1690) on I2C bus 0.

#include "I2cDevice.h"
#include "RackdTypes.h"

class cDac : public cI2cDevice {
public:
    cDac(uint8_t NewAddress, eBusNames Bus, const char* pName);
    bool Init();
    bool Reset();
    void Mute();
    void MuteImmediate();
    void Unmute();
    void Resync();
    void SetBalance(Balance_e Balance);
};
