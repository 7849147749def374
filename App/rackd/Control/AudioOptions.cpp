/*
 * Holds the monitoring options and passes on only real changes. Cut and dim reach the mixer
 * channels at once, while phase, boost and mono just raise a flag and are written to the FPGA by
 * the next Update. Dim and boost share one output trim, so a change of either recomputes it from
 * both.
 */
#include "AudioOptions.h"

#include "ExitHandlers.h"
#include "FpgaMisc.h"
#include "FpgaOutMix.h"
#include "MixChanSet.h"

cAudioOptions* cAudioOptions::pInstance = nullptr;

cAudioOptions* cAudioOptions::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cAudioOptions();
        RegisterExitHandler(&cAudioOptions::DeleteInstance);
    }
    return pInstance;
}

void cAudioOptions::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cAudioOptions::cAudioOptions()
    : pFpgaMisc(cFpgaMisc::GetInstance()),
      pOutMix(cFpgaOutMix::GetInstance()),
      pMcs(cMixChanSet::GetInstance()),
      ApplyCut(false),
      ApplyPhaseReverse(false),
      DimValue(0),
      BoostValue(0),
      DimAdjustValue(0),
      CurMonoValue{MONO_NONE, 0, OPA_UNKNOWN},
      PhaseChanged(false),
      DimChanged(false),
      BoostChanged(false),
      MonoChanged(false),
      CutChanged(false) {}

// Adds up the attenuation as a negative value. Dim is capped at DIM_MAX_DB and counts as none when
// zero or negative; every boost from 1 up costs the same BOOST_TRIM_DB. A dim of 10 within the cap
// gives -10 without boost.
int8_t cAudioOptions::OutputTrimFor(int8_t DimValue, int8_t BoostValue) {
    int Trim = 0;
    if (DimValue > 0) Trim -= DimValue > DIM_MAX_DB ? DIM_MAX_DB : DimValue;
    if (BoostValue >= 1) Trim -= BOOST_TRIM_DB;
    return static_cast<int8_t>(Trim);
}

void cAudioOptions::Cut(bool Cut) {
    if (Cut == ApplyCut) return;
    ApplyCut = Cut;
    pMcs->CutVolume(Cut);
}

void cAudioOptions::PhaseReverse(bool Reverse) {
    if (Reverse == ApplyPhaseReverse) return;
    ApplyPhaseReverse = Reverse;
    PhaseChanged = true;
}

void cAudioOptions::Boost(int8_t Boost) {
    if (Boost == BoostValue) return;
    BoostValue = Boost;
    BoostChanged = true;
}

void cAudioOptions::Dim(int8_t Dim) {
    if (Dim == DimValue) return;
    DimValue = Dim;
    DimAdjustValue = OutputTrimFor(DimValue, BoostValue);
    pMcs->DimVolume(DimAdjustValue);
}

void cAudioOptions::Mono(const MonoDetails_t& Mono) {
    if (Mono.Type == CurMonoValue.Type && Mono.ChannelNo == CurMonoValue.ChannelNo &&
        Mono.SpeakerAssignment == CurMonoValue.SpeakerAssignment)
        return;
    CurMonoValue = Mono;
    MonoChanged = true;
}

void cAudioOptions::Update() {
    if (PhaseChanged) {
        pFpgaMisc->PhaseReverse(ApplyPhaseReverse);
        PhaseChanged = false;
    }
    if (BoostChanged) {
        pFpgaMisc->BoostGain(BoostValue >= 1);
        // The trim has to follow the boost even when the dim has not moved.
        DimAdjustValue = OutputTrimFor(DimValue, BoostValue);
        pMcs->DimVolume(DimAdjustValue);
        BoostChanged = false;
    }
    if (MonoChanged) {
        if (CurMonoValue.Type == MONO_CHANNEL) {
            pFpgaMisc->SetMonoChannelMode(true, CurMonoValue.SpeakerAssignment);
        } else if (CurMonoValue.Type == MONO_CLUSTER) {
            pFpgaMisc->SetMonoClusterMode(true);
        } else {
            // The previous mono type is already overwritten, so both modes are switched off.
            pFpgaMisc->SetMonoChannelMode(false, OPA_NONE);
            pFpgaMisc->SetMonoClusterMode(false);
        }
        MonoChanged = false;
    }
}
