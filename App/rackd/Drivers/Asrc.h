#pragma once
// The asynchronous sample-rate converter of the AES input path (AK4128).

#include "GpioProc.h"
#include "I2cDevice.h"

class cAsrc : public cI2cDevice {
public:
    static cAsrc* GetInstance();
    static void DeleteInstance();

    bool Init();
    void Run();
    void Resync();
    bool SetBypassMode(bool Bypass);

    cGpioProc AsyncPin;
    bool InBypassMode;

private:
    cAsrc();
    // The last mode change failed: the chip may be in either mode.
    bool ModeUncertain;
    static cAsrc* pInstance;
};
