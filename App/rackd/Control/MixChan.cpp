/*
 * Drives one mixer channel from silence to sound and back. Each UpdateState call retries failed
 * writes, refreshes the lock flag, lets UpdateMetaState redirect the state on lost lock or a Dolby
 * change, then lets UpdateSingleState take at most one step. The states set StateMute, while the
 * setters store the user's wishes. UpdateChannelGain merges both into the trim that is written.
 * After a route change, GoToMuteState comes first and UpdateInputChannel then supplies the new
 * source.
 */
#include "MixChan.h"

#include "AesClient.h"
#include "FpgaAoip.h"
#include "FpgaDecoder.h"
#include "FpgaDolbyDetect.h"
#include "FpgaMadi.h"
#include "FpgaMatrix.h"
#include "FpgaMixer.h"
#include "FpgaSdiParsed.h"

// Shared by all channels and fetched in Init, so no channel may write before one has been
// constructed.
cFpgaMatrix* cMixChan::pMatrix = nullptr;
cFpgaMixer* cMixChan::pMixer = nullptr;

static constexpr uint32_t MUTE_SETTLE_MS = 10;
static constexpr uint32_t SOLID_LOCK_MS = 100;

cMixChan::cMixChan(uint8_t InitMixIndex) : MixIndex(InitMixIndex), Timer() { Init(); }

void cMixChan::Init() {
    // The block objects are fetched again when they were recreated.
    pMatrix = cFpgaMatrix::GetInstance();
    pMixer = cFpgaMixer::GetInstance();
    // With an unknown source the lock flag stays false, so the channel waits silently until
    // UpdateInputChannel has read the route.
    InputType = SIT_UNKNOWN;
    InputChannel = 0;
    UserTrimDb = 0.0f;
    // Differs from the muted gain, so the first update writes it.
    LastTrimDb = 0.0f;
    WasDolby = false;
    IsDolby = false;
    InputLocked = false;
    DelayMs = 0;
    WantedDelayMs = 0;
    StateMute = true;
    UserMute = true;
    // The mute states are skipped here because the gain update below already writes the muted
    // trim.
    CurrentState = MCS_MUTED;
    NewState = MCS_MUTED;
    UpdateChannelGain();
}

// Either mute alone is enough to silence the channel, so both must be clear before the user trim
// is heard. With a trim of -6 dB and StateMute set, -61 dB is written; clearing both mutes writes
// -6 dB.
void cMixChan::UpdateChannelGain() {
    const float Gain = (StateMute || UserMute) ? MIXER_CHANNEL_MUTED_DB : UserTrimDb;
    // Spares the FPGA a repeated write, as UpdateState comes through here on every pass.
    if (Gain == LastTrimDb) return;
    // A true return means the write failed. The marker then differs from any real gain, which
    // makes the next pass try again.
    LastTrimDb = pMixer->WriteChannelTrim(MixIndex, Gain) ? TRIM_NOT_WRITTEN : Gain;
}

void cMixChan::SetUserMute(bool Mute) {
    UserMute = Mute;
    UpdateChannelGain();
}

void cMixChan::SetUserTrim(float Db) {
    UserTrimDb = Db;
    UpdateChannelGain();
}

void cMixChan::SetDelay(uint8_t Ms) {
    // Stored before the early return and the write, so that UpdateState knows what to retry if the
    // write fails.
    WantedDelayMs = Ms;
    if (Ms == DelayMs) return;
    DelayMs = pMixer->WriteChannelDelay(MixIndex, Ms) ? DELAY_NOT_WRITTEN : Ms;
}

void cMixChan::GoToMuteState() {
    InputType = SIT_UNKNOWN;
    InputChannel = 0;
    Timer.Stop();
    // States up to MCS_MUTED are left alone because they are already muting or muted. Later ones
    // start over with a new mute.
    if (CurrentState > MCS_MUTED) CurrentState = MCS_SET_MUTE;
}

void cMixChan::UpdateInputChannel() { pMatrix->GetInputTypeAndChannel(MixIndex, &InputType, &InputChannel); }

void cMixChan::RefreshLockStatus() {
    switch (InputType) {
        case SIT_AES:
            // A channel beyond the four receivers has no source to lock to.
            InputLocked = (InputChannel / 2) < NUM_AES_RECEIVERS && AesReceiverIsLocked(InputChannel / 2);
            break;
        case SIT_ANALOG:
            InputLocked = true;
            break;
        case SIT_SDI_A:
        case SIT_SDI_B:
            InputLocked = cFpgaSdiParsed::GetInstance()->SdiInputIsLocked(InputType);
            break;
        case SIT_MADI:
            InputLocked = cFpgaMadi::GetInstance()->InputIsLocked();
            break;
        case SIT_AOIP:
            InputLocked = cFpgaAoip::GetInstance()->InputIsLocked();
            break;
        case SIT_DOLBY:
            InputLocked = cFpgaDecoder::GetInstance()->DolbyOutputsAreValid();
            break;
        default:
            // A route without a known source stays silent.
            InputLocked = false;
            break;
    }
}

void cMixChan::UpdateMetaState() {
    NewState = CurrentState;
    // This also covers the solid lock wait, so a dropout seen there restarts the whole sequence
    // rather than counting towards the 100 ms.
    if (CurrentState > MCS_WAITING_FOR_LOCK && !InputLocked) NewState = MCS_SET_MUTE;
    if (IsDolby != WasDolby) {
        // Before this point the change needs no action, since MCS_SOLID_LOCK_ACHIEVED picks its
        // path from IsDolby.
        if (CurrentState > MCS_SOLID_LOCK_ACHIEVED) {
            // Armed before the unmute or the Dolby mute: a detection that
            // flickers back to PCM under a bit stream must not be heard.
            cFpgaDolbyDetect::GetInstance()->SetBitstreamAutoMuteEnable(InputType, InputChannel, true);
            NewState = IsDolby ? MCS_SET_MUTE_FOR_DOLBY : MCS_SET_UNMUTE;
        }
        WasDolby = IsDolby;
    }
    CurrentState = NewState;
}

void cMixChan::UpdateSingleState() {
    NewState = CurrentState;
    switch (CurrentState) {
        case MCS_SET_MUTE:
            StateMute = true;
            UpdateChannelGain();
            Timer.Restart(MUTE_SETTLE_MS);
            NewState = MCS_WAITING_FOR_MUTE;
            break;
        case MCS_WAITING_FOR_MUTE:
            if (Timer.HasTimedOut()) NewState = MCS_MUTED;
            break;
        case MCS_MUTED:
            NewState = MCS_WAITING_FOR_LOCK;
            break;
        case MCS_WAITING_FOR_LOCK:
            if (InputLocked) {
                // Sound must wait until the lock has held for this long; UpdateMetaState leaves
                // the wait if the lock drops.
                Timer.SetTimeout(SOLID_LOCK_MS);
                Timer.Start();
                NewState = MCS_WAITING_FOR_SOLID_LOCK;
            }
            break;
        case MCS_WAITING_FOR_SOLID_LOCK:
            if (Timer.HasTimedOut()) NewState = MCS_SOLID_LOCK_ACHIEVED;
            break;
        case MCS_SOLID_LOCK_ACHIEVED:
            // PCM is unmuted first and gets its bit stream mute afterwards. Dolby skips the
            // unmute, so StateMute stays true from the earlier mute.
            NewState = IsDolby ? MCS_SET_FPGA_BITSTREAM_MUTE : MCS_SET_UNMUTE;
            break;
        case MCS_SET_UNMUTE:
            StateMute = false;
            UpdateChannelGain();
            Timer.SetTimeout(MUTE_SETTLE_MS);
            Timer.Start();
            NewState = MCS_WAITING_FOR_UNMUTE;
            break;
        case MCS_WAITING_FOR_UNMUTE:
            if (Timer.HasTimedOut()) NewState = MCS_SET_FPGA_BITSTREAM_MUTE;
            break;
        case MCS_SET_MUTE_FOR_DOLBY:
            StateMute = true;
            UpdateChannelGain();
            Timer.SetTimeout(MUTE_SETTLE_MS);
            Timer.Start();
            NewState = MCS_WAITING_FOR_DOLBY_MUTE;
            break;
        case MCS_WAITING_FOR_DOLBY_MUTE:
            // The FPGA mute is lifted after the trim has had time to settle, so the bit stream
            // does not slip through at the old gain.
            if (Timer.HasTimedOut()) NewState = MCS_SET_FPGA_BITSTREAM_MUTE;
            break;
        case MCS_SET_FPGA_BITSTREAM_MUTE:
            NewState = IsDolby ? MCS_DISABLE_BITSTREAM_MUTE : MCS_ENABLE_BITSTREAM_MUTE;
            break;
        case MCS_ENABLE_BITSTREAM_MUTE:
        case MCS_DISABLE_BITSTREAM_MUTE:
            // A Dolby channel lets its bit stream through; a PCM one is
            // silenced by the FPGA as soon as a bit stream appears.
            cFpgaDolbyDetect::GetInstance()->SetBitstreamAutoMuteEnable(
                InputType, InputChannel, CurrentState == MCS_ENABLE_BITSTREAM_MUTE);
            NewState = MCS_NORMAL_OPERATION;
            break;
        case MCS_NORMAL_OPERATION:
            // Stays here until UpdateMetaState or GoToMuteState moves the channel on.
            break;
        default:
            NewState = MCS_SET_MUTE;
            break;
    }
    CurrentState = NewState;
}

bool cMixChan::UpdateState() {
    // A gain or delay whose write failed is written again.
    UpdateChannelGain();
    if (DelayMs != WantedDelayMs) SetDelay(WantedDelayMs);
    RefreshLockStatus();
    UpdateMetaState();
    UpdateSingleState();
    return CurrentState == MCS_NORMAL_OPERATION;
}
