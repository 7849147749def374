/*
 * Controls the DAC that feeds the headphone and XLR outputs: reset, register set-up, mute, resync
 * and balance. Reset and Init return true on failure; the other methods only print a message. Init
 * leaves the outputs muted, because its row for register 0x44 holds the same value as the mute
 * command, so Unmute has to follow before anything is heard.
 */
#include "Dac.h"

#include <Platform/Platform.h>

#include <cstdio>

#include "Balance.h"
#include "Timer.h"

static const RwRegister_s DacInitRegs[] = {
    {0x40, 0xEE, 0xFF}, {0x41, 0x01, 0x8F}, {0x42, 0xC0, 0xFF},
    {0x43, 0x00, 0xFF}, {0x44, 0xFF, 0xFF}, {0x46, 0x80, 0xB7},
};
static const WoRegister_s DacResetReg = {0x40, 0x00};
static const RwRegister_s DacMuteReg = {0x44, 0xFF, 0xFF};
static const RwRegister_s DacUnmuteReg = {0x44, 0xF0, 0xFF};
static const RwRegister_s DacResyncReg = {0x40, 0x40, 0x40};
static constexpr uint8_t DAC_CONTROL_REG = 0x40;
static constexpr uint8_t DAC_RESET_DONE = 0xC0;
static constexpr uint8_t DacHpLeftVolReg = 0x48;
static constexpr uint8_t DacHpRightVolReg = 0x49;
static constexpr uint8_t DacXlrLeftVolReg = 0x4A;
static constexpr uint8_t DacXlrRightVolReg = 0x4B;
static constexpr uint32_t DAC_RESET_TIMEOUT_MS = 3000;
static constexpr uint32_t DAC_RESYNC_TIMEOUT_MS = 1000;

cDac::cDac(uint8_t NewAddress, eBusNames Bus, const char* pName) : cI2cDevice(NewAddress, Bus, pName) {}

// Clears register 0x40 and polls about every 1 ms until both top bits read 1 again, for at most 3
// s. A failed read is ignored and tried again.
bool cDac::Reset() {
    cTimer Timer(DAC_RESET_TIMEOUT_MS);
    WriteOneRegWithAttempts(&DacResetReg);
    while (!Timer.HasTimedOut()) {
        Platform::Usleep(1000);
        uint8_t Control = 0;
        if (!ReadRegs(DAC_CONTROL_REG, &Control, 1, false) && (Control & DAC_RESET_DONE) == DAC_RESET_DONE)
            return false;
    }
    return true;
}

bool cDac::Init() {
    bool Failed = false;
    // Every row is written even after one has failed.
    for (const RwRegister_s& Row : DacInitRegs) Failed |= WriteReadCompare(&Row, true);
    if (Failed) printf("DAC_ERROR :(%11s) Unable to init DAC %s\n", Name, Name);
    return Failed;
}

void cDac::Mute() {
    if (WriteReadCompare(&DacMuteReg, true)) printf("I2C Error : \n\n ERROR: Unable to mute DAC \n");
}

// This chip has no faster way to mute here, so the call is the same as Mute.
void cDac::MuteImmediate() { Mute(); }

void cDac::Unmute() {
    if (WriteReadCompare(&DacUnmuteReg, true)) printf("I2C Error : \n\n ERROR: Unable to unmute DAC \n");
}

// Sets bit 6 of the control register and polls until it reads back as 1, for at most 1 s. Unlike
// in Reset, a single failed read ends the wait as a failure.
void cDac::Resync() {
    cTimer Timer(DAC_RESYNC_TIMEOUT_MS);
    bool Failed = WriteOneReg(&DacResyncReg, true);
    bool Done = false;
    while (!Failed && !Done) {
        if (Timer.HasTimedOut()) {
            Failed = true;
            break;
        }
        RwRegister_s Status = {DAC_CONTROL_REG, 0, 0x40};
        Failed = ReadOneReg(&Status, true);
        Done = !Failed && Status.Value == 0x40;
    }
    if (Failed) printf("I2C Error : Unable to resync %s.\n", Name);
}

void cDac::SetBalance(Balance_e Balance) {
    // The shift turns half-dB steps into whole dB, and the inversion makes a larger register value
    // louder. Attenuation 0 gives 255, 9 gives 4 and then 251, and 255 gives 127 and then 128. The
    // cast drops the upper bits that ~ sets after promotion to int.
    const uint8_t Left = static_cast<uint8_t>(~(GetLeftBalanceDbx2FromLinearInt(Balance) >> 1));
    const uint8_t Right = static_cast<uint8_t>(~(GetRightBalanceDbx2FromLinearInt(Balance) >> 1));
    // Headphone and XLR outputs get the same balance.
    const RwRegister_s Regs[] = {
        {DacHpLeftVolReg, Left, 0xFF},
        {DacHpRightVolReg, Right, 0xFF},
        {DacXlrLeftVolReg, Left, 0xFF},
        {DacXlrRightVolReg, Right, 0xFF},
    };
    bool Failed = false;
    for (const RwRegister_s& Reg : Regs) Failed |= WriteOneReg(&Reg, true);
    if (Failed) printf("DAC_ERROR :(%11s) Unable to write DAC balance data.\n", Name);
}
