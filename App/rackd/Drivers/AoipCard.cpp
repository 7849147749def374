#include "AoipCard.h"

#include <Platform/UnitAssert.h>

#include "ExternalGpio.h"
#include "GpioExpSx1509C.h"

static cGpio* pResetPin = nullptr;
static cGpioExpSx1509C* pAoipExp = nullptr;
static AoipCardType_e AoipType = ACT_NOT_PRESENT;
static uint8_t AoipRevision = 0;

AoipCardType_e AoipTypeFromMajorRevision(uint8_t Major) {
    return Major > ACT_RAVENNA ? ACT_UNKNOWN : static_cast<AoipCardType_e>(Major);
}

void AoipSetup() {
    pResetPin = GetAoipEnable();
    UNIT_ASSERT(nullptr != pResetPin);
    pResetPin->SetPin(PIN_LOW);  // the card stays in reset while it is probed
    delete pAoipExp;
    pAoipExp = new cGpioExpSx1509C();
    AoipType = ACT_NOT_PRESENT;
    AoipRevision = 0;
    if (pAoipExp->ExpanderExists) {
        AoipType = AoipTypeFromMajorRevision(pAoipExp->GetMajorVersion());
        AoipRevision = pAoipExp->GetMinorVersion();
    }
    pResetPin->SetPin(PIN_HIGH);
}

void AoipCleanup() {
    delete pAoipExp;
    pAoipExp = nullptr;
    // Expander B's pin goes with expander B, which may already be gone.
    pResetPin = nullptr;
}

AoipCardType_e AoipGetCardType() { return AoipType; }

uint8_t AoipGetCarrierRevision() { return AoipRevision; }
