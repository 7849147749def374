/*
 * Declares the driver for one amplifier chip, which keeps the last requested settings so that
 * repeated requests cost no bus traffic.
 */
#pragma once
// One class-D amplifier chip (STA323).

#include <cstdint>

#include "Gpio.h"
#include "I2cDevice.h"

enum teAmpMuteState : uint8_t {
    AMS_UNMUTE = 0,
    AMS_MUTE = 1,
    // Matches neither request, so the next Mute or Unmute is sure to write to the chip.
    AMS_UNKNOWN = 2,
};

// Tone settings the chip can hold: 2 dB per step, 0 dB at step 7.
constexpr int8_t AMP_TONE_MIN_DB = -14;
// The end stops follow from Db / 2 + 7: -14 dB gives step 0 and 16 dB gives step 15.
constexpr int8_t AMP_TONE_MAX_DB = 16;

class cAmpSta323 : public cI2cDevice {
public:
    cAmpSta323(uint8_t NewAddress, eBusNames Bus, const char* pName, const uint8_t* pInitRegs,
               const uint32_t* pInitCoeffs, cGpio* pInitResetPin);
    bool Init(bool PulseReset);
    void Mute();
    void Unmute();
    void MuteImmediate();
    // True when locked.
    bool PllIsLocked();
    void SetMasterBalance(uint8_t Attenuation);
    void SetTreble(int8_t Db);
    void SetBass(int8_t Db);
    void SetLowCutOn(bool On);

    bool WriteSingleCoeff(uint8_t Address, uint32_t Value);
    bool ReadSingleCoeff(uint8_t Address, uint32_t* pValue);
    bool WriteSingleSetCoeffs(uint8_t FirstAddress, const uint32_t* pValues);
    static uint8_t ToneRegisterValue(int8_t TrebleDb, int8_t BassDb);

    // The tables and the reset pin are borrowed: they are not copied or deleted here and have to
    // outlive this object.
    const uint8_t* pRegs;
    const uint32_t* pCoeffs;
    cGpio* pResetPin;
    teAmpMuteState LastMuteState;
    int8_t LastTrebleDb;
    int8_t LastBassDb;
    bool LastLowCutOn;

private:
    void Reset(bool Assert);
    bool InitRegs();
    bool InitCoeffs();
    bool WriteToneControls();
    bool WriteLowCut();
};
