// The versions collected at the end of the device set's start-up.
#include "VersionsOther.h"

#include <Platform/UnitAssert.h>
#include <jansson.h>
#include <zmq.h>

#include <cstdio>

#include "AoipCard.h"
#include "ExternalGpio.h"
#include "FpgaMisc.h"
#include "JsonPubVersions.h"
#include "VersionsFp.h"

// Static, so the data handed to MainSet stays in place after VersionsGetOther returns.
static JPV_Versions_s VersionData;
static void (*pCardTypeListener)(AoipCardType_e Type) = nullptr;

// Must be called before VersionsGetOther, as the card type is not reported again to a late
// listener.
void VersionsSetCardTypeListener(void (*pListener)(AoipCardType_e Type)) { pCardTypeListener = pListener; }

// Run this after the front panel has been examined. An unknown rack height is merely logged and
// collection continues, but a missing expander trips the assertion.
void VersionsGetOther() {
    const JPV_FrontPanel_s* pFp = GetFrontPanelVersions();
    if (!VersionsFpHeightIsKnown())
        printf("HWM ERR   : Tried to get version information before rack height was determined.\n");
    const cGpioExpSx1509D* pFpVersionExp = VersionsFpExpander();
    UNIT_ASSERT(__null != pFpVersionExp);
    VersionData.FrontPanelHeightIs1Ru = pFp->FrontPanelHeightIs1Ru;
    VersionData.FrontPanelMajor = pFp->FrontPanelMajor;
    VersionData.FrontPanelMinor = pFp->FrontPanelMinor;
    VersionData.FrontPanelLcd = pFp->FrontPanelLcd;
    VersionData.AoipType = AoipGetCardType();
    VersionData.AoipVersion = AoipGetCarrierRevision();
    const uint16_t Main = GetMainBoardVersion();
    // The high byte is the major and the low byte the minor, so 0x0304 becomes 3 and 4.
    VersionData.MainMajor = static_cast<uint8_t>(Main >> 8);
    VersionData.MainMinor = static_cast<uint8_t>(Main & 0xFF);
    // Preset so that a read which stores nothing shows up as version 0.0.
    uint16_t Fpga = 0;
    cFpgaMisc::GetInstance()->GetFpgaVersion(&Fpga);
    VersionData.FpgaMajor = static_cast<uint8_t>(Fpga >> 8);
    VersionData.FpgaMinor = static_cast<uint8_t>(Fpga & 0xFF);
    VersionData.HwmVersion = HWM_VERSION;
    printf("Version   : Jannson - %s\n", JANSSON_VERSION);
    int Major = 0, Minor = 0, Patch = 0;
    zmq_version(&Major, &Minor, &Patch);
    printf("Version   : Zmq     - %d.%d.%d\n", Major, Minor, Patch);
    cJsonPubVersions::GetInstance()->MainSet(&VersionData);
    // Called last, when the versions have already been passed to the publisher.
    if (pCardTypeListener != nullptr) pCardTypeListener(static_cast<AoipCardType_e>(VersionData.AoipType));
}
