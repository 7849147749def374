/*
 * Loads one AES receiver from a register table, then polls its error and interrupt registers to
 * learn whether it is locked. Init and UpdateStatus return true on failure.
 */
#include "AesRx.h"

#include <cstdio>

// Init writes the rows in this order, so register 0x04 is set after the others.
static const RwRegister_s AesRxInitRegs[] = {
    {0x00, 0x00, 0x4C}, {0x01, 0xA8, 0xFF}, {0x02, 0x09, 0xFF}, {0x03, 0x00, 0xFF},
    {0x05, 0x85, 0xFF}, {0x06, 0x7F, 0x7F}, {0x07, 0x20, 0x7F}, {0x04, 0x80, 0xFF},
};
static constexpr uint8_t AES_ERROR_REG = 0x0C;
static constexpr uint8_t AES_ERROR_UNLOCK = 0x10;
static constexpr uint8_t AES_INTERRUPT_REG = 0x0D;
static constexpr uint8_t AES_INTERRUPT_MASK = 0x20;

cAesRx::cAesRx(uint8_t NewAddress, const char* pName)
    : cI2cDevice(NewAddress, I2C_BUS_0, pName), Locked(false), ErrorBits(0), InterruptBits(0) {}

bool cAesRx::Init() {
    bool Failed = false;
    // A failed row does not stop the loop; the remaining rows are still written and one message
    // covers them all.
    for (const RwRegister_s& Row : AesRxInitRegs) Failed |= WriteReadCompare(&Row, true);
    if (Failed) printf("AES_ERROR : Unable to init AES receiver %s\n", Name);
    return Failed;
}

bool cAesRx::UpdateStatus() {
    RwRegister_s Error = {AES_ERROR_REG, 0, AES_ERROR_UNLOCK};
    RwRegister_s Interrupt = {AES_INTERRUPT_REG, 0, AES_INTERRUPT_MASK};
    bool Failed = ReadOneReg(&Error, true);
    // Both registers are read before either is stored, so ErrorBits and InterruptBits belong to
    // the same poll.
    Failed |= ReadOneReg(&Interrupt, true);
    if (Failed) {
        if (!ReadFailing) printf("AES_ERROR : Reading %s\n", Name);
        ReadFailing = true;
        return true;
    }
    if (ReadFailing) printf("AES_ERROR : Reading %s works again.\n", Name);
    ReadFailing = false;
    ErrorBits = Error.Value;
    InterruptBits = Interrupt.Value;
    Locked = Error.Value != AES_ERROR_UNLOCK;
    return false;
}
