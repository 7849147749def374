/*
 * Stores recent readings in rings that overwrite their oldest entry. The meter monitor compares
 * the entries of its ring and reports only a change between frozen and thawed. The loudness
 * monitors here just collect readings, the DSP one with running maxima as well.
 */
#include "FreezeMonitors.h"

const char* MmStateText(int State) {
    switch (State) {
        case MM_THAWED:
            return "thawed";
        case MM_FROZEN:
            return "frozen";
        default:
            return "Unknown";
    }
}

cMeterMonitor::cMeterMonitor() {
    // All different, so nothing starts frozen.
    for (int i = 0; i < MM_RING; i++) {
        LastReadingPeak[i] = static_cast<int16_t>(i);
        LastReadingAve[i] = static_cast<int16_t>(i);
        LastReadingPi[i] = 0;
    }
}

void cMeterMonitor::AddNewReading(int16_t Peak, int16_t Ave, int16_t Led) {
    LastReadingPeak[Index] = Peak;
    LastReadingAve[Index] = Ave;
    LastReadingPi[Index] = Led;
    Index = (Index + 1) % MM_RING;
}

// Slot 0 can serve as the reference wherever Index stands, because equality does not depend on
// order. Values are hundredths of a dB: ten readings of -9799 (-97.99 dB) count as frozen, ten of
// -9800 do not. A stream that stays frozen returns true once, then false until it thaws.
bool cMeterMonitor::DetermineState() {
    // Signals at or below -98 dB never count as frozen.
    bool Frozen = LastReadingPeak[0] >= -9799 && LastReadingAve[0] >= -9799;
    for (int i = 1; Frozen && i < MM_RING; i++)
        Frozen = LastReadingPeak[i] == LastReadingPeak[0] && LastReadingAve[i] == LastReadingAve[0];
    CurrentState = Frozen ? MM_FROZEN : MM_THAWED;
    if (CurrentState == LastReportedState) return false;
    LastReportedState = CurrentState;
    return true;
}

cLoudnessMonitor::cLoudnessMonitor() {
    for (int v = 0; v < 8; v++)
        for (int i = 0; i < MM_RING; i++) Ring[v][i] = i;
}

void cLoudnessMonitor::AddNewReading(const int16_t Values[8]) {
    for (int v = 0; v < 8; v++) Ring[v][Index] = Values[v];
    Index = (Index + 1) % MM_RING;
}

cLuDspMonitor::cLuDspMonitor() {
    for (int i = 0; i < MM_RING; i++) {
        Momentary[i] = static_cast<uint64_t>(i);
        Peak[i] = static_cast<uint32_t>(i);
    }
}

void cLuDspMonitor::AddNewReading(uint64_t Sample, uint16_t NewPeak) {
    Momentary[Index] = Sample;
    Peak[Index] = NewPeak;
    // The maxima outlive the ring: a peak still counts after its slot is overwritten.
    if (Sample > MaxMomentary) MaxMomentary = Sample;
    if (NewPeak > MaxPeak) MaxPeak = NewPeak;
    Index = (Index + 1) % MM_RING;
}
