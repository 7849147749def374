#pragma once
// Current, lowest and highest value of a reading, with an optional range.

#include <cstdint>

class cMinMaxCur {
public:
    cMinMaxCur();
    ~cMinMaxCur();

    void Reset(int NewMin, int NewCur, int NewMax);
    // Turns range checking on; it stays on.
    void SetLimits(int NewLowLimit, int NewHighLimit);
    void Update(int NewCur);

    int32_t Min;
    int32_t Max;
    int32_t Cur;
    int32_t LowLimit;
    int32_t HighLimit;
    bool LimitsSet;
    bool OutOfRange;
};
