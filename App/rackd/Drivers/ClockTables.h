/*
 * Declares the clock chips' register tables together with their row counts, which a driver needs
 * alongside the table pointer.
 */
#pragma once
// Register tables of the clock chips.

#include "I2cDevice.h"

constexpr int SDI_CONFIG_HD_ROWS = 43;
constexpr int CLOCK_GEN_SI5338_ROWS = 350;
constexpr int CS2K_CONFIG_ROWS = 9;

extern const RwRegister_s sdi_config_hd[SDI_CONFIG_HD_ROWS];
extern const RwRegister_s ClockGenSi5338Regs[CLOCK_GEN_SI5338_ROWS];
extern const RwRegister_s Cs2KConfigRegs[CS2K_CONFIG_ROWS];
