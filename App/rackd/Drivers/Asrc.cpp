/*
 * Runs the sample-rate converter and switches it between conversion and bypass. Run powers up the
 * path through the enable pin and then calls Init, which selects conversion on the mode pin and
 * loads the registers. A mode change has two halves, a register bit and the mode pin, and both are
 * made while the chip is held in reset. Methods that return bool give true on failure.
 */
#include "Asrc.h"

#include <Platform/Platform.h>

#include <cstdio>

#include "ExitHandlers.h"
#include "GpioExpA.h"

static const RwRegister_s AsrcInitRegs[] = {{0x01, 0x55, 0xFF}, {0x02, 0x33, 0x77}, {0x03, 0x33, 0x77}};
static const RwRegister_s AssertAsrcReset = {0x00, 0x00, 0x01};
static const RwRegister_s ReleaseAsrcReset = {0x00, 0x01, 0x01};
static const RwRegister_s AsrcSyncMode = {0x00, 0x04, 0x04};
static const RwRegister_s AsrcSrcMode = {0x00, 0x00, 0x04};

cAsrc* cAsrc::pInstance = nullptr;

cAsrc* cAsrc::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cAsrc();
        RegisterExitHandler(&cAsrc::DeleteInstance);
    }
    return pInstance;
}

void cAsrc::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cAsrc::cAsrc()
    : cI2cDevice(0x12, I2C_BUS_0, "Asrc"),
      AsyncPin(GM_1, PG_PIN_21, "ASRC Bypass", GPIO_TYPE_OUTPUT),
      InBypassMode(false),
      ModeUncertain(false) {}

void cAsrc::Run() {
    cGpioExpA::GetInstance()->AsrcEnable.SetPin(PIN_HIGH);
    // Gives the chip time after the enable pin goes high before the first I2C access.
    Platform::Usleep(1000);
    if (Init()) printf("HWM ERR   : Unable to run ASRC.\n");
}

bool cAsrc::Init() {
    AsyncPin.SetPin(PIN_HIGH);
    bool Failed = false;
    for (const RwRegister_s& Row : AsrcInitRegs) Failed |= WriteReadCompare(&Row, true);
    if (Failed) printf("I2C Error : Unable to init %s\n", Name);
    return Failed;
}

// Pulses the chip's reset bit for about 1 ms and leaves the bypass mode alone.
void cAsrc::Resync() {
    bool Failed = WriteOneReg(&AssertAsrcReset, true);
    Platform::Usleep(1000);
    Failed |= WriteOneReg(&ReleaseAsrcReset, true);
    Platform::Usleep(1000);
    if (Failed) printf("I2C Error : %s resync failed.\n", Name);
}

// A request for the mode already in use returns at once, without a reset that would interrupt the
// audio.
bool cAsrc::SetBypassMode(bool Bypass) {
    if (Bypass == InBypassMode && !ModeUncertain) return false;
    // The recorded mode follows the pin, which is driven whatever the chip
    // answers; after a failure the chip's own mode is unsure, so the next
    // request is carried out in full, whichever mode it asks for.
    InBypassMode = Bypass;
    // The mode is changed between asserting and releasing the reset. Later steps run even if a
    // write fails, so the release is still attempted.
    bool Failed = WriteOneReg(&AssertAsrcReset, true);
    Platform::Usleep(1000);
    if (Bypass) {
        Failed |= WriteOneReg(&AsrcSyncMode, true);
        AsyncPin.SetPin(PIN_LOW);
    } else {
        Failed |= WriteOneReg(&AsrcSrcMode, true);
        AsyncPin.SetPin(PIN_HIGH);
    }
    Platform::Usleep(1000);
    Failed |= WriteOneReg(&ReleaseAsrcReset, true);
    Platform::Usleep(1000);
    ModeUncertain = Failed;
    if (Failed) printf("ROUTE ERR : ASRC Mode change failed.\n");
    return Failed;
}
