/*
 * Drives the left and right amplifiers as one unit and decides when they play. Tone, balance and
 * low cut go straight to both chips, while the mute requests are kept as flags that
 * DecideMuteStatus combines into one decision. The headphone pin is read again before that
 * decision. Init has to run before the chips are used, and Update has to be called regularly for a
 * headphone change to take effect.
 */
#include "AmpInterface.h"

#include <Platform/UnitAssert.h>

#include <cstdio>

#include "AmpTables.h"
#include "Balance.h"
#include "ExitHandlers.h"
#include "FpgaMisc.h"
#include "GpioExpA.h"
#include "VersionsFp.h"

cAmpInterface* cAmpInterface::pInstance = nullptr;

cAmpInterface* cAmpInterface::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cAmpInterface();
        RegisterExitHandler(&cAmpInterface::DeleteInstance);
    }
    return pInstance;
}

void cAmpInterface::DeleteInstance() {
    delete pInstance;
    // Clearing the pointer lets a later GetInstance build a new object instead of returning the
    // deleted one.
    pInstance = nullptr;
}

// The transition mute starts set, so the speakers stay silent until the first TransitionFinished,
// and MuteForTransition has nothing to do before then.
cAmpInterface::cAmpInterface()
    : pFpgaMisc(nullptr),
      pAmpResetPin(nullptr),
      pAmp1(nullptr),
      pAmp2(nullptr),
      AmpMuteForTransition(true),
      AmpMuteForHeadphones(true),
      AlwaysOn(false),
      AlwaysMuted(false) {
    pAmpResetPin = new cGpioProc(GM_0, PG_PIN_27, "SpkrResetn", GPIO_TYPE_OUTPUT);
    pFpgaMisc = cFpgaMisc::GetInstance();
    InstantiateAmps();
}

cAmpInterface::~cAmpInterface() {
    // The amplifiers hold a pointer to the reset pin, so the pin is deleted after them. The FPGA
    // object is a shared instance and is not deleted here.
    delete pAmp1;
    delete pAmp2;
    delete pAmpResetPin;
}

void cAmpInterface::InstantiateAmps() {
    if (FpHeightIs1Ru()) {
        // Both chips use address 0x1A, so they have to sit on different buses.
        pAmp1 = new cAmpSta323(0x1A, I2C_BUS_1, "ClassDAmp1RuLeft", ClassDAmpRegsTouch1RuLeft,
                               ClassDAmpCoeffsTouch1Ru, pAmpResetPin);
        pAmp2 = new cAmpSta323(0x1A, I2C_BUS_0, "ClassDAmp1RuRight", ClassDAmpRegsTouch1RuRight,
                               ClassDAmpCoeffsTouch1Ru, pAmpResetPin);
    } else {
        pAmp1 = new cAmpSta323(0x1A, I2C_BUS_1, "ClassDAmp2RuLeft", ClassDAmpRegsTouch2RuLeft,
                               ClassDAmpCoeffsTouch2Ru, pAmpResetPin);
        pAmp2 = new cAmpSta323(0x1A, I2C_BUS_0, "ClassDAmp2RuRight", ClassDAmpRegsTouch2RuRight,
                               ClassDAmpCoeffsTouch2Ru, pAmpResetPin);
    }
    UNIT_ASSERT(nullptr != pAmp1);
    UNIT_ASSERT(nullptr != pAmp2);
}

void cAmpInterface::Init() {
    // This chip has to come first: its reset pulse reaches both chips and would undo a set-up
    // already written to the other.
    bool Failed = pAmp1->Init(true);
    // The reset pin is shared: the second chip is not reset again.
    Failed |= pAmp2->Init(false);
    if (Failed) printf("AMP_ERROR : Unable to init one or more amplifiers.\n");
}

void cAmpInterface::GetHeadphoneStatus() {
    if (pExpA == nullptr) pExpA = cGpioExpA::GetInstance();
    AmpMuteForHeadphones = pExpA->Headphone.GetPin() == PIN_HIGH;
}

// A transition or AlwaysMuted silences the speakers in every case; AlwaysOn overrides only the
// headphone mute. With the headphone pin high, AlwaysOn keeps amplifiers and XLR output on, and
// without it both are muted. During a transition with the pin low, the amplifiers are muted but
// the XLR output is not.
void cAmpInterface::DecideMuteStatus() {
    const bool Play = !AmpMuteForTransition && (!AmpMuteForHeadphones || AlwaysOn) && !AlwaysMuted;
    if (Play) {
        pAmp1->Unmute();
        pAmp2->Unmute();
        pFpgaMisc->MuteXlrOutput(false);
    } else {
        pAmp1->Mute();
        pAmp2->Mute();
        pFpgaMisc->MuteXlrOutput(AmpMuteForHeadphones);
    }
}

void cAmpInterface::Update() {
    GetHeadphoneStatus();
    DecideMuteStatus();
}

void cAmpInterface::MuteForTransition() {
    if (AmpMuteForTransition) return;
    AmpMuteForTransition = true;
    GetHeadphoneStatus();
    DecideMuteStatus();
}

// Bypasses DecideMuteStatus, so the XLR mute keeps its state until the next decision, for example
// in Update.
void cAmpInterface::MuteForTransitionImmediate() {
    if (AmpMuteForTransition) return;
    AmpMuteForTransition = true;
    pAmp1->MuteImmediate();
    pAmp2->MuteImmediate();
}

void cAmpInterface::TransitionFinished() {
    if (!AmpMuteForTransition) return;
    AmpMuteForTransition = false;
    GetHeadphoneStatus();
    DecideMuteStatus();
}

bool cAmpInterface::PllsAreLocked() {
    const bool Locked1 = pAmp1->PllIsLocked();
    const bool Locked2 = pAmp2->PllIsLocked();
    return Locked1 && Locked2;
}

void cAmpInterface::SetBalance(Balance_e Balance) {
    // Crossed on purpose: the chip named left gets the right attenuation.
    pAmp1->SetMasterBalance(GetRightBalanceDbx2FromLinearInt(Balance));
    pAmp2->SetMasterBalance(GetLeftBalanceDbx2FromLinearInt(Balance));
}

void cAmpInterface::SetTreble(int8_t Db) {
    pAmp1->SetTreble(Db);
    pAmp2->SetTreble(Db);
}

void cAmpInterface::SetBass(int8_t Db) {
    pAmp1->SetBass(Db);
    pAmp2->SetBass(Db);
}

void cAmpInterface::SetLowCutOn(bool On) {
    pAmp1->SetLowCutOn(On);
    pAmp2->SetLowCutOn(On);
}

void cAmpInterface::SetSpeakersAlwaysOn(bool On) {
    if (On == AlwaysOn) return;
    AlwaysOn = On;
    // AlwaysOn and AlwaysMuted are never both set: switching one on clears the other, and
    // switching it off leaves the other alone.
    if (On) AlwaysMuted = false;
    GetHeadphoneStatus();
    DecideMuteStatus();
}

void cAmpInterface::SetSpeakersAlwaysMuted(bool Muted) {
    if (Muted == AlwaysMuted) return;
    AlwaysMuted = Muted;
    if (Muted) AlwaysOn = false;
    GetHeadphoneStatus();
    DecideMuteStatus();
}
