#pragma once
// One AES3 receiver (CS8416) on I2C bus 0.

#include <cstdint>

#include "I2cDevice.h"

class cAesRx : public cI2cDevice {
public:
    cAesRx(uint8_t NewAddress, const char* pName);
    bool Init();
    // Refreshes Locked; a failed read keeps the last value.
    bool UpdateStatus();

    bool Locked;
    uint8_t ErrorBits;
    uint8_t InterruptBits;

private:
    // A receiver that cannot be read is reported when it starts failing
    // and when it answers again, not on every 10 ms poll.
    bool ReadFailing = false;
};
