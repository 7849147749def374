#pragma once
// 16-sample shift-register debouncer: a state only after 16 equal samples.

#include <cstdint>

enum DebounceStatus_e {
    DR_FALSE = 0,
    DR_TRUE = 1,
    DR_UNSTABLE = 2,
};

class cDebouncer {
public:
    cDebouncer();

    void AddSample(bool NewSample);
    void UpdateStatus();

    uint16_t LastReadings;  // newest sample in bit 0
    uint8_t NumSamples;     // counted up to 16
    DebounceStatus_e Status;
};
