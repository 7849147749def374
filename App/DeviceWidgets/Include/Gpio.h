#pragma once
// A digital control or status line, whatever drives it: a processor GPIO or
// one pin of an I2C expander.

#include <cstdint>

enum PinStates_e {
    PIN_LOW = 0,
    PIN_HIGH = 1,
    LED_OFF = 0,
    LED_ON = 1,
    PIN_UNKNOWN_STATE = 255,
};

enum GpioPinTypes_e {
    GPIO_TYPE_INPUT = 0,
    GPIO_TYPE_OUTPUT = 1,
    GPIO_TYPE_UNKNOWN = 2,
    NUM_GPIO_PIN_TYPES = 3,
};

enum GpioSource_e {
    GPIO_SOURCE_PROCESSOR = 0,
    GPIO_SOURCE_SX1506 = 1,
    GPIO_SOURCE_SX1509 = 2,
    GPIO_SOURCE_UNKNOWN = 3,
    GPIO_SOURCE_NUM_SOURCES = 4,
};

class cGpio {
public:
    cGpio(const char* pInitName, GpioSource_e InitSource, GpioPinTypes_e InitPinType);
    virtual ~cGpio();
    virtual PinStates_e GetPin() = 0;
    virtual void SetPin(PinStates_e NewState) = 0;
    // This pin and another, as together as their hardware allows; here one
    // after the other, this one first.
    virtual void SetPinWith(cGpio* pOther, PinStates_e Mine, PinStates_e Theirs);

    void SetPinType(GpioPinTypes_e NewPinType);
    // Polls the pin every 2 ms; true (after a diagnostic) when it did not reach
    // the state within MsToWait.
    bool WaitForPin(PinStates_e DesiredPinState, uint32_t MsToWait);

    cGpio(const cGpio&) = delete;
    cGpio& operator=(const cGpio&) = delete;

    char Name[16];
    GpioSource_e Source;
    GpioPinTypes_e PinType;
};
