#pragma once
// A processor GPIO line through the Linux sysfs GPIO interface. The pin is
// exported, directed and opened once; its value file stays open.

#include <cstdint>

#include "Gpio.h"

enum eGpioProcModule {
    GM_0 = 0,
    GM_1 = 1,
    GM_2 = 2,
    GM_3 = 3,
    GM_4 = 4,
    NUM_GMS = 5,
    GM_UNUSED = 6,
};

enum eGpioProcPinNum {
    PG_PIN_0 = 0,
    PG_PIN_1,
    PG_PIN_2,
    PG_PIN_3,
    PG_PIN_4,
    PG_PIN_5,
    PG_PIN_6,
    PG_PIN_7,
    PG_PIN_8,
    PG_PIN_9,
    PG_PIN_10,
    PG_PIN_11,
    PG_PIN_12,
    PG_PIN_13,
    PG_PIN_14,
    PG_PIN_15,
    PG_PIN_16,
    PG_PIN_17,
    PG_PIN_18,
    PG_PIN_19,
    PG_PIN_20,
    PG_PIN_21,
    PG_PIN_22,
    PG_PIN_23,
    PG_PIN_24,
    PG_PIN_25,
    PG_PIN_26,
    PG_PIN_27,
    PG_PIN_28,
    PG_PIN_29,
    PG_PIN_30,
    PG_PIN_31,
    NUM_PG_PINS = 32,
    PG_PIN_UNUSED = 33,
};

class cGpioProc : public cGpio {
public:
    static const char* const kSysfsRoot;      // "/sys/class/gpio"
    static const char* const kExportFile;     // "/export"
    static const char* const kPinDirPrefix;   // "/gpio"
    static const char* const kDirectionFile;  // "/direction"
    static const char* const kValueFile;      // "/value"
    static const char* const kDirectionOut;   // "out"
    static const char* const kDirectionIn;    // "in"

    cGpioProc(eGpioProcModule InitGpioModule, eGpioProcPinNum InitGpioPinNum, const char* pInitGpioName,
              GpioPinTypes_e InitType);
    ~cGpioProc() override;

    PinStates_e GetPin() override;
    void SetPin(PinStates_e NewState) override;

    uint8_t Number;
    char NumberString[8];
    int PinFd;

private:
    // Writes the text and its terminating zero byte to a sysfs file.
    static void WriteSysfsFile(const char* pPath, const char* pText);
};
