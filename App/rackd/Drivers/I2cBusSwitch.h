#pragma once
// An I2C bus switch: one control byte whose low four bits connect its four
// downstream channels.

#include "I2cDevice.h"

class cI2cBusSwitch : public cI2cDevice {
public:
    cI2cBusSwitch(uint8_t NewAddress, eBusNames NewBus, const char* pName);

    // Each true on failure.
    bool Connect(uint8_t BusNum);
    bool Disconnect(uint8_t BusNum);
    bool DisconnectAll();
    bool PerformSwitch();

    uint8_t SwitchState;
    // The chip was last seen holding SwitchState; asking for the same state
    // again then costs no bus time.
    bool InSync;

private:
    bool SwitchTo(uint8_t NewState);
    bool SwitchFailing = false;
};

void I2cSwitchesCreate();
void I2cSwitchesCleanup();
bool I2cSwitchesDisconnect();
// Only the given channel of the given switch connected; true when either the
// disconnect or the connect failed.
bool I2cSwitchSelect(cI2cBusSwitch* pBs, uint8_t Channel);
cI2cBusSwitch* I2cSwitchMadiSdi1();
cI2cBusSwitch* I2cSwitchSdi2();
