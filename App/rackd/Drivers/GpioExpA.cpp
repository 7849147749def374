/*
 * Names expander A's pins, groups the AES terminations and sets the starting levels. Construction
 * leaves the converter and AES enables low, so the devices stay off until EnableDevices is called.
 * That call raises the DAC, AES and ADC enables and leaves the ASRC enable as it is.
 */
#include "GpioExpA.h"

#include <Platform/Platform.h>

#include "ExitHandlers.h"
#include "Sx1509Tables.h"

cGpioExpA* cGpioExpA::pInstance = nullptr;

cGpioExpA* cGpioExpA::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cGpioExpA();
        RegisterExitHandler(&cGpioExpA::DeleteInstance);
    }
    return pInstance;
}

void cGpioExpA::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cGpioExpA::cGpioExpA()
    : cGpioExpSx1509(0x3E, I2C_BUS_0, "MiscExpA", GM_0, PG_PIN_22, Sx1509RegsInstanceA),
      AsrcUnlock("AsrcUnlock", this, 0),
      RotSwitch("RotSwitch", this, 1),
      DolbyAbsent("DolbyAbsent", this, 4),
      StatusLedGreen("StatLedGreen", this, 6),
      StatusLedRed("StatLedRed", this, 5),
      Headphone("Headphone", this, 7),
      DacEnable("DacEnable", this, 12),
      AdcEnable("AdcEnable", this, 13),
      AsrcEnable("AsrcEnable", this, 14),
      AesEnable("AesEnable", this, 15) {
    static const char* const TermNames[4] = {"AesTerm0", "AesTerm1", "AesTerm2", "AesTerm3"};
    // Terminations 0 to 3 take pins 8 to 11. The group must be filled before InitPinStates, which
    // sets its value.
    for (uint8_t n = 0; n < 4; n++) AesTerminations.InsertPin(n, new cGpioExpPin(TermNames[n], this, 8 + n));
    InitPinStates();
}

void cGpioExpA::InitPinStates() {
    AesTerminations.SetValue(0);
    StatusLedGreen.SetPin(PIN_HIGH);
    StatusLedRed.SetPin(PIN_HIGH);
    DacEnable.SetPin(PIN_LOW);
    AdcEnable.SetPin(PIN_LOW);
    AsrcEnable.SetPin(PIN_LOW);
    AesEnable.SetPin(PIN_LOW);
}

void cGpioExpA::EnableDevices() {
    DacEnable.SetPin(PIN_HIGH);
    AesEnable.SetPin(PIN_HIGH);
    AdcEnable.SetPin(PIN_HIGH);
    // The caller gets control back only after this pause, which follows the last enable.
    Platform::Usleep(1000);
}
