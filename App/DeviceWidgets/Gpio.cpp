/*
 * Holds what pins share whatever chip drives them, and builds pair writes and waiting on the
 * GetPin and SetPin of the derived class.
 */
#include "Gpio.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

#include "Timer.h"

cGpio::cGpio(const char* pInitName, GpioSource_e InitSource, GpioPinTypes_e InitPinType)
    : Name{}, Source(InitSource), PinType(InitPinType) {
    UNIT_ASSERT(pInitName != nullptr);
    UNIT_ASSERT(static_cast<unsigned>(InitSource) < GPIO_SOURCE_NUM_SOURCES);
    // strncpy adds no terminator when the name fills the space, so the last byte is set by hand.
    std::strncpy(Name, pInitName, sizeof(Name) - 1);
    Name[sizeof(Name) - 1] = '\0';
}

cGpio::~cGpio() = default;

// Two separate writes, this pin first; cGpioExpPin overrides it to change both together.
void cGpio::SetPinWith(cGpio* pOther, PinStates_e Mine, PinStates_e Theirs) {
    UNIT_ASSERT(pOther != nullptr);
    SetPin(Mine);
    pOther->SetPin(Theirs);
}

void cGpio::SetPinType(GpioPinTypes_e NewPinType) {
    UNIT_ASSERT(static_cast<unsigned>(NewPinType) < NUM_GPIO_PIN_TYPES);
    PinType = NewPinType;
}

// Returns true on a timeout and false once the pin has the wanted state.
bool cGpio::WaitForPin(PinStates_e DesiredPinState, uint32_t MsToWait) {
    cTimer Timer(MsToWait);
    for (;;) {
        // The timer is tested before the pin, so the pin gets one last look
        // after the time is up.
        bool TimedOut = Timer.HasTimedOut();
        PinStates_e State = GetPin();
        // Paces the polling, and also delays a successful return by 2 ms.
        Platform::Usleep(2000);
        if (State == DesiredPinState) return false;
        if (TimedOut) break;
    }
    std::printf("GPIO ERROR:  - %s pin did not go %s before timeout of %u ms.\n", Name,
                DesiredPinState == PIN_HIGH ? "high" : "low", static_cast<unsigned>(MsToWait));
    return true;
}
