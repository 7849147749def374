#pragma once
// Register lists of the four SX1509 expanders (37 rows each).

#include "I2cDevice.h"

constexpr int SX1509_NUM_REGS = 37;
extern const RwRegister_s Sx1509RegsInstanceA[SX1509_NUM_REGS];
extern const RwRegister_s Sx1509RegsInstanceB[SX1509_NUM_REGS];
extern const RwRegister_s Sx1509RegsInstanceC[SX1509_NUM_REGS];
extern const RwRegister_s Sx1509RegsInstanceD[SX1509_NUM_REGS];
