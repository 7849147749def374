#pragma once
// The SX1509 16-bit I2C GPIO expander. Bank B holds pins 8-15, bank A pins
// 0-7; a direction bit of 1 means input. Output levels are cached so setting
// the current level costs no bus traffic; inputs are cached between scans.

#include <cstdint>

#include "GpioExp.h"

enum eSx1509Regs {
    SX9_INPUT_DISABLE_B = 0x00,
    SX9_INPUT_DISABLE_A = 0x01,
    SX9_LONG_SLEW_B = 0x02,
    SX9_LONG_SLEW_A = 0x03,
    SX9_LOW_DRIVE_B = 0x04,
    SX9_LOW_DRIVE_A = 0x05,
    SX9_PULL_UP_B = 0x06,
    SX9_PULL_UP_A = 0x07,
    SX9_PULL_DOWN_B = 0x08,
    SX9_PULL_DOWN_A = 0x09,
    SX9_OPEN_DRAIN_B = 0x0A,
    SX9_OPEN_DRAIN_A = 0x0B,
    SX9_POLARITY_B = 0x0C,
    SX9_POLARITY_A = 0x0D,
    SX9_DIR_B = 0x0E,
    SX9_DIR_A = 0x0F,
    SX9_DATA_B = 0x10,
    SX9_DATA_A = 0x11,
    SX9_INTERRUPT_MASK_B = 0x12,
    SX9_INTERRUPT_MASK_A = 0x13,
    SX9_SENSE_HIGH_B = 0x14,
    SX9_SENSE_LOW_B = 0x15,
    SX9_SENSE_HIGH_A = 0x16,
    SX9_SENSE_LOW_A = 0x17,
    SX9_INTERRUPT_SOURCE_B = 0x18,
    SX9_INTERRUPT_SOURCE_A = 0x19,
    SX9_EVENT_STATUS_B = 0x1A,
    SX9_EVENT_STATUS_A = 0x1B,
    SX9_LEVEL_SHIFTER_1 = 0x1C,
    SX9_LEVEL_SHIFTER_2 = 0x1D,
    SX9_CLOCK = 0x1E,
    SX9_MISC = 0x1F,
    SX9_LED_DRIVER_ENABLE_B = 0x20,
    SX9_LED_DRIVER_ENABLE_A = 0x21,
    SX9_DEBOUNCE_CONFIG = 0x22,
    SX9_DEBOUNCE_ENABLE_B = 0x23,
    SX9_DEBOUNCE_ENABLE_A = 0x24,
    SX9_KEY_CONFIG_1 = 0x25,
    SX9_KEY_CONFIG_2 = 0x26,
    SX9_KEY_DATA_1 = 0x27,
    SX9_KEY_DATA_2 = 0x28,
    SX9_HIGH_INPUT_B = 0x69,
    SX9_HIGH_INPUT_A = 0x6A,
    SX9_RESET = 0x7D,
    SX9_TEST_1 = 0x7E,
    SX9_TEST_2 = 0x7F,
};

struct tsGpioSx1509Pin {
    GpioPinTypes_e PinType;
    PinStates_e LastState;
};

class cGpioExpSx1509 : public cGpioExp {
public:
    static constexpr int kNumPins = 16;
    static constexpr int kNumDeviceRegs = 37;

    // pDeviceRegs: the chip's set-up table of 37 rows, kept by the caller.
    cGpioExpSx1509(uint8_t NewI2cAddress, eBusNames NewBusName, const char* pNewDeviceName,
                   eGpioProcModule InitInterruptPinModule, eGpioProcPinNum InitInterruptPinNumber,
                   const RwRegister_s* pDeviceRegs);
    ~cGpioExpSx1509() override;

    PinStates_e GetPin(uint8_t GpioNum) override;
    void SetPin(uint8_t GpioNum, PinStates_e NewState) override;
    void SetPinPair(uint8_t PinA, PinStates_e StateA, uint8_t PinB, PinStates_e StateB) override;
    GpioPinTypes_e GetPinType(uint8_t PinNum) override;
    bool ScanInputs() override;

    void InitLocalPinStates();
    // MSB << 8 | LSB; 0 when absent or when a read fails.
    uint16_t ReadPairedRegisters(uint8_t MsbReg, uint8_t LsbReg);
    // True on failure (absent: false, nothing written).
    bool WritePairedRegisters(uint8_t MsbReg, uint8_t MsbData, uint8_t LsbReg, uint8_t LsbData);
    void UpdateAllInputPins();

    uint16_t OutputData;
    tsGpioSx1509Pin Pin[kNumPins];
    // Directions unread at start-up are read again at most this often; until
    // then no pin is used.
    static constexpr uint64_t kDirectionRetryMs = 1000;
    bool DirectionsKnown;

private:
    // Reads directions and levels into Pin; true on failure.
    bool ReadDirectionsAndLevels();
    // Tries the directions again when they are unknown and a try is due.
    void RetryDirections();
    // Output pins to their states (anything but low is high) in one write of
    // both data registers; the cache follows only once the chip took it.
    void WriteOutputLevels(uint8_t PinA, PinStates_e StateA, uint8_t PinB, PinStates_e StateB);
    uint64_t LastDirectionTryMs;
    // Reads the data registers into OutputData and every pin's level; true
    // on failure, the cache untouched.
    bool ReadLevels();
    // The data registers have been read: OutputData holds the chip's levels.
    bool LevelsKnown;
    // True on failure, *pValue untouched; callers keep their last known states.
    bool ReadPairedRegistersChecked(uint8_t MsbReg, uint8_t LsbReg, uint16_t* pValue);
};
