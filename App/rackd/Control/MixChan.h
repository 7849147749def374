#pragma once
// One mixer channel's state machine: silent until its input has been locked
// for 100 ms, then unmuted (PCM) or held muted (Dolby), muted again on loss
// of lock.

#include <cstdint>

#include "RackdTypes.h"
#include "Timer.h"

enum MixerChannelState_e : uint8_t {
    MCS_UNKNOWN = 0,
    MCS_SET_MUTE = 1,
    MCS_WAITING_FOR_MUTE = 2,
    MCS_MUTED = 3,
    MCS_WAITING_FOR_LOCK = 4,
    MCS_WAITING_FOR_SOLID_LOCK = 5,
    MCS_SOLID_LOCK_ACHIEVED = 6,
    MCS_SET_UNMUTE = 7,
    MCS_WAITING_FOR_UNMUTE = 8,
    MCS_SET_MUTE_FOR_DOLBY = 9,
    MCS_WAITING_FOR_DOLBY_MUTE = 10,
    MCS_SET_FPGA_BITSTREAM_MUTE = 11,
    MCS_ENABLE_BITSTREAM_MUTE = 12,
    MCS_DISABLE_BITSTREAM_MUTE = 13,
    MCS_NORMAL_OPERATION = 14,
    MCS_NUM_STATES = 15,
};

class cFpgaMatrix;
class cFpgaMixer;

// Trim written while a channel is muted; lands below the -60 dB floor.
constexpr float MIXER_CHANNEL_MUTED_DB = -61.0f;

// What a channel remembers of a write that failed: nothing the FPGA could
// hold, so the next update writes the wanted value again.
constexpr float TRIM_NOT_WRITTEN = 1000.0f;
constexpr uint8_t DELAY_NOT_WRITTEN = 0xFF;

class cMixChan {
public:
    explicit cMixChan(uint8_t InitMixIndex);

    void Init();
    void UpdateChannelGain();
    void SetUserMute(bool Mute);
    void SetUserTrim(float Db);
    void SetDelay(uint8_t Ms);
    void GoToMuteState();
    void UpdateInputChannel();
    // True when the channel is in normal operation.
    bool UpdateState();

    uint8_t MixIndex;
    bool StateMute;
    bool UserMute;
    bool WasDolby;
    bool IsDolby;
    bool InputLocked;
    MixerChannelState_e CurrentState;
    MixerChannelState_e NewState;
    cTimer Timer;
    SysInputTypes_e InputType;
    uint8_t InputChannel;
    float UserTrimDb;
    float LastTrimDb;  // on the FPGA; TRIM_NOT_WRITTEN after a failed write
    uint8_t DelayMs;   // on the FPGA; DELAY_NOT_WRITTEN after a failed write
    uint8_t WantedDelayMs;

private:
    void RefreshLockStatus();
    void UpdateMetaState();
    void UpdateSingleState();

    static cFpgaMatrix* pMatrix;
    static cFpgaMixer* pMixer;
};
