#pragma once
// External relay inputs (xGPI) and outputs (xGPO) on expander B, and the
// main board's revision.

#include <czmq.h>

#include <cstdint>

#include "GpioExpSx1509B.h"

enum RelayToSx_e : uint8_t {
    XGPO_OPEN = 0,
    XGPO_CLOSED = 1,
    XGPI_CLOSED = 0,
    XGPI_OPEN = 1,
    XGP_UNKNOWN = 2,
};

enum XGPO_e : uint8_t {
    XGPO1 = 0,
    XGPO2 = 1,
    NUM_XGPOS = 2,
    INVALID_XGPO = 3,
};

void XGpioInit();
void XGpioCleanup();
// True when an input changed.
bool XGpioUpdate();
void GetGpiState(RelayToSx_e* pGpi1, RelayToSx_e* pGpi2);
void SetGpoState(XGPO_e Gpo, RelayToSx_e State);
uint16_t GetMainBoardVersion();
cGpio* GetAoipEnable();
