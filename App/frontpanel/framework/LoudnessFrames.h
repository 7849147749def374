#pragma once
// The loudness readings and their binary "LoudnessData" message, read
// without Qt.

#include <czmq.h>

#include <cstdint>

struct LoudnessRawData_t {
    int16_t MomentaryMax;  // tenths
    int16_t Momentary;     // tenths
    int16_t ShortTerm;     // tenths
    int16_t Integrated;    // tenths
    int16_t Range;         // tenths
    int16_t Programme;     // tenths
    int16_t Peak;          // hundredths
    int16_t PeakMax;       // hundredths
};

namespace FpLoudness {
// The topic frame and eight value frames of at least two bytes each (the
// first two taken, little-endian). False, with *pOut untouched, otherwise.
bool ReadFrames(zmsg_t* pMessage, LoudnessRawData_t* pOut);
}  // namespace FpLoudness
