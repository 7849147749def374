/*
 * Gathers the adapter's strap pins into a two-bit minor and a three-bit major group, which the
 * getters read.
 */
#include "GpioExpSx1509C.h"

#include "GpioExpPin.h"
#include "Sx1509Tables.h"

// Expander B is on the same bus at 0x3E, so this address must differ from it.
cGpioExpSx1509C::cGpioExpSx1509C()
    : cGpioExpSx1509(0x3F, I2C_BUS_1, "AoipExpander(C)", GM_UNUSED, PG_PIN_UNUSED, Sx1509RegsInstanceC) {
    MinorRev.InsertPin(0, new cGpioExpPin("ExpCMinorRevBit0", this, 2));
    MinorRev.InsertPin(1, new cGpioExpPin("ExpCMinorRevBit1", this, 3));
    MajorRev.InsertPin(0, new cGpioExpPin("ExpCMajorRevBit0", this, 10));
    MajorRev.InsertPin(1, new cGpioExpPin("ExpCMajorRevBit1", this, 11));
    MajorRev.InsertPin(2, new cGpioExpPin("ExpCMajorRevBit2", this, 12));
}

uint8_t cGpioExpSx1509C::GetMajorVersion() { return MajorRev.GetValue(); }

uint8_t cGpioExpSx1509C::GetMinorVersion() { return MinorRev.GetValue(); }
