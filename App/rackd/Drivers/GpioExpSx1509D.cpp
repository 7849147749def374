/*
 * Gathers the front panel's strap pins into three groups, for the panel's minor and major revision
 * and the LCD's, each with a getter that returns the group's value.
 */
#include "GpioExpSx1509D.h"

#include "GpioExpPin.h"
#include "Sx1509Tables.h"

// The address is the same as that of expanders A and B; only the bus tells them apart.
cGpioExpSx1509D::cGpioExpSx1509D()
    : cGpioExpSx1509(0x3E, I2C_BUS_2, "FpExpander(D)", GM_UNUSED, PG_PIN_UNUSED, Sx1509RegsInstanceD) {
    FrontPanelMinorRev.InsertPin(0, new cGpioExpPin("FrontPanelMinorRevBit0", this, 2));
    FrontPanelMinorRev.InsertPin(1, new cGpioExpPin("FrontPanelMinorRevBit1", this, 3));
    FrontPanelMajorRev.InsertPin(0, new cGpioExpPin("FrontPanelMajorRevBit0", this, 10));
    FrontPanelMajorRev.InsertPin(1, new cGpioExpPin("FrontPanelMajorRevBit1", this, 11));
    FrontPanelMajorRev.InsertPin(2, new cGpioExpPin("FrontPanelMajorRevBit2", this, 12));
    static const char* const LcdNames[4] = {"FrontPanelLRevBit0", "FrontPanelLRevBit1", "FrontPanelLRevBit2",
                                            "FrontPanelLRevBit3"};
    // Indexed by group position, not sorted by pin: positions 0 and 1 are on pins 6 and 7,
    // positions 2 and 3 on pins 4 and 5.
    static const uint8_t LcdPins[4] = {6, 7, 4, 5};
    for (uint8_t n = 0; n < 4; n++)
        FrontPanelLcdRev.InsertPin(n, new cGpioExpPin(LcdNames[n], this, LcdPins[n]));
}

uint8_t cGpioExpSx1509D::FrontPanelGetMajorVersion() { return FrontPanelMajorRev.GetValue(); }

uint8_t cGpioExpSx1509D::FrontPanelGetMinorVersion() { return FrontPanelMinorRev.GetValue(); }

uint8_t cGpioExpSx1509D::FrontPanelGetLcdVersion() { return FrontPanelLcdRev.GetValue(); }
