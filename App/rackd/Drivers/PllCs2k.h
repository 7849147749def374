#pragma once
// The CS2K clock multiplier on I2C bus 1: makes the audio master clock from
// the chosen reference by a programmable ratio.

#include <cstdint>

#include "I2cDevice.h"

enum UdrBaseAddress_e : uint8_t {
    CRSBA_0 = 134,
    CRSBA_1 = 138,
    CRSBA_2 = 142,
    CRSBA_3 = 146,
};

enum AudioClockFrameRate_e : uint32_t {
    ACFR_44_KHZ = 44100,
    ACFR_48_KHZ = 48000,
    ACFR_INT_211 = 192000,
};
using teAudioClockFrameRate = AudioClockFrameRate_e;

constexpr uint32_t LockTimeoutMs = 60000;
// 12.288 MHz / 24.576 MHz in 12.20 fixed point.
constexpr uint32_t FixedRatio = 0x80000;

class cPllCs2k : public cI2cDevice {
public:
    cPllCs2k(uint8_t NewAddress, eBusNames Bus, const char* pName, const RwRegister_s* pInitRegs,
             int NumRegs);
    bool Init();
    bool InitRegs();
    bool PrintVersion();
    bool WaitForLock();
    // True when locked.
    bool IsLocked();
    bool WriteUdr(UdrBaseAddress_e UdrBa, uint32_t Ratio);
    // True when the ratio was rejected or could not be written.
    bool CalculateUdRatioRegs(double PllOutFrequency, double PllInFrequency);
    void UseAudioRefRatio(teAudioClockFrameRate Afr);
    bool UseVideoRefRatio(double LinesPerSecond, double Fps);
    void EnableDevice();
    void DisableDevice();
    void EnableClockOutput();
    void DisableClockOutput();

    const RwRegister_s* pDeviceRegs;
    int NumDeviceRegs;
    double LastOutFrequency;
    double LastInFrequency;

private:
    bool LockReadFailing = false;
    bool EnableFailing = false;
    bool DisableFailing = false;
    bool OutputEnableFailing = false;
    bool OutputDisableFailing = false;
};
