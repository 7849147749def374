#pragma once
// The level scale shared by every bar: seven ranges of unequal height.

#include <QColor>

struct RangeColorDef_s {
    float TopDb;
    float BottomDb;
    float SharePercent;  // share of the bar height
    QColor Color;
};

constexpr int NumMeterRanges = 7;
extern RangeColorDef_s arrStRangeColorDef[NumMeterRanges];

// Index of the range that holds a level (bottom < level <= top), 6 above the
// top of the scale, -1 at or below its bottom.
int MeterRangeOf(float Level);

// Height in pixels of range r in a bar of height H.
int MeterRangeHeight(int Range, int Height);

// Vertical position of a level inside a bar whose bottom edge is y.
int MeterLevelToY(float Level, int y, int Height);

// Whole dB from hundredths, rounded down so that any reading below full scale
// stays below 0 dB.
int HundredthsToWholeDb(int Hundredths);
