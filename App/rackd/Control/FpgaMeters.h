#pragma once
// Peak and average levels of the 16 mixer channels.

#include <cstdint>

#include "FpgaCore.h"

constexpr int16_t METER_NO_READING = -9900;  // hundredths of a dB

// Wire layout of the three value frames of "MeterData".
struct MeterData_s {
    int16_t Peak[16];
    int16_t Average[16];
    uint32_t PhaseIndicator;
};

class cFpgaPhase;
class cMeterStates;

class cFpgaMeters : public cFpgaCoreInstance {
public:
    static cFpgaMeters* GetInstance();
    static void DeleteInstance();

    void Init();
    bool GetRawData();
    const MeterData_s* GetChannelAdjustedData();

    // A linear level (full scale 32767) in hundredths of a dB, truncated
    // toward zero; 0 reads as 1.
    static int16_t ConvertLevel(uint16_t Raw);
    // Blanks invalid channels, clears the phase bits of pairs that are not
    // valid or quiet and returns the mask of decoder-fed meters with signal.
    static uint32_t AdjustChannels(MeterData_s* pData, const bool Valid[16], uint32_t DolbyChannels);

    MeterData_s MeterData;
    static const MeterData_s ZeroData;

private:
    cFpgaMeters();
    static cFpgaPhase* pFpgaPh;
    static cMeterStates* pMeterStates;
    static cFpgaMeters* pInstance;
};
