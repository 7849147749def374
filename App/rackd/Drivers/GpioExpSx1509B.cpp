/*
 * Assigns expander B's pins, gathers the revision straps into two groups and drives both relay
 * outputs and the card enable low during construction.
 */
#include "GpioExpSx1509B.h"

#include "Sx1509Tables.h"

cGpioExpSx1509B::cGpioExpSx1509B()
    : cGpioExpSx1509(0x3E, I2C_BUS_1, "XgpioMainRev(B)", GM_2, PG_PIN_5, Sx1509RegsInstanceB),
      XGpi1("XGpi1", this, 0),
      XGpi2("XGpi2", this, 1),
      XGpo1("XGpo1", this, 8),
      XGpo2("XGpo2", this, 9),
      AoipEnable("AoipEnable", this, 15) {
    static const char* const MinorNames[4] = {"MainMiBrBit0", "MainMiBrBit1", "MainMiBrBit2", "MainMiBrBit3"};
    // The minor revision bits skip pin 4: bit 2 is on pin 5 and bit 3 on pin 6.
    static const uint8_t MinorPins[4] = {2, 3, 5, 6};
    for (uint8_t n = 0; n < 4; n++)
        MainMinorRev.InsertPin(n, new cGpioExpPin(MinorNames[n], this, MinorPins[n]));
    static const char* const MajorNames[5] = {"MainMaBrBit0", "MainMaBrBit1", "MainMaBrBit2", "MainMaBrBit3",
                                              "MainMaBrBit4"};
    // Bits 0 to 4 take pins 10 to 14, just below AoipEnable on 15.
    for (uint8_t n = 0; n < 5; n++) MainMajorRev.InsertPin(n, new cGpioExpPin(MajorNames[n], this, 10 + n));
    InitPinStates();
}

void cGpioExpSx1509B::InitPinStates() {
    XGpo1.SetPin(PIN_LOW);
    XGpo2.SetPin(PIN_LOW);
    AoipEnable.SetPin(PIN_LOW);
}
