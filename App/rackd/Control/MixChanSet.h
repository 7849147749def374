#pragma once
// The 16 mixer channels and what concerns all of them: master volume and
// balance from the knobs, dim, cut, user mutes and the Dolby flags.

#include <cstdint>

#include "MixChan.h"
#include "RackdTypes.h"

class cMixChanSet {
public:
    static cMixChanSet* GetInstance();
    static void DeleteInstance();

    void Init();
    void UpdateStateMachines();
    void GoToMuteStateInAllChannels();
    void UpdateInputChannels();
    bool MeterDataIsValid(uint8_t Index);
    bool DolbyDetectIsValid(uint8_t Index);
    void SetMasterVolumeBalance(uint8_t PotIndex, uint8_t Value);
    void DimVolume(int8_t Db);
    void CutVolume(bool Cut);
    void SetDolbyDetectStatus(uint16_t Flags);
    void SetChannelDelay(uint8_t Index, uint8_t Ms);
    void SetChannelTrim(uint8_t Index, float Db);
    void SetUserMute(uint8_t Index, bool Mute);
    void SetUserMutes(uint16_t Mask);

    cMixChan* pMcs[NUM_MIXER_CHANNELS];
    uint8_t MasterBalance;
    uint8_t MasterVolume;
    uint8_t VolControlIndex;
    uint8_t BalControlIndex;
    bool UpdateSystemBalance;
    bool CutApplied;
    uint16_t UserMutes;
    uint16_t MixerMutes;
    uint16_t DolbyFlags;

    // Who applies a balance change to the amplifiers and the DAC (the device
    // set); without one a change is dropped.
    static void SetBalanceSink(void (*pSink)(Balance_e Balance)) { pBalanceSink = pSink; }

private:
    cMixChanSet();
    ~cMixChanSet();
    void CheckBalance();
    static cMixChanSet* pInstance;
    static void (*pBalanceSink)(Balance_e Balance);
};
