#pragma once
// The FPGA mixer: per-channel gain and delay, speaker-pair delay,
// reference-level gain and the master volume with its ramp.

#include <cstdint>

#include "FpgaCore.h"

constexpr uint16_t GAIN_UNITY = 16384;

// Master volume law: 0..255 to dB (0 is below the gain floor).
float MasterVolumeToDb(uint8_t Volume);

class cFpgaMixer : public cFpgaCoreInstance {
public:
    static cFpgaMixer* GetInstance();
    static void DeleteInstance();

    static uint16_t ConvertDbToCoeff(double Db);
    void WriteMasterVolume(uint8_t Volume, bool Force);
    // True when a register write failed: the FPGA may not hold the value.
    bool WriteChannelTrim(uint8_t Channel, float Db);
    bool WriteChannelCoefficient(uint16_t Coefficient, uint8_t Channel);
    bool WriteChannelDelay(uint8_t Channel, uint8_t DelayMs);
    void WriteSpeakerDelay(uint8_t Delay);
    void SetRefLevel(int8_t Analog, int8_t Digital);
    void Init();

    bool VersionMute;
    uint8_t MasterVolume;
    int8_t OutputTrimDb;
    uint8_t RampStepSize;

private:
    cFpgaMixer();
    ~cFpgaMixer();
    bool WritePlain(uint8_t Map, uint8_t Value);
    static cFpgaMixer* pInstance;
};
