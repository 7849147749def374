#pragma once
// Which meters are fed by the decoder, and which of those carry signal.

#include <cstdint>

class cMeterStates {
public:
    // Null when memory is short.
    static cMeterStates* GetInstance();
    static void DeleteInstance();
    void Reset();

    uint32_t mlDolbyChannels;   // bit n: meter n+1 takes its audio from the decoder
    uint32_t mlValidDolbyData;  // bit n: decoder-fed and at least -89.99 dB

private:
    cMeterStates();
    static cMeterStates* pInstance;
};
