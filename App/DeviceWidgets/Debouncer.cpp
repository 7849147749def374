/*
 * Settles a noisy input by shifting samples into a 16-bit history: the status is true or false
 * only while the last 16 samples agree.
 */
#include "Debouncer.h"

namespace {
constexpr uint8_t FULL_HISTORY = 16;
}

// Alternating bits match neither settled pattern.
cDebouncer::cDebouncer() : LastReadings(0xAAAA), NumSamples(0), Status(DR_UNSTABLE) {}

void cDebouncer::AddSample(bool NewSample) {
    if (NumSamples < FULL_HISTORY) ++NumSamples;
    LastReadings = static_cast<uint16_t>((LastReadings << 1) | (NewSample ? 1u : 0u));
    UpdateStatus();
}

void cDebouncer::UpdateStatus() {
    Status = DR_UNSTABLE;
    if (NumSamples < FULL_HISTORY) return;
    NumSamples = FULL_HISTORY;
    if (LastReadings == 0x0000) {
        Status = DR_FALSE;
    } else if (LastReadings == 0xFFFF) {
        Status = DR_TRUE;
    }
}
