#pragma once
// The front panel's rotary encoder: its count from the FPGA and its push
// switch on expander A, published as "EncoderState" on port 5573.

#include <cstdint>

#include "Gpio.h"
#include "Timer.h"

enum EncoderSwitchState_e {
    ESS_UNKNOWN_STATE = 0,
    ESS_NO_ACTION = 1,
    ESS_PRESSED = 2,
    ESS_HELD = 3,
    ESS_RELEASED = 4,
    ESS_NUM_STATES = 5,
};

constexpr uint32_t ENCODER_HOLD_MS = 1000;

class cFpgaMisc;
class cGpio;

class cEncoder {
public:
    static cEncoder* GetInstance();
    static void DeleteInstance();

    void Update();
    // Hands the counts to the publisher (if one is installed) and clears the
    // changes.
    void Publish();
    using PublishFn = void (*)(int32_t CountAbsolute, int32_t CountChange, int32_t SwitchAbsolute,
                               int32_t SwitchChange);
    static void SetPublisher(PublishFn Fn) { pPublish = Fn; }
    // One poll of the switch with the pin's reading (low = pressed).
    void SwitchUpdate(PinStates_e Pin);
    void CountsUpdate(int8_t Change);

    EncoderSwitchState_e EssAbsolute;
    EncoderSwitchState_e EssChange;
    int32_t EncoderCountsAbsolute;
    int8_t EncoderCountsChange;
    cTimer TimerSwitch;
    cFpgaMisc* pFpgaMisc;
    cGpio* pSwitchGpi;

private:
    cEncoder();
    void Enter(EncoderSwitchState_e State);
    static cEncoder* pInstance;
    static PublishFn pPublish;
};
