// rackd: the hardware manager daemon.
#include <cstdio>

#include "Devices.h"
#include "ExternalGpio.h"
#include "I2cBus.h"
#include "MainCzmq.h"
#include "VersionsFp.h"

int main() {
    // Diagnostics are read line by line by whoever collects the output.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    InitI2cBusses();
    XGpioInit();
    VersionsGetFp();
    cDevices* pDevices = cDevices::GetInstance();
    if (pDevices->Init()) {
        printf("HWM ERR   : Unable to initialize devices.  Hardware manager exiting\n");
    } else {
        InitCzmqLoop();
        RunCzmqLoop();
        CleanupCzmqLoop();
    }
    DestroyVersionsFp();
    XGpioCleanup();
    CloseI2cBusses();
    return 0;
}
