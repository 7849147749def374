/*
 * Sets up one amplifier chip over I2C and changes its mute, tone, low cut and volume while it
 * runs. Init loads the register block and then the coefficients, reading both back, and ends
 * muted. After that the setters compare a request with the last one and skip the bus when nothing
 * changes; SetMasterBalance and MuteImmediate write every time. The bool results of set-up and
 * write methods are true on failure, but PllIsLocked returns true for a good state.
 */
#include "AmpSta323.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

#include "AmpTables.h"

static const RwRegister_s HardMute = {0x04, 0x00, 0x80};
// HardMute and SoftMute differ only in bit 7 of register 0x04; the mute itself is bit 0 of
// register 0x06.
static const RwRegister_s SoftMute = {0x04, 0x80, 0x80};
static const RwRegister_s AmpMute = {0x06, 0x01, 0x01};
static const RwRegister_s AmpUnmute = {0x06, 0x00, 0x01};
static constexpr uint8_t AMP_MASTER_VOLUME_REG = 0x07;
static constexpr uint8_t AMP_TONE_REG = 0x11;
static constexpr uint8_t AMP_PLL_STATUS_REG = 0x2D;
static constexpr uint8_t AMP_PLL_UNLOCKED = 0x80;
static constexpr uint8_t AMP_COEFF_ADDRESS_REG = 0x16;
static constexpr uint8_t AMP_COEFF_DATA_REG = 0x17;
static constexpr uint8_t AMP_COEFF_CONTROL_REG = 0x26;
static constexpr uint8_t AMP_COEFF_WRITE_ONE = 0x01;
static constexpr uint8_t AMP_COEFF_WRITE_SET = 0x02;
static constexpr uint8_t AMP_COEFF_READ_ONE = 0x04;
static constexpr int AMP_ATTEMPTS = 10;

cAmpSta323::cAmpSta323(uint8_t NewAddress, eBusNames Bus, const char* pName, const uint8_t* pInitRegs,
                       const uint32_t* pInitCoeffs, cGpio* pInitResetPin)
    : cI2cDevice(NewAddress, Bus, pName),
      pRegs(pInitRegs),
      pCoeffs(pInitCoeffs),
      pResetPin(pInitResetPin),
      LastMuteState(AMS_UNKNOWN),
      LastTrebleDb(0),
      LastBassDb(0),
      LastLowCutOn(false) {
    UNIT_ASSERT(nullptr != pInitRegs);
    UNIT_ASSERT(nullptr != pInitCoeffs);
    UNIT_ASSERT(nullptr != pResetPin);
}

// The reset line is active low, so asserting it drives the pin low.
void cAmpSta323::Reset(bool Assert) { pResetPin->SetPin(Assert ? PIN_LOW : PIN_HIGH); }

bool cAmpSta323::Init(bool PulseReset) {
    // The register load below overwrites the tone setting and the coefficient load the low cut, so
    // the remembered values go back to their defaults too.
    LastTrebleDb = 0;
    LastBassDb = 0;
    LastLowCutOn = false;
    if (PulseReset) {
        Reset(true);
        Platform::Usleep(1000);
        Platform::Usleep(1000);
        Reset(false);
        Platform::Usleep(1000);
        Platform::Usleep(1000);
    }
    bool Failed = InitRegs();
    // The coefficients are written only once the registers have been verified.
    if (!Failed) Failed = InitCoeffs();
    if (Failed) {
        printf("AMP_ERROR : - Init FAILED \n");
        return true;
    }
    // Some register blocks leave the master mute off; the speakers stay
    // silent until the device set first unmutes them.
    LastMuteState = AMS_UNKNOWN;
    Mute();
    return false;
}

bool cAmpSta323::InitRegs() {
    // The extra leading byte is the start register, 0x00; the whole block then goes out in one
    // transfer.
    uint8_t WriteBuf[1 + AMP_NUM_REGS];
    WriteBuf[0] = 0x00;
    memcpy(&WriteBuf[1], pRegs, AMP_NUM_REGS);
    for (int Attempt = 0; Attempt < AMP_ATTEMPTS; Attempt++) {
        if (Write(WriteBuf, sizeof(WriteBuf), true)) continue;
        uint8_t ReadBack[AMP_NUM_REGS];
        if (ReadRegs(0x00, ReadBack, AMP_NUM_REGS, true)) continue;
        bool Same = true;
        // The PLL status register lies inside the block but reports the chip's state, so it may
        // differ from the table without counting as a failure.
        for (int Reg = 0; Reg < AMP_NUM_REGS; Reg++)
            if (Reg != AMP_PLL_STATUS_REG && ReadBack[Reg] != pRegs[Reg]) Same = false;
        if (Same) return false;
    }
    printf("AMP_ERROR :  - All attempts to init the Class D failed.\n");
    return true;
}

// Selects the coefficient, asks the chip to fetch it, then reads three bytes, highest first. Bytes
// 0x12, 0x34, 0x56 give 0x123456. On failure *pValue is left untouched.
bool cAmpSta323::ReadSingleCoeff(uint8_t Address, uint32_t* pValue) {
    uint8_t SetAddress[2] = {AMP_COEFF_ADDRESS_REG, Address};
    uint8_t ReadOne[2] = {AMP_COEFF_CONTROL_REG, AMP_COEFF_READ_ONE};
    uint8_t Bytes[3] = {0, 0, 0};
    if (Write(SetAddress, 2, true) || Write(ReadOne, 2, true) || ReadRegs(AMP_COEFF_DATA_REG, Bytes, 3, true))
        return true;
    *pValue = static_cast<uint32_t>(Bytes[0]) << 16 | static_cast<uint32_t>(Bytes[1]) << 8 | Bytes[2];
    return false;
}

bool cAmpSta323::WriteSingleCoeff(uint8_t Address, uint32_t Value) {
    for (int Attempt = 0; Attempt < AMP_ATTEMPTS; Attempt++) {
        // The transfer starts at the address register and runs on into the data registers. Only
        // the low 24 bits of Value are sent, which is why the comparison below masks it.
        uint8_t Data[5] = {AMP_COEFF_ADDRESS_REG, Address, static_cast<uint8_t>(Value >> 16),
                           static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value)};
        uint8_t WriteOne[2] = {AMP_COEFF_CONTROL_REG, AMP_COEFF_WRITE_ONE};
        if (Write(Data, 5, true) || Write(WriteOne, 2, true)) continue;
        uint32_t ReadBack = 0;
        if (!ReadSingleCoeff(Address, &ReadBack) && ReadBack == (Value & 0xFFFFFF)) return false;
    }
    printf("AMP_ERROR :  -- All attempts to write single coefficient to Class-D failed.\n");
    return true;
}

bool cAmpSta323::InitCoeffs() {
    for (uint8_t Address = 0; Address < AMP_NUM_COEFFS; Address++)
        if (WriteSingleCoeff(Address, pCoeffs[Address])) return true;
    return false;
}

// Replaces five consecutive coefficients with one transfer, so the filter is not left with a mix
// of old and new values between writes. Each attempt sends the whole set again and then checks
// every coefficient by reading it back.
bool cAmpSta323::WriteSingleSetCoeffs(uint8_t FirstAddress, const uint32_t* pValues) {
    uint8_t Data[18];
    Data[0] = AMP_COEFF_ADDRESS_REG;
    Data[1] = FirstAddress;
    for (int i = 0; i < AMP_LOW_CUT_COEFFS; i++) {
        Data[2 + 3 * i] = static_cast<uint8_t>(pValues[i] >> 16);
        Data[3 + 3 * i] = static_cast<uint8_t>(pValues[i] >> 8);
        Data[4 + 3 * i] = static_cast<uint8_t>(pValues[i]);
    }
    // Data[1] goes to register 0x16, so Data[17] lands 16 registers further on, at 0x26, the
    // control register. The last byte of the transfer thus starts the write of the set.
    Data[17] = AMP_COEFF_WRITE_SET;
    for (int Attempt = 0; Attempt < AMP_ATTEMPTS; Attempt++) {
        if (Write(Data, sizeof(Data), true)) continue;
        bool Same = true;
        for (uint8_t i = 0; i < AMP_LOW_CUT_COEFFS && Same; i++) {
            uint32_t ReadBack = 0;
            Same = !ReadSingleCoeff(static_cast<uint8_t>(FirstAddress + i), &ReadBack) &&
                   ReadBack == (pValues[i] & 0xFFFFFF);
        }
        if (Same) return false;
    }
    printf("AMP_ERROR : WSSC Failed all attempts to write coefficients.\n");
    return true;
}

bool cAmpSta323::WriteLowCut() {
    // Switching the low cut off does not remove the filter; it loads the CsLowCut60 set instead.
    if (WriteSingleSetCoeffs(AMP_LOW_CUT_ADDRESS, LastLowCutOn ? CsLowCut200 : CsLowCut60)) {
        printf("AMP_ERROR : Unable to write low cut settings.\n");
        return true;
    }
    return false;
}

// Integer division drops the remainder towards zero: 5 dB gives step 9, the same as 4 dB, and -1
// dB gives step 7, the same as 0 dB.
static int ToneStep(int8_t Db) {
    // Values beyond the chip's range are held at its end stops.
    int Step = Db / 2 + 7;
    if (Step < 0) Step = 0;
    if (Step > 15) Step = 15;
    return Step;
}

uint8_t cAmpSta323::ToneRegisterValue(int8_t TrebleDb, int8_t BassDb) {
    // Treble takes the high four bits and bass the low four. Treble 4 dB is step 9 and bass -6 dB
    // is step 4, which gives 0x94.
    return static_cast<uint8_t>(ToneStep(BassDb) | (ToneStep(TrebleDb) << 4));
}

bool cAmpSta323::WriteToneControls() {
    // Both tones share one register, so a change to either one writes both remembered values.
    const RwRegister_s Tone = {AMP_TONE_REG, ToneRegisterValue(LastTrebleDb, LastBassDb), 0xFF};
    return WriteReadCompare(&Tone, true);
}

void cAmpSta323::SetTreble(int8_t Db) {
    if (Db == LastTrebleDb) return;
    LastTrebleDb = Db;
    WriteToneControls();
}

void cAmpSta323::SetBass(int8_t Db) {
    if (Db == LastBassDb) return;
    LastBassDb = Db;
    WriteToneControls();
}

void cAmpSta323::SetLowCutOn(bool On) {
    if (On == LastLowCutOn) return;
    LastLowCutOn = On;
    WriteLowCut();
}

void cAmpSta323::SetMasterBalance(uint8_t Attenuation) {
    const RwRegister_s Volume = {AMP_MASTER_VOLUME_REG, Attenuation, 0xFF};
    WriteReadCompare(&Volume, true);
}

void cAmpSta323::Mute() {
    if (LastMuteState == AMS_MUTE) return;
    LastMuteState = AMS_MUTE;
    WriteReadCompare(&AmpMute, true);
}

void cAmpSta323::Unmute() {
    if (LastMuteState == AMS_UNMUTE) return;
    LastMuteState = AMS_UNMUTE;
    // MuteImmediate may have cleared bit 7 of register 0x04, so it is set again before the
    // amplifier is unmuted.
    WriteReadCompare(&SoftMute, true);
    WriteReadCompare(&AmpUnmute, true);
}

// Writes without looking at LastMuteState, then records the mute so that a following Mute has
// nothing to do.
void cAmpSta323::MuteImmediate() {
    WriteReadCompare(&HardMute, true);
    WriteReadCompare(&AmpMute, true);
    LastMuteState = AMS_MUTE;
}

bool cAmpSta323::PllIsLocked() {
    RwRegister_s Status = {AMP_PLL_STATUS_REG, 0, AMP_PLL_UNLOCKED};
    // A chip that cannot be read counts as not locked.
    if (ReadOneReg(&Status, true)) return false;
    return Status.Value == 0;
}
