/*
 * Maps levels to ranges and pixels from one table, which has to run upwards without gaps because
 * MeterLevelToY adds up the ranges from the bottom.
 */
#include "MeterScale.h"

RangeColorDef_s arrStRangeColorDef[NumMeterRanges] = {
    {-60.0f, -100.0f, 100.0f / 6.0f, QColor(0, 255, 0)},  {-50.0f, -60.0f, 100.0f / 6.0f, QColor(0, 255, 0)},
    {-40.0f, -50.0f, 100.0f / 6.0f, QColor(0, 255, 0)},   {-30.0f, -40.0f, 100.0f / 6.0f, QColor(0, 255, 0)},
    {-20.0f, -30.0f, 100.0f / 6.0f, QColor(255, 255, 0)}, {-10.0f, -20.0f, 100.0f / 12.0f, QColor(255, 0, 0)},
    {0.0f, -10.0f, 100.0f / 12.0f, QColor(255, 0, 0)},
};

int MeterRangeOf(float Level) {
    for (int r = 0; r < NumMeterRanges; ++r) {
        const RangeColorDef_s& R = arrStRangeColorDef[r];
        if (R.TopDb == R.BottomDb) continue;
        if (Level > int(R.BottomDb) && Level <= int(R.TopDb)) return r;
    }
    if (Level > arrStRangeColorDef[NumMeterRanges - 1].TopDb) return NumMeterRanges - 1;
    return -1;
}

int MeterRangeHeight(int Range, int Height) {
    // Cuts off fractions, so the ranges can add up to less than the bar: at 190 pixels, five of 31
    // and two of 15 make 185.
    return int(Height * arrStRangeColorDef[Range].SharePercent / 100.0f);
}

int MeterLevelToY(float Level, int y, int Height) {
    for (int r = 0; r < NumMeterRanges; ++r) {
        const RangeColorDef_s& R = arrStRangeColorDef[r];
        if (R.TopDb == R.BottomDb) continue;
        // With y 200 and Height 190, -25 dB passes four full ranges (124) and half of the fifth
        // (15), giving 61.
        if (Level > int(R.TopDb)) {
            y -= MeterRangeHeight(r, Height);
        } else {
            if (Level > int(R.BottomDb)) {
                y -= int(Height * R.SharePercent / 100.0f * (Level - R.BottomDb) / (R.TopDb - R.BottomDb));
            }
            break;
        }
    }
    return y;
}

int HundredthsToWholeDb(int Hundredths) {
    // Adding 99 rounds negatives down: -50 gives -1, -100 gives -1, -101 gives -2.
    return Hundredths >= 0 ? Hundredths / 100 : -((-Hundredths + 99) / 100);
}
