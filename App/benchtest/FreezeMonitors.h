#pragma once
// Streams that stop changing: each monitor keeps its last ten readings.

#include <cstdint>

enum MmState_e : uint8_t {
    MM_THAWED = 0,
    MM_FROZEN = 1,
};

const char* MmStateText(int State);

constexpr int MM_RING = 10;

class cMeterMonitor {
public:
    cMeterMonitor();
    void AddNewReading(int16_t Peak, int16_t Ave, int16_t Led);
    // True when the state differs from the one last reported (which it
    // then becomes).
    bool DetermineState();
    int16_t LastReadingPeak[MM_RING];
    int16_t LastReadingAve[MM_RING];
    int16_t LastReadingPi[MM_RING];
    int Index = 0;
    MmState_e CurrentState = MM_THAWED;
    MmState_e LastReportedState = MM_THAWED;
};

class cLoudnessMonitor {
public:
    cLoudnessMonitor();
    // Values in wire order: max momentary .. peak.
    void AddNewReading(const int16_t Values[8]);
    bool DetermineState() { return false; }
    int Ring[8][MM_RING];
    int Index = 0;
    MmState_e CurrentState = MM_THAWED;
    MmState_e LastReportedState = MM_THAWED;
};

class cLuDspMonitor {
public:
    cLuDspMonitor();
    void AddNewReading(uint64_t Sample, uint16_t Peak);
    bool DetermineState() { return false; }
    uint64_t Momentary[MM_RING];
    uint32_t Peak[MM_RING];
    uint64_t MaxMomentary = 0;
    uint32_t MaxPeak = 0;
    int Index = 0;
    MmState_e CurrentState = MM_THAWED;
    MmState_e LastReportedState = MM_THAWED;
};
