/*
 * Keeps the one expander object for the relay contacts and caches the input states and board
 * revision read from it. XGpioInit creates the expander, XGpioUpdate refreshes the cached inputs,
 * and GetGpiState answers from that cache without bus traffic.
 */
#include "ExternalGpio.h"

#include <Platform/UnitAssert.h>

static cGpioExpSx1509B* pXGpioExpander = nullptr;
static cGpio* pGpo1 = nullptr;
static cGpio* pGpo2 = nullptr;
static RelayToSx_e XGpi1State = XGPI_OPEN;
static RelayToSx_e XGpi2State = XGPI_OPEN;
static uint16_t MainBoardVersion = 0;

void XGpioInit() {
    pXGpioExpander = new cGpioExpSx1509B();
    pGpo1 = &pXGpioExpander->XGpo1;
    pGpo2 = &pXGpioExpander->XGpo2;
    XGpi1State = XGPI_OPEN;
    XGpi2State = XGPI_OPEN;
    // Major revision in the high byte, minor in the low one: 2 and 1 give 0x0201.
    MainBoardVersion = static_cast<uint16_t>(pXGpioExpander->MainMajorRev.GetValue() << 8 |
                                             pXGpioExpander->MainMinorRev.GetValue());
}

void XGpioCleanup() {
    delete pXGpioExpander;
    pXGpioExpander = nullptr;
    pGpo1 = nullptr;
    pGpo2 = nullptr;
}

void SetGpoState(XGPO_e Gpo, RelayToSx_e State) {
    // The pin is null for an unknown output, and for both outputs before XGpioInit or after
    // XGpioCleanup; the request is then dropped.
    cGpio* pPin = Gpo == XGPO1 ? pGpo1 : (Gpo == XGPO2 ? pGpo2 : nullptr);
    if (pPin == nullptr) return;
    if (State == XGPO_CLOSED)
        pPin->SetPin(PIN_HIGH);
    else if (State == XGPO_OPEN)
        pPin->SetPin(PIN_LOW);
}

bool XGpioUpdate() {
    // A scan that returns false leaves the cached states as they were and reports no change.
    if (pXGpioExpander == nullptr || !pXGpioExpander->ScanInputs()) return false;
    const RelayToSx_e New1 = pXGpioExpander->XGpi1.GetPin() == PIN_HIGH ? XGPI_OPEN : XGPI_CLOSED;
    const RelayToSx_e New2 = pXGpioExpander->XGpi2.GetPin() == PIN_HIGH ? XGPI_OPEN : XGPI_CLOSED;
    if (New1 == XGpi1State && New2 == XGpi2State) return false;
    XGpi1State = New1;
    XGpi2State = New2;
    return true;
}

void GetGpiState(RelayToSx_e* pGpi1, RelayToSx_e* pGpi2) {
    UNIT_ASSERT(nullptr != pGpi1);
    UNIT_ASSERT(nullptr != pGpi2);
    *pGpi1 = XGpi1State;
    *pGpi2 = XGpi2State;
}

uint16_t GetMainBoardVersion() { return MainBoardVersion; }

// Needs XGpioInit first. The pin belongs to the expander, so the pointer must not be used after
// XGpioCleanup.
cGpio* GetAoipEnable() {
    UNIT_ASSERT(nullptr != pXGpioExpander);
    return &pXGpioExpander->AoipEnable;
}
