/*
 * Turns polled pin readings and count changes into published encoder events. Each Update feeds the
 * switch state machine first and the counter second, and both end in Publish, which hands out the
 * absolute values with the changes and then clears the changes. Polls without a switch transition
 * or a count change publish nothing.
 */
#include "Encoder.h"

#include "ExitHandlers.h"
#include "FpgaMisc.h"
#include "Gpio.h"
#include "GpioExpA.h"

cEncoder* cEncoder::pInstance = nullptr;
cEncoder::PublishFn cEncoder::pPublish = nullptr;

cEncoder* cEncoder::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cEncoder();
        RegisterExitHandler(&cEncoder::DeleteInstance);
    }
    return pInstance;
}

void cEncoder::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cEncoder::cEncoder()
    : EssAbsolute(ESS_RELEASED),
      EssChange(ESS_NO_ACTION),
      EncoderCountsAbsolute(0),
      EncoderCountsChange(0),
      TimerSwitch(ENCODER_HOLD_MS),
      pFpgaMisc(cFpgaMisc::GetInstance()),
      pSwitchGpi(&cGpioExpA::GetInstance()->RotSwitch) {
    // The hold time counts from a press, so the timer stays stopped until Enter restarts it.
    TimerSwitch.Stop();
}

void cEncoder::Update() {
    SwitchUpdate(pSwitchGpi->GetPin());
    CountsUpdate(pFpgaMisc->GetEncoderCountChange());
}

void cEncoder::Publish() {
    if (pPublish != nullptr) pPublish(EncoderCountsAbsolute, EncoderCountsChange, EssAbsolute, EssChange);
    EncoderCountsChange = 0;
    EssChange = ESS_NO_ACTION;
}

void cEncoder::Enter(EncoderSwitchState_e State) {
    EssAbsolute = State;
    EssChange = State;
    if (State == ESS_RELEASED)
        TimerSwitch.Stop();
    else
        TimerSwitch.Restart(ENCODER_HOLD_MS);
    // A switch event carries no count change of its own.
    int8_t PendingChange = EncoderCountsChange;
    EncoderCountsChange = 0;
    Publish();
    // Publish has just zeroed the change, so the saved value is put back.
    EncoderCountsChange = PendingChange;
}

void cEncoder::SwitchUpdate(PinStates_e Pin) {
    const bool Pressed = Pin == PIN_LOW;
    // A state outside the machine, such as ESS_UNKNOWN_STATE, is taken as released, so the next
    // low pin still registers as a press.
    if (EssAbsolute != ESS_PRESSED && EssAbsolute != ESS_HELD) EssAbsolute = ESS_RELEASED;
    switch (EssAbsolute) {
        case ESS_RELEASED:
            if (Pressed) Enter(ESS_PRESSED);
            break;
        case ESS_PRESSED:
            if (!Pressed)
                Enter(ESS_RELEASED);
            else if (TimerSwitch.HasTimedOut())
                Enter(ESS_HELD);
            break;
        case ESS_HELD:
            // Only a high pin releases a held switch: a failed read is no release.
            if (Pin == PIN_HIGH) Enter(ESS_RELEASED);
            break;
        default:
            break;
    }
}

void cEncoder::CountsUpdate(int8_t Change) {
    EncoderCountsChange = Change;
    if (Change == 0) return;
    // With the absolute count at 10, a change of -3 publishes 7 and -3.
    EncoderCountsAbsolute += Change;
    Publish();
}
