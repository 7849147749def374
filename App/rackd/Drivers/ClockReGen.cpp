/*
 * Brings up the video clock regenerator by writing its register table and waiting for a stable
 * clock, and holds the two helpers that the clock generator driver uses as well. The helpers
 * return true on failure or time-out, so callers can pass the result straight on.
 */
#include "ClockReGen.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>

#include <cstdio>

#include "Timer.h"

static constexpr uint8_t SI5324_STATUS_REG = 130;

bool WriteClockTable(cI2cDevice* pDevice, const RwRegister_s* pRegs, int NumRegs) {
    // An empty table writes nothing and counts as success.
    for (int i = 0; i < NumRegs; i++)
        if (pDevice->WriteReadCompare(&pRegs[i], true)) return true;
    return false;
}

bool WaitForStable(cI2cDevice* pDevice, bool (*IsStable)(cI2cDevice*), uint32_t TimeoutMs) {
    cTimer Timer(TimeoutMs);
    while (!Timer.HasTimedOut()) {
        // The sleep comes before the check, so even a clock that is already stable costs one wait
        // of about 1 ms.
        Platform::Usleep(1000);
        if (IsStable(pDevice)) return false;
    }
    return true;
}

cClockReGen::cClockReGen(uint8_t NewAddress, eBusNames Bus, const char* pName, const RwRegister_s* pInitRegs,
                         int NumRegs)
    : cI2cDevice(NewAddress, Bus, pName), pDeviceRegs(pInitRegs), NumDeviceRegs(NumRegs) {
    UNIT_ASSERT(nullptr != pDeviceRegs);
}

bool cClockReGen::InitRegisters() { return WriteClockTable(this, pDeviceRegs, NumDeviceRegs); }

bool cClockReGen::ClockIsStable() {
    uint8_t Status = 0;
    if (ReadRegs(SI5324_STATUS_REG, &Status, 1, false)) return false;
    // Here a set bit 0 means stable, the reverse of the clock generator's status bits.
    return (Status & 0x01) != 0;
}

bool cClockReGen::WaitForClocksStable() {
    return WaitForStable(
        this, [](cI2cDevice* p) { return static_cast<cClockReGen*>(p)->ClockIsStable(); },
        StabilizeTimeoutMs);
}

// Blocks the caller until the clock is stable, for up to StabilizeTimeoutMs (30 s) when no stable
// clock appears.
bool cClockReGen::Init() {
    bool Failed = InitRegisters();
    if (Failed) {
        printf("SI5334_ERR: Unable to write %s Regs.\n", Name);
    } else if (WaitForClocksStable()) {
        printf("SI5334_ERR: %s did not stabilize. \n", Name);
        Failed = true;
    }
    if (Failed) printf("SI5334_ERR: Unable to initialize clock generator %s\n", Name);
    return Failed;
}
