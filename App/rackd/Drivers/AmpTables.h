/*
 * Fixes the sizes of the amplifier tables and declares the sets chosen by enclosure height and
 * side.
 */
#pragma once
// Set-up of the class-D amplifiers for the 1 RU and 2 RU enclosures.

#include <cstdint>

// A row's index is its register address, so the block covers 0x00 to 0x32.
constexpr int AMP_NUM_REGS = 51;
constexpr int AMP_NUM_COEFFS = 64;
constexpr int AMP_LOW_CUT_COEFFS = 5;
// The low cut set fills coefficients 40 to 44.
constexpr uint8_t AMP_LOW_CUT_ADDRESS = 40;

extern const uint8_t ClassDAmpRegsTouch1RuLeft[AMP_NUM_REGS];
extern const uint8_t ClassDAmpRegsTouch1RuRight[AMP_NUM_REGS];
extern const uint8_t ClassDAmpRegsTouch2RuLeft[AMP_NUM_REGS];
extern const uint8_t ClassDAmpRegsTouch2RuRight[AMP_NUM_REGS];
extern const uint32_t ClassDAmpCoeffsTouch1Ru[AMP_NUM_COEFFS];
extern const uint32_t ClassDAmpCoeffsTouch2Ru[AMP_NUM_COEFFS];
extern const uint32_t CsLowCut60[AMP_LOW_CUT_COEFFS];
extern const uint32_t CsLowCut200[AMP_LOW_CUT_COEFFS];
