/*
 * Brings up the clock generator in three steps: write the register table, reset the chip by
 * software, then wait until its status is good. Each step runs only if the one before succeeded.
 * The step methods return true on failure, whereas ClockIsStable returns true for a good clock.
 */
#include "ClockGen.h"

#include <Platform/UnitAssert.h>

#include <cstdio>

#include "ClockReGen.h"

static constexpr uint8_t SI5338_STATUS_REG = 218;
static constexpr uint8_t SI5338_STATUS_UNSTABLE = 0x15;
static constexpr uint8_t SI5338_SOFT_RESET_REG = 246;

cClockGen::cClockGen(uint8_t NewAddress, eBusNames Bus, const char* pName, const RwRegister_s* pInitRegs,
                     int NumRegs)
    : cI2cDevice(NewAddress, Bus, pName), pDeviceRegs(pInitRegs), NumDeviceRegs(NumRegs) {
    UNIT_ASSERT(nullptr != pDeviceRegs);
}

bool cClockGen::InitRegisters() { return WriteClockTable(this, pDeviceRegs, NumDeviceRegs); }

bool cClockGen::SoftwareReset() {
    uint8_t Reset[2] = {SI5338_SOFT_RESET_REG, 0x02};
    return Write(Reset, 2, true);
}

bool cClockGen::ClockIsStable() {
    uint8_t Status = 0;
    // A failed read counts as not stable, so the wait loop simply tries again.
    if (ReadRegs(SI5338_STATUS_REG, &Status, 1, false)) return false;
    // Bits 0, 2 and 4 each signal trouble: status 0x10 is unstable, while 0x08 is accepted.
    return (Status & SI5338_STATUS_UNSTABLE) == 0;
}

bool cClockGen::WaitForClocksStable() {
    // The lambda captures nothing, so it converts to the plain function pointer WaitForStable
    // takes; the cast is valid because this same object is passed in.
    return WaitForStable(
        this, [](cI2cDevice* p) { return static_cast<cClockGen*>(p)->ClockIsStable(); }, StabilizeTimeoutMs);
}

bool cClockGen::Init() {
    bool Failed = false;
    if (InitRegisters()) {
        printf("SI5338_ERR: Unable to write %s Regs.\n", Name);
        Failed = true;
    } else if (SoftwareReset()) {
        printf("SI5338_ERR: %s reset FAILED.\n", Name);
        Failed = true;
    } else if (WaitForClocksStable()) {
        printf("SI5338_ERR: %s did not stabilize.\n", Name);
        Failed = true;
    }
    if (Failed) printf("SI5338_ERR: Unable to initialize clock generator %s.\n", Name);
    return Failed;
}
