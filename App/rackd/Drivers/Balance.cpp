/*
 * Turns a balance position into the attenuation of one side, using the mean of a linear and a sine
 * curve as the gain.
 */
#include "Balance.h"

#include <cmath>

// At 127 the right side has x = 0.498 and g = 0.60, about -4.4 dB, which returns 9. Position 255
// returns 0 and position 0 returns 255. The left side mirrors x.
uint8_t GetBalanceDbx2FromLinearInt(uint8_t Balance, bool RightSide) {
    float x = static_cast<float>(Balance) / 255.0f;
    if (!RightSide) x = 1.0f - x;
    const float g = (x + std::sin(x * static_cast<float>(M_PI) / 2.0f)) / 2.0f;
    // The logarithm of zero has no finite value, so silence is handled first.
    if (g <= 0.0f) return 255;
    const float a = 20.0f * std::log10(g);
    if (a <= -127.5f) return 255;
    return static_cast<uint8_t>(std::lround(-2.0f * a));
}

uint8_t GetRightBalanceDbx2FromLinearInt(uint8_t Balance) {
    return GetBalanceDbx2FromLinearInt(Balance, true);
}

uint8_t GetLeftBalanceDbx2FromLinearInt(uint8_t Balance) {
    return GetBalanceDbx2FromLinearInt(Balance, false);
}
