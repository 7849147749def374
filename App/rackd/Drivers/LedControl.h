#pragma once
// The front-panel status LED: green (ok), flashing yellow (no or unknown
// status), red (error).

#include <cstdint>

#include "Gpio.h"
#include "ZmqUtils.h"

enum FledColor_e : uint8_t {
    FLED_OFF = 0,
    FLED_FLASH_YELLOW = 1,
    FLED_GREEN = 2,
    FLED_RED = 3,
    FLED_UNKNOWN = 4,
    FLED_NUM_COLORS = 5,
};

void LcSetLedPins(cGpio* pInitGreenPin, cGpio* pInitRedPin);
void LcUpdateLedUnitState(teSystemStatus Status);
void UpdateLedState(FledColor_e Color);
// Drops the pins (their expander is being deleted).
void LcClearLedPins();
