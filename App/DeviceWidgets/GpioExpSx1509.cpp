#include "GpioExpSx1509.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>

#include <cstdio>
#include <initializer_list>
#include <utility>

cGpioExpSx1509::cGpioExpSx1509(uint8_t NewI2cAddress, eBusNames NewBusName, const char* pNewDeviceName,
                               eGpioProcModule InitInterruptPinModule, eGpioProcPinNum InitInterruptPinNumber,
                               const RwRegister_s* pInitDeviceRegs)
    : cGpioExp(NewI2cAddress, NewBusName, pNewDeviceName, InitInterruptPinModule, InitInterruptPinNumber,
               pInitDeviceRegs, kNumDeviceRegs),
      OutputData(0),
      Pin{},
      DirectionsKnown(false),
      LastDirectionTryMs(0),
      LevelsKnown(false) {
    InitLocalPinStates();
}

cGpioExpSx1509::~cGpioExpSx1509() = default;

namespace {
uint64_t NowMs() {
    struct timespec Now {};
    Platform::ClockGetMonotonic(&Now);
    return static_cast<uint64_t>(Now.tv_sec) * 1000u + static_cast<uint64_t>(Now.tv_nsec) / 1000000u;
}
}  // namespace

void cGpioExpSx1509::InitLocalPinStates() {
    for (tsGpioSx1509Pin& P : Pin) P = {GPIO_TYPE_UNKNOWN, PIN_UNKNOWN_STATE};
    DirectionsKnown = false;
    LevelsKnown = false;
    LastDirectionTryMs = NowMs();
    if (!ExpanderExists) return;
    if (ReadDirectionsAndLevels()) {
        // Without the directions no pin can be used safely: none is guessed,
        // and the registers are read again until they answer.
        std::printf("GPIO ERROR: %s directions unknown; its pins are unused until they can be read.\n", Name);
    }
}

bool cGpioExpSx1509::ReadDirectionsAndLevels() {
    uint16_t Direction = 0;
    if (ReadPairedRegistersChecked(SX9_DIR_B, SX9_DIR_A, &Direction)) return true;
    for (int N = 0; N < kNumPins; ++N) {
        const bool IsInput = (Direction >> N) & 1;
        Pin[N].PinType = IsInput ? GPIO_TYPE_INPUT : GPIO_TYPE_OUTPUT;
        // Unknown levels stay unknown: an input is filled by the next scan, an
        // output by the read before its first write.
        Pin[N].LastState = PIN_UNKNOWN_STATE;
    }
    DirectionsKnown = true;
    ReadLevels();
    return false;
}

bool cGpioExpSx1509::ReadLevels() {
    uint16_t Data = 0;
    if (ReadPairedRegistersChecked(SX9_DATA_B, SX9_DATA_A, &Data)) return true;
    OutputData = Data;
    for (int N = 0; N < kNumPins; ++N) Pin[N].LastState = ((Data >> N) & 1) ? PIN_HIGH : PIN_LOW;
    LevelsKnown = true;
    return false;
}

void cGpioExpSx1509::RetryDirections() {
    if (!ExpanderExists || DirectionsKnown) return;
    const uint64_t Now = NowMs();
    if (Now - LastDirectionTryMs < kDirectionRetryMs) return;
    LastDirectionTryMs = Now;
    // A set-up that did not take at start-up is written before the directions are trusted.
    if (!RegistersWritten) InitRegisters();
    if (!ReadDirectionsAndLevels())
        std::printf("GPIO ERROR: %s directions read; its pins are in use.\n", Name);
}

bool cGpioExpSx1509::ReadPairedRegistersChecked(uint8_t MsbReg, uint8_t LsbReg, uint16_t* pValue) {
    if (!ExpanderExists) return true;
    RwRegister_s Msb{MsbReg, 0, 0xFF};
    RwRegister_s Lsb{LsbReg, 0, 0xFF};
    // Both registers are read, each counting in the health record.
    const bool MsbFailed = ReadOneReg(&Msb, true);
    const bool LsbFailed = ReadOneReg(&Lsb, true);
    if (MsbFailed || LsbFailed) {
        std::printf("GPIO ERROR: Error reading %s register 0x%02x\n", Name, MsbReg);
        return true;
    }
    *pValue = static_cast<uint16_t>((Msb.Value << 8) | Lsb.Value);
    return false;
}

uint16_t cGpioExpSx1509::ReadPairedRegisters(uint8_t MsbReg, uint8_t LsbReg) {
    uint16_t Value = 0;
    if (ReadPairedRegistersChecked(MsbReg, LsbReg, &Value)) return 0;
    return Value;
}

bool cGpioExpSx1509::WritePairedRegisters(uint8_t MsbReg, uint8_t MsbData, uint8_t LsbReg, uint8_t LsbData) {
    if (!ExpanderExists) return false;
    const WoRegister_s Msb{MsbReg, MsbData};
    const WoRegister_s Lsb{LsbReg, LsbData};
    bool MsbFailed = WriteOneRegWithAttempts(&Msb);
    bool LsbFailed = WriteOneRegWithAttempts(&Lsb);
    if (MsbFailed || LsbFailed) {
        std::printf("GPIO ERROR:  - Error writing to Sx1509 %s\n", Name);
        return true;
    }
    return false;
}

GpioPinTypes_e cGpioExpSx1509::GetPinType(uint8_t PinNum) {
    UNIT_ASSERT(PinNum < kNumPins);
    return Pin[PinNum].PinType;
}

PinStates_e cGpioExpSx1509::GetPin(uint8_t GpioNum) {
    if (!ExpanderExists) return PIN_UNKNOWN_STATE;
    UNIT_ASSERT(GpioNum < kNumPins);
    RetryDirections();
    if (!DirectionsKnown) return PIN_UNKNOWN_STATE;
    const GpioPinTypes_e Type = Pin[GpioNum].PinType;
    if (Type != GPIO_TYPE_INPUT && Type != GPIO_TYPE_OUTPUT) {
        std::printf("GPIO ERROR: Unknown Sx1509 Pin Type: %d \n", static_cast<int>(Type));
        UNIT_ASSERT(Type == GPIO_TYPE_INPUT || Type == GPIO_TYPE_OUTPUT);
    }
    return Pin[GpioNum].LastState;
}

void cGpioExpSx1509::SetPin(uint8_t GpioNum, PinStates_e NewState) {
    UNIT_ASSERT(GpioNum < kNumPins);
    RetryDirections();
    if (!ExpanderExists || !DirectionsKnown) return;
    if (Pin[GpioNum].PinType != GPIO_TYPE_OUTPUT) {
        std::printf("GPIO ERROR: Tried to set a pin that is not an output. (%s, Num: %d, State: %d)\n", Name,
                    GpioNum, static_cast<int>(NewState));
        return;
    }
    WriteOutputLevels(GpioNum, NewState, GpioNum, NewState);
}

void cGpioExpSx1509::SetPinPair(uint8_t PinA, PinStates_e StateA, uint8_t PinB, PinStates_e StateB) {
    UNIT_ASSERT(PinA < kNumPins && PinB < kNumPins);
    RetryDirections();
    if (!ExpanderExists || !DirectionsKnown) return;
    if (Pin[PinA].PinType != GPIO_TYPE_OUTPUT || Pin[PinB].PinType != GPIO_TYPE_OUTPUT) {
        // The single-pin path reports the pin that is not an output.
        cGpioExp::SetPinPair(PinA, StateA, PinB, StateB);
        return;
    }
    WriteOutputLevels(PinA, StateA, PinB, StateB);
}

void cGpioExpSx1509::WriteOutputLevels(uint8_t PinA, PinStates_e StateA, uint8_t PinB, PinStates_e StateB) {
    // Both data registers are written at once: with levels unread, every
    // other output of the chip (reset and mute lines among them) would be
    // driven low. Read them first; without them nothing is written.
    if (!LevelsKnown && ReadLevels()) return;
    const PinStates_e LevelA = StateA == PIN_LOW ? PIN_LOW : PIN_HIGH;
    const PinStates_e LevelB = StateB == PIN_LOW ? PIN_LOW : PIN_HIGH;
    if (Pin[PinA].LastState == LevelA && Pin[PinB].LastState == LevelB) return;
    uint16_t NewData = OutputData;
    for (const auto& Want : {std::make_pair(PinA, LevelA), std::make_pair(PinB, LevelB)}) {
        const uint16_t Bit = static_cast<uint16_t>(1u << Want.first);
        NewData = static_cast<uint16_t>(Want.second == PIN_HIGH ? (NewData | Bit) : (NewData & ~Bit));
    }
    // A failed write leaves the cache as it was, so the next call tries again.
    if (WritePairedRegisters(SX9_DATA_B, static_cast<uint8_t>(NewData >> 8), SX9_DATA_A,
                             static_cast<uint8_t>(NewData & 0xFF))) {
        return;
    }
    OutputData = NewData;
    Pin[PinA].LastState = LevelA;
    Pin[PinB].LastState = LevelB;
}

void cGpioExpSx1509::UpdateAllInputPins() {
    RetryDirections();
    if (!ExpanderExists || !DirectionsKnown) return;
    uint16_t Data = 0;
    // A failed read keeps the last known levels.
    if (ReadPairedRegistersChecked(SX9_DATA_B, SX9_DATA_A, &Data)) return;
    for (int N = 0; N < kNumPins; ++N) {
        if (Pin[N].PinType == GPIO_TYPE_INPUT) Pin[N].LastState = ((Data >> N) & 1) ? PIN_HIGH : PIN_LOW;
    }
}

bool cGpioExpSx1509::ScanInputs() {
    RetryDirections();
    if (!ExpanderExists || !DirectionsKnown) return false;
    if (pInterruptPin == nullptr) {
        UpdateAllInputPins();
        return false;
    }
    // The expander's interrupt output is active low.
    if (pInterruptPin->GetPin() != PIN_LOW) return false;
    UpdateAllInputPins();
    return true;
}
