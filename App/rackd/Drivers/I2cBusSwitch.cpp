/*
 * Drives two I2C bus switches so that several devices with the same address can share one bus.
 * Each switch object keeps the wanted channel mask and sends it to the chip, then trusts it only
 * after reading it back. I2cSwitchesCreate has to run before any select or disconnect, because
 * those assert on the two shared pointers.
 */
#include "I2cBusSwitch.h"

#include <Platform/UnitAssert.h>

#include <cstdio>

static cI2cBusSwitch* pIbsMadiSdi1 = nullptr;
static cI2cBusSwitch* pIbsSdi2 = nullptr;

cI2cBusSwitch::cI2cBusSwitch(uint8_t NewAddress, eBusNames NewBus, const char* pName)
    : cI2cDevice(NewAddress, NewBus, pName), SwitchState(0), InSync(false) {}

bool cI2cBusSwitch::SwitchTo(uint8_t NewState) {
    // False means success, so a switch known to hold the mask costs no traffic. The constructor
    // leaves InSync false, which makes the first DisconnectAll reach the chip even though the mask
    // is already 0.
    if (InSync && NewState == SwitchState) return false;
    SwitchState = NewState;
    return PerformSwitch();
}

bool cI2cBusSwitch::Connect(uint8_t BusNum) {
    UNIT_ASSERT((4) > BusNum);
    // Channels add up: with mask 0x01, Connect(2) asks for 0x05.
    return SwitchTo(static_cast<uint8_t>(SwitchState | (1u << BusNum)));
}

bool cI2cBusSwitch::Disconnect(uint8_t BusNum) {
    UNIT_ASSERT((4) > BusNum);
    return SwitchTo(static_cast<uint8_t>(SwitchState & ~(1u << BusNum)));
}

bool cI2cBusSwitch::DisconnectAll() { return SwitchTo(0); }

bool cI2cBusSwitch::PerformSwitch() {
    uint8_t Control = SwitchState & 0x0F;
    uint8_t ReadBack = 0;
    const bool Failed = Write(&Control, 1, true) || Read(&ReadBack, 1, true) || (ReadBack & 0x0F) != Control;
    // Asked for on every cage poll: a lasting failure is reported once.
    if (Failed && !SwitchFailing) printf("I2C Error : Bus switch failed for %s.\n", Name);
    SwitchFailing = Failed;
    InSync = !Failed;
    return Failed;
}

void I2cSwitchesCreate() {
    I2cSwitchesCleanup();
    pIbsMadiSdi1 = new cI2cBusSwitch(0x77, I2C_BUS_0, "I2c Sdi1 Bus XP");
    pIbsSdi2 = new cI2cBusSwitch(0x70, I2C_BUS_0, "I2c Sdi2 Bus XP");
    pIbsMadiSdi1->DisconnectAll();
    pIbsSdi2->DisconnectAll();
}

void I2cSwitchesCleanup() {
    delete pIbsMadiSdi1;
    delete pIbsSdi2;
    pIbsMadiSdi1 = nullptr;
    pIbsSdi2 = nullptr;
}

bool I2cSwitchesDisconnect() {
    UNIT_ASSERT(nullptr != pIbsMadiSdi1);
    UNIT_ASSERT(nullptr != pIbsSdi2);
    bool Failed = pIbsMadiSdi1->DisconnectAll();
    // The second switch is told to disconnect even when the first one failed.
    Failed |= pIbsSdi2->DisconnectAll();
    return Failed;
}

bool I2cSwitchSelect(cI2cBusSwitch* pBs, uint8_t Channel) {
    UNIT_ASSERT(nullptr != pBs);
    bool Failed = I2cSwitchesDisconnect();
    Failed |= pBs->Connect(Channel);
    return Failed;
}

cI2cBusSwitch* I2cSwitchMadiSdi1() { return pIbsMadiSdi1; }
cI2cBusSwitch* I2cSwitchSdi2() { return pIbsSdi2; }
