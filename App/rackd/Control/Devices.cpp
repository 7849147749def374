/*
 * Builds the one set of audio, clock and FPGA device objects, links them to each other and offers
 * the operations that touch several at once. The constructor only creates and connects; Init then
 * starts the devices, and Update steps them in a fixed order. Changes of route or decoder source
 * raise MatrixUpdateNeeded or OutputUpdateNeeded on the audio clock instead of writing the tables
 * on the spot. The audio clock holds this object as its iAudioOutputs and reaches muting, resync
 * and table writes through it.
 */
#include "Devices.h"

#include <Platform/Platform.h>

#include "AesClient.h"
#include "AmpInterface.h"
#include "AoipCard.h"
#include "Asrc.h"
#include "AudioClock.h"
#include "ClockReGen.h"
#include "ClockTables.h"
#include "Dac.h"
#include "DolbyDetect.h"
#include "ExitHandlers.h"
#include "FpgaDecoder.h"
#include "FpgaInit.h"
#include "FpgaMatrix.h"
#include "FpgaMisc.h"
#include "FpgaOutMix.h"
#include "FpgaSdiRaw.h"
#include "GpioExpA.h"
#include "JsonPubVersions.h"
#include "LedControl.h"
#include "MixChanSet.h"
#include "SfpManager.h"
#include "VersionsOther.h"

cDevices* cDevices::pInstance = nullptr;

cDevices* cDevices::GetInstance() {
    if (pInstance == nullptr) {
        // pInstance is set only after the constructor returns, so nothing called from the
        // constructor may come back to GetInstance: it would start a second set.
        pInstance = new cDevices();
        RegisterExitHandler(&cDevices::DeleteInstance);
    }
    return pInstance;
}

void cDevices::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

// Where the channel set hands a balance change from its 10 ms update.
static void ApplyBalance(Balance_e Balance) { cDevices::GetInstance()->SetBalance(Balance); }

cDevices::cDevices() {
    pClockReGen = new cClockReGen(0x68, I2C_BUS_0, "ClockReGen", sdi_config_hd, SDI_CONFIG_HD_ROWS);
    // The expander comes early because the LED pins, the ASRC and ADC pins and the decoder's
    // absence pin are all taken from it.
    pExpA = cGpioExpA::GetInstance();
    LcSetLedPins(&pExpA->StatusLedGreen, &pExpA->StatusLedRed);
    pPinAsrcUnlock = &pExpA->AsrcUnlock;
    pPinAdcEnable = &pExpA->AdcEnable;
    pAudioClock = cAudioClock::GetInstance();
    cAudioClock::SetOutputs(this);
    pMatrix = cFpgaMatrix::GetInstance();
    pMisc = cFpgaMisc::GetInstance();
    pOutMix = cFpgaOutMix::GetInstance();
    pMixChanSet = cMixChanSet::GetInstance();
    cMixChanSet::SetBalanceSink(ApplyBalance);
    pAmps = cAmpInterface::GetInstance();
    pAsrc = cAsrc::GetInstance();
    pDolby = cFpgaDecoder::GetInstance();
    pDolbyDetect = cDolbyDetect::GetInstance();
    // The decoder asserts on this pin when it looks for its hardware, so it must be set before the
    // first Update.
    pDolby->SetAbsencePin(&pExpA->DolbyAbsent);
    pHpXlrDac = new cDac(0x4C, I2C_BUS_0, "HpXlrDac");
    CreateAesReceivers();
    InDolbyZoomMode = false;
}

// The callbacks into this object are withdrawn before anything is torn down. Only the DAC and the
// regenerator were created with new here; the singletons are not deleted.
cDevices::~cDevices() {
    if (cAudioClock::Outputs() == this) cAudioClock::SetOutputs(nullptr);
    cMixChanSet::SetBalanceSink(nullptr);
    SfpmCleanup();
    AoipCleanup();
    CleanupAesReceivers();
    delete pHpXlrDac;
    delete pClockReGen;
}

// A failure does not stop the start-up: each result is collected with |= and the remaining devices
// are still started.
bool cDevices::Init() {
    bool Failed = pAudioClock->Init();
    Failed |= pClockReGen->Init();
    pExpA->EnableDevices();
    InitAesReceivers();
    pHpXlrDac->Reset();
    Failed |= pHpXlrDac->Init();
    pAmps->Init();
    pAsrc->Run();
    AoipSetup();
    VersionsGetOther();
    SfpmCreate();
    return Failed;
}

// The order carries data within one tick: SDI, SFP and AES status are refreshed before the
// clocking state machine runs, and the decoder follows it because it tests ClockingRoutingState.
// Detection runs last, so the mixer channels' state machines see its flags in the next tick.
void cDevices::Update() {
    pMixChanSet->UpdateStateMachines();
    pExpA->ScanInputs();
    cFpgaSdiRaw::GetInstance()->UpdateSdiStatus();
    SfpmUpdateModuleStatus();
    UpdateAesStatus();
    pAudioClock->UpdateClockingRoutingState();
    pAmps->Update();
    pDolby->Update();
    pDolbyDetect->Update();
}

void cDevices::SetDesiredRoute(uint8_t MixerIndex, SysInputTypes_e Type, uint8_t Channel,
                               OutputAssignments_e Output) {
    if (pMatrix->Set(MixerIndex, Type, Channel)) pAudioClock->MatrixUpdateNeeded = true;
    if (pOutMix->Set(MixerIndex, Output)) pAudioClock->OutputUpdateNeeded = true;
}

void cDevices::SetOuputRoutesFromDz(const OutputAssignments_e Assignments[10]) {
    bool Changed = false;
    // The |= calls Set for all ten channels; a short-circuiting || would stop at the first change
    // and leave the rest on their old outputs.
    for (uint8_t i = 0; i < 10; i++) Changed |= pOutMix->Set(i, Assignments[i]);
    if (Changed) pAudioClock->OutputUpdateNeeded = true;
}

void cDevices::MuteAllOutputs() {
    pAmps->MuteForTransition();
    pMisc->AesOutputsMute();
    pHpXlrDac->Mute();
}

void cDevices::MuteAllOutputsImmediately() {
    pAmps->MuteForTransitionImmediate();
    pMisc->AesOutputsMute();
    pHpXlrDac->MuteImmediate();
}

void cDevices::UnmuteAllOutputs() {
    // Done while the outputs are still muted, so that a change of the channels' inputs is not
    // heard.
    pMixChanSet->UpdateInputChannels();
    pAmps->TransitionFinished();
    pHpXlrDac->Unmute();
    pMisc->AesOutputsUnmute();
}

void cDevices::ResyncAllDevices() {
    pHpXlrDac->Resync();
    pAsrc->Resync();
    // A low pulse of 1 ms on the ADC enable; the caller is blocked for that time.
    pPinAdcEnable->SetPin(PIN_LOW);
    Platform::Usleep(1000);
    pPinAdcEnable->SetPin(PIN_HIGH);
}

bool cDevices::AllAudioDevicesAreInSync() {
    return pPinAsrcUnlock->GetPin() == PIN_LOW && pAmps->PllsAreLocked();
}

void cDevices::SetDevicesForAudioClockUnlocked() { pMixChanSet->GoToMuteStateInAllChannels(); }

bool cDevices::InitFpga() { return FpgaInit(); }

bool cDevices::WriteRoutingTables() { return FpgaWriteMatrices(); }

void cDevices::SetBalance(Balance_e Balance) {
    pAmps->SetBalance(Balance);
    pHpXlrDac->SetBalance(Balance);
}

void cDevices::SetDolbyInput(DolbyInputTypes_e Type, uint8_t Pair) {
    const bool Changed = Type != pDolby->DesiredDolbyInputType || Pair != pDolby->DesiredDolbyInputPair;
    // The source already on the FPGA again: the decoder would wait in switching
    // for a write that only a matrix update brings, and answer no later clock
    // request. A source not yet written is written again.
    if (!Changed && pDolby->DecoderSourceWritten) return;
    // Without a decoder the request is refused and not stored, and no matrix update is asked for.
    if (pDolby->SetDolbyInput(Type, Pair)) pAudioClock->MatrixUpdateNeeded = true;
}

void cDevices::SetupDolbyZoomRouting(DolbyInputTypes_e Type, uint8_t Pair) {
    // The same source again would only interrupt the decoding.
    if (Type != pDolby->DesiredDolbyInputType || Pair != pDolby->DesiredDolbyInputPair)
        pDolby->SetDolbyInput(Type, Pair);
    static const OutputAssignments_e Outputs[10] = {OPA_LEFT,  OPA_RIGHT, OPA_BOTH,  OPA_BOTH, OPA_LEFT,
                                                    OPA_RIGHT, OPA_LEFT,  OPA_RIGHT, OPA_LEFT, OPA_RIGHT};
    // Decoder output i goes to mixer channel i for 0 to 9, and the remaining channels are muted.
    // Trim and delay are reset on every channel, so earlier settings are not kept.
    for (uint8_t i = 0; i < NUM_MIXER_CHANNELS; i++) {
        if (i < 10)
            SetDesiredRoute(i, SIT_DOLBY, i, Outputs[i]);
        else
            SetDesiredRoute(i, SIT_MUTE, 0, OPA_NONE);
        pMixChanSet->SetChannelTrim(i, 0.0f);
        pMixChanSet->SetChannelDelay(i, 0);
    }
    // 0x0300 has bits 8 and 9 set, the last pair of the ten routed above.
    pMixChanSet->SetUserMutes(0x0300);
}

void cDevices::EnterDolbyZoom(uint8_t PairIndex) {
    DolbyInputTypes_e Type = DIT_NONE;
    uint8_t Pair = 0;
    if (InDolbyZoomMode) {
        // The matrix already carries the decoder's outputs: the source stays.
        Type = pDolby->DesiredDolbyInputType;
        Pair = pDolby->DesiredDolbyInputPair;
    } else {
        // The source must be read before SetupDolbyZoomRouting overwrites the matrix. PairIndex 3
        // looks at mixer channel 6.
        pDolby->GetZoomPairAndTypeFromMixerChannel(static_cast<uint8_t>(2 * PairIndex), &Type, &Pair);
    }
    SetupDolbyZoomRouting(Type, Pair);
    // Makes the desired source the current one at once, which lets a decoder waiting in
    // FDS_SWITCHING move on.
    pDolby->WriteDolbySelects();
    InDolbyZoomMode = true;
}
