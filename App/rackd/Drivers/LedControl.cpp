#include "LedControl.h"

#include <Platform/UnitAssert.h>

static cGpio* pStatusLedGreen = nullptr;
static cGpio* pStatusLedRed = nullptr;
static FledColor_e LastLedColor = FLED_UNKNOWN;

void LcSetLedPins(cGpio* pInitGreenPin, cGpio* pInitRedPin) {
    UNIT_ASSERT(nullptr != pInitGreenPin);
    UNIT_ASSERT(nullptr != pInitRedPin);
    pStatusLedGreen = pInitGreenPin;
    pStatusLedRed = pInitRedPin;
    LastLedColor = FLED_UNKNOWN;
}

void LcClearLedPins() {
    pStatusLedGreen = nullptr;
    pStatusLedRed = nullptr;
    LastLedColor = FLED_UNKNOWN;
}

void UpdateLedState(FledColor_e Color) {
    if (Color == LastLedColor && Color != FLED_FLASH_YELLOW) return;
    LastLedColor = Color;
    PinStates_e Green = PIN_LOW;
    PinStates_e Red = PIN_LOW;
    switch (Color) {
        case FLED_GREEN:
            Green = PIN_HIGH;
            break;
        case FLED_RED:
            Red = PIN_HIGH;
            break;
        case FLED_FLASH_YELLOW:
            Green = Red = pStatusLedGreen->GetPin() == PIN_HIGH ? PIN_LOW : PIN_HIGH;
            break;
        default:
            break;
    }
    // Both pins in one write where they share an expander, so no colour
    // between the old and the new one ever shows (a flashing LED went through
    // red on its way to dark). Pins apart are ordered so the LED never passes
    // through green on its way to yellow or dark, which reads as a good status.
    if (Green == PIN_HIGH && Red == PIN_HIGH) {
        pStatusLedRed->SetPinWith(pStatusLedGreen, Red, Green);
    } else {
        pStatusLedGreen->SetPinWith(pStatusLedRed, Green, Red);
    }
    // A pin that did not take its level (its expander did not answer) is set
    // again by the next update, even when the colour stays the same.
    if (pStatusLedGreen->GetPin() != Green || pStatusLedRed->GetPin() != Red) LastLedColor = FLED_UNKNOWN;
}

void LcUpdateLedUnitState(teSystemStatus Status) {
    if (pStatusLedGreen == nullptr || pStatusLedRed == nullptr) return;
    switch (Status) {
        case SS_OK:
            UpdateLedState(FLED_GREEN);
            break;
        case SS_UNKNOWN:
            UpdateLedState(FLED_FLASH_YELLOW);
            break;
        default:
            UpdateLedState(FLED_RED);
            break;
    }
}
