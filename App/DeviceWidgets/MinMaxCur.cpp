#include "MinMaxCur.h"

cMinMaxCur::cMinMaxCur()
    : Min(0), Max(0), Cur(0), LowLimit(0), HighLimit(0), LimitsSet(false), OutOfRange(false) {}

cMinMaxCur::~cMinMaxCur() = default;

void cMinMaxCur::Reset(int NewMin, int NewCur, int NewMax) {
    Min = NewMin;
    Cur = NewCur;
    Max = NewMax;
}

void cMinMaxCur::SetLimits(int NewLowLimit, int NewHighLimit) {
    LowLimit = NewLowLimit;
    HighLimit = NewHighLimit;
    LimitsSet = true;
}

void cMinMaxCur::Update(int NewCur) {
    Cur = NewCur;
    if (NewCur < Min) Min = NewCur;
    if (NewCur > Max) Max = NewCur;
    if (LimitsSet) OutOfRange = NewCur < LowLimit || NewCur > HighLimit;
}
