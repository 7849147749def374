/*
 * Owns the mixer channels and passes them route, mute, trim, delay and Dolby changes.
 * UpdateStateMachines is the periodic entry: it steps the channels and then hands on a pending
 * balance change. Volume goes to the mixer at once, whereas balance waits for that pass. The class
 * keeps the knob volume and the mute and Dolby masks itself, so that a cut can be undone and
 * changes can be detected.
 */
#include "MixChanSet.h"

#include <Platform/UnitAssert.h>

#include <cstdio>

#include "ExitHandlers.h"
#include "FpgaMixer.h"
#include "VersionsFp.h"

cMixChanSet* cMixChanSet::pInstance = nullptr;
void (*cMixChanSet::pBalanceSink)(Balance_e) = nullptr;

cMixChanSet* cMixChanSet::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cMixChanSet();
        RegisterExitHandler(&cMixChanSet::DeleteInstance);
    }
    return pInstance;
}

void cMixChanSet::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

// The pointers start as null because Init deletes whatever they hold before creating new channels.
cMixChanSet::cMixChanSet() : pMcs{} { Init(); }

cMixChanSet::~cMixChanSet() {
    for (cMixChan*& pChan : pMcs) {
        delete pChan;
        pChan = nullptr;
    }
}

void cMixChanSet::Init() {
    for (uint8_t i = 0; i < NUM_MIXER_CHANNELS; i++) {
        delete pMcs[i];
        pMcs[i] = new cMixChan(i);
    }
    // Matches the new channels, which start with their user mute set.
    UserMutes = 0xFFFF;
    MixerMutes = 0xFFFF;
    MasterVolume = 0;
    DolbyFlags = 0;
    MasterBalance = BALANCE_CENTER;
    UpdateSystemBalance = false;
    CutApplied = false;
    // The two knobs are swapped between the panel heights. The height is read here alone, so it
    // must be known before Init runs.
    if (FpHeightIs1Ru()) {
        BalControlIndex = 0;
        VolControlIndex = 1;
    } else {
        VolControlIndex = 0;
        BalControlIndex = 1;
    }
}

void cMixChanSet::UpdateStateMachines() {
    for (cMixChan* pChan : pMcs) pChan->UpdateState();
    CheckBalance();
}

void cMixChanSet::CheckBalance() {
    if (!UpdateSystemBalance) return;
    // Several turns of the knob between two passes lead to one call with the latest value.
    UpdateSystemBalance = false;
    if (pBalanceSink != nullptr) pBalanceSink(static_cast<Balance_e>(MasterBalance));
}

void cMixChanSet::GoToMuteStateInAllChannels() {
    for (cMixChan* pChan : pMcs) pChan->GoToMuteState();
}

void cMixChanSet::UpdateInputChannels() {
    for (cMixChan* pChan : pMcs) pChan->UpdateInputChannel();
}

bool cMixChanSet::MeterDataIsValid(uint8_t Index) {
    // True from MCS_SET_UNMUTE onwards, once the lock has proved stable.
    return Index < NUM_MIXER_CHANNELS && pMcs[Index]->CurrentState > MCS_SOLID_LOCK_ACHIEVED;
}

bool cMixChanSet::DolbyDetectIsValid(uint8_t Index) {
    // Valid earlier than the meter data, so the Dolby flag can arrive during the solid lock wait,
    // before the channel chooses between unmuting and staying silent.
    return Index < NUM_MIXER_CHANNELS && pMcs[Index]->CurrentState > MCS_WAITING_FOR_LOCK;
}

void cMixChanSet::SetMasterVolumeBalance(uint8_t PotIndex, uint8_t Value) {
    UNIT_ASSERT((16) > PotIndex);
    if (PotIndex == VolControlIndex) {
        if (!CutApplied) cFpgaMixer::GetInstance()->WriteMasterVolume(Value, false);
        // Kept while cut, so that the end of the cut restores it.
        MasterVolume = Value;
    }
    if (PotIndex == BalControlIndex && Value != MasterBalance) {
        MasterBalance = Value;
        UpdateSystemBalance = true;
    }
}

void cMixChanSet::DimVolume(int8_t Db) {
    // Dimming can only lower the level; 0 removes the dim and positive values are ignored.
    if (Db > 0) return;
    cFpgaMixer* pMixer = cFpgaMixer::GetInstance();
    pMixer->OutputTrimDb = Db;
    // Rewrites the mixer's own volume. The MasterVolume of this class still holds the knob value
    // during a cut and would end it.
    pMixer->WriteMasterVolume(pMixer->MasterVolume, true);
}

void cMixChanSet::CutVolume(bool Cut) {
    // Repeated requests are dropped, so cutting twice still needs a single release.
    if (Cut == CutApplied) return;
    cFpgaMixer::GetInstance()->WriteMasterVolume(Cut ? 0 : MasterVolume, false);
    CutApplied = Cut;
}

void cMixChanSet::SetDolbyDetectStatus(uint16_t Flags) {
    for (uint8_t n = 0; n < NUM_MIXER_CHANNELS; n++) {
        const uint16_t Bit = static_cast<uint16_t>(1u << n);
        // The XOR picks out the changed channels. Going from 0x0003 to 0x0005 gives 0x0006:
        // channel 1 loses its flag, channel 2 gains it and channel 0 is untouched. The channel
        // reacts in its next UpdateState.
        if ((Flags ^ DolbyFlags) & Bit) pMcs[n]->IsDolby = (Flags & Bit) != 0;
    }
    DolbyFlags = Flags;
}

void cMixChanSet::SetChannelDelay(uint8_t Index, uint8_t Ms) {
    if (Index >= NUM_MIXER_CHANNELS) {
        printf("HWM ERR   : Channel index %d out of range in set channel delay.\n", Index);
        return;
    }
    pMcs[Index]->SetDelay(Ms);
}

void cMixChanSet::SetChannelTrim(uint8_t Index, float Db) {
    if (Index >= NUM_MIXER_CHANNELS) {
        printf("HWM ERR   : Channel index %d out of range in set channel trim.\n", Index);
        return;
    }
    pMcs[Index]->SetUserTrim(Db);
}

void cMixChanSet::SetUserMute(uint8_t Index, bool Mute) {
    if (Index >= NUM_MIXER_CHANNELS) {
        printf("HWM ERR   : Channel index %d out of range in set user mute.\n", Index);
        return;
    }
    pMcs[Index]->SetUserMute(Mute);
    // Keeps the mask in step with the channel: muting channel 3 sets 0x0008, unmuting it clears
    // that bit.
    UserMutes = static_cast<uint16_t>(Mute ? (UserMutes | (1u << Index)) : (UserMutes & ~(1u << Index)));
}

void cMixChanSet::SetUserMutes(uint16_t Mask) {
    // Bit n belongs to channel n and a clear bit unmutes, so 0x8001 mutes channels 0 and 15 and
    // unmutes the others.
    for (uint8_t n = 0; n < NUM_MIXER_CHANNELS; n++) SetUserMute(n, (Mask >> n) & 1u);
}
