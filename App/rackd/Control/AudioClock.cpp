/*
 * Runs the unit's clock changes as a state machine that takes one step per call of
 * UpdateClockingRoutingState. Each step first lets UpdateMetaStates pull the state back when the
 * unit status, the requested matrix or a lock has changed, then carries out the action of the
 * resulting state. SetAudioClock only records a request, which a later step applies once the
 * outputs are muted. SetOutputs must come before Init, and Init before the first step, because the
 * outputs and the PLL are used without a null check. The bool results of Init, SetCs2k and the
 * FPGA writes are true on failure.
 */
#include "AudioClock.h"

#include <Platform/Platform.h>

#include <cstdio>

#include "AesClient.h"
#include "ClockGen.h"
#include "ClockTables.h"
#include "ExitHandlers.h"
#include "FpgaAoip.h"
#include "FpgaMadi.h"
#include "FpgaMisc.h"
#include "FpgaOutMix.h"
#include "FpgaSdiParsed.h"
#include "PllCs2k.h"
#include "UnitState.h"

cAudioClock* cAudioClock::pInstance = nullptr;
iAudioOutputs* cAudioClock::pOutputs = nullptr;
cClockGen* cAudioClock::pClockGen = nullptr;

// The waits are polled, so a state is left on the first step after its time is up, not exactly on
// time.
static constexpr uint32_t OUTPUT_MUTE_MS = 50;
static constexpr uint32_t PLL_MUTE_MS = 10;
static constexpr uint32_t PLL_LOCK_MS = 1000;
static constexpr uint32_t OUTPUT_UNMUTE_MS = 50;

cAudioClock* cAudioClock::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cAudioClock();
        RegisterExitHandler(&cAudioClock::DeleteInstance);
    }
    return pInstance;
}

void cAudioClock::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cAudioClock::cAudioClock()
    : AudioClockType(SCT_INTERNAL),
      ClockingRoutingState(CRS_UNKNOWN),
      AudioClockChannel(0),
      StateWaitTimer(),
      MatrixUpdateNeeded(true),
      OutputUpdateNeeded(false),
      pPll(nullptr),
      LastSdiLinesPerSecond(1.0) {}

cAudioClock::~cAudioClock() {
    delete pPll;
    delete pClockGen;
    // The pointer is static and outlives the instance, so it is cleared for the null check in
    // AudioClockSourceIsLocked.
    pClockGen = nullptr;
}

bool cAudioClock::Init() {
    delete pClockGen;
    delete pPll;
    pClockGen = new cClockGen(0x71, I2C_BUS_0, "ClockGen", ClockGenSi5338Regs, CLOCK_GEN_SI5338_ROWS);
    pPll = new cPllCs2k(0x4F, I2C_BUS_1, "Cs2kPLL", Cs2KConfigRegs, CS2K_CONFIG_ROWS);
    // The results are joined with |=, which does not short-circuit: the FPGA and the PLL are set
    // up even when the clock generator fails.
    bool Failed = pClockGen->Init();
    Failed |= pOutputs->InitFpga();
    Failed |= pPll->Init();
    return Failed;
}

void cAudioClock::SetAudioClock(SystemClockType_e Type, uint8_t Channel) {
    // Repeating the current choice must not raise the flag, since that would mute the outputs for
    // a full reroute.
    if (Type == AudioClockType && Channel == AudioClockChannel) return;
    AudioClockType = Type;
    AudioClockChannel = Channel;
    MatrixUpdateNeeded = true;
}

bool cAudioClock::AudioClockSourceIsLocked() {
    if (AudioClockType == SCT_SDI_A || AudioClockType == SCT_SDI_B) return SdiClockSourceIsLocked();
    // Forgets the last SDI rate, so a later return to SDI sees its rate as new and relocks the
    // PLL.
    LastSdiLinesPerSecond = 1.0;
    switch (AudioClockType) {
        case SCT_AES: {
            // Each AES receiver carries two channels: channel 5 belongs to receiver 2. A channel
            // beyond the receivers reads as not locked.
            const uint8_t Pair = AudioClockChannel / 2;
            return Pair < NUM_AES_RECEIVERS && AesReceiverIsLocked(Pair);
        }
        case SCT_INTERNAL:
            return pClockGen != nullptr && pClockGen->ClockIsStable();
        case SCT_MADI:
            return cFpgaMadi::GetInstance()->InputIsLocked();
        case SCT_AOIP:
            return cFpgaAoip::GetInstance()->InputIsLocked();
        default:
            printf("ACLK_ERROR: Clock type in AudioClockSourceIsLocked is invalid.\n");
            return false;
    }
}

// An SDI source without signal reads as locked (its rate goes back to 1.0);
// a new line rate counts as one step without lock, so the PLL relocks.
bool cAudioClock::SdiClockSourceIsLocked() {
    SysInputTypes_e Input = AudioClockType == SCT_SDI_A ? SIT_SDI_A : SIT_SDI_B;
    double LinesPerSecond = 1.0;
    if (!cFpgaSdiParsed::GetInstance()->GetLinesPerSecond(&LinesPerSecond, Input)) {
        LastSdiLinesPerSecond = 1.0;
        return true;
    }
    // After 1.0, a rate of 27000.0 is stored and answered with false; the next call finds it
    // unchanged and answers true.
    if (LinesPerSecond != LastSdiLinesPerSecond) {
        LastSdiLinesPerSecond = LinesPerSecond;
        return false;
    }
    return true;
}

bool cAudioClock::SetCs2k() {
    switch (AudioClockType) {
        case SCT_MADI:
        case SCT_AES:
        case SCT_AOIP:
            pPll->UseAudioRefRatio(ACFR_48_KHZ);
            return false;
        case SCT_INTERNAL:
            pPll->UseAudioRefRatio(ACFR_INT_211);
            return false;
        case SCT_SDI_A:
        case SCT_SDI_B:
            // Only the SDI ratio can fail. The state machine then stays in CRS_SET_PLL and tries
            // again on the next step.
            return pPll->UseVideoRefRatio(LastSdiLinesPerSecond, 0.0);
        default:
            printf("ACLK_ERROR: Clock type in SetCs2k is invalid.\n");
            pPll->UseAudioRefRatio(ACFR_INT_211);
            return false;
    }
}

// Restarts from the PLL part of the sequence, skipping the clock select and routing writes that
// are already done. The immediate mute is needed just in the two states where the outputs have
// been unmuted.
void cAudioClock::FallBackToRerouteComplete(teClockingRoutingState& State) {
    if (State == CRS_WAIT_FOR_OUTPUT_UNMUTE || State == CRS_NORMAL_OPERATION)
        pOutputs->MuteAllOutputsImmediately();
    pOutputs->SetDevicesForAudioClockUnlocked();
    State = CRS_REROUTE_COMPLETE;
    StateWaitTimer.Stop();
}

// The checks compare states by number, so the order of the enum is part of the logic and a new
// state has to be placed where it belongs in the sequence. The unit status goes first, then the
// matrix, then the locks.
void cAudioClock::UpdateMetaStates(teClockingRoutingState& State) {
    if (State < CRS_REROUTE_DESIRED) return;
    if (GetUnitStatus() != SS_OK) {
        State = CRS_WAIT_FOR_SYS_OK;
        return;
    }
    // Before CRS_REROUTE_COMPLETE no restart is needed, because CRS_OP_MUTED still writes the
    // latest type and channel.
    if (State >= CRS_REROUTE_COMPLETE && MatrixUpdateNeeded) {
        State = CRS_REROUTE_DESIRED;
        StateWaitTimer.Stop();
        pOutputs->SetDevicesForAudioClockUnlocked();
    }
    // CRS_WAITING_FOR_MCS_LOCK lies below this limit and asks for the lock itself. Asking twice in
    // one step would use up the single false answer that reports a new SDI rate.
    if (State < CRS_MCS_LOCKED) return;
    // Asked once per step: for most sources the answer is a bus read.
    if (!AudioClockSourceIsLocked()) {
        FallBackToRerouteComplete(State);
        return;
    }
    if (State >= CRS_PLL_IS_LOCKED) {
        if (!pPll->IsLocked()) FallBackToRerouteComplete(State);
        // After a fall back the state no longer matches, so the output request stays pending until
        // the clock is back.
        if ((State == CRS_WAIT_FOR_OUTPUT_UNMUTE || State == CRS_NORMAL_OPERATION) && OutputUpdateNeeded) {
            // Cleared before the write, so a request that arrives during the mute starts another
            // round.
            OutputUpdateNeeded = false;
            State = CRS_MUTE_FOR_OUTPUT_REROUTE;
        }
    }
}

void cAudioClock::UpdateClockingRoutingState() {
    iAudioOutputs* pDevices = pOutputs;
    teClockingRoutingState State = ClockingRoutingState;
    UpdateMetaStates(State);

    switch (State) {
        case CRS_WAIT_FOR_SYS_OK:
            if (GetUnitStatus() == SS_OK) {
                pDevices->MuteAllOutputsImmediately();
                pDevices->SetDevicesForAudioClockUnlocked();
                StateWaitTimer.Stop();
                State = CRS_REROUTE_DESIRED;
            }
            break;
        case CRS_REROUTE_DESIRED:
            pDevices->MuteAllOutputs();
            StateWaitTimer.Restart(OUTPUT_MUTE_MS);
            State = CRS_WAITING_FOR_OP_MUTES;
            break;
        case CRS_WAITING_FOR_OP_MUTES:
            if (StateWaitTimer.HasTimedOut()) {
                StateWaitTimer.Stop();
                State = CRS_OP_MUTED;
            }
            break;
        case CRS_WAITING_FOR_CHANNEL_MUTES:
            State = CRS_OP_MUTED;
            break;
        case CRS_OP_MUTED:
            pDevices->SetDevicesForAudioClockUnlocked();
            // What did not reach the FPGA is written again by the next pass.
            MatrixUpdateNeeded =
                cFpgaMisc::GetInstance()->WriteClockSelect(AudioClockType, AudioClockChannel);
            MatrixUpdateNeeded |= pDevices->WriteRoutingTables();
            OutputUpdateNeeded = false;
            State = CRS_REROUTE_COMPLETE;
            break;
        case CRS_REROUTE_COMPLETE:
            // The buffers are held in resync from here until the PLL reports lock.
            cFpgaMisc::GetInstance()->ResyncBuffersAssert();
            pPll->DisableClockOutput();
            StateWaitTimer.Restart(PLL_MUTE_MS);
            State = CRS_WAITING_FOR_PLL_MUTE;
            break;
        case CRS_WAITING_FOR_PLL_MUTE:
            if (StateWaitTimer.HasTimedOut()) {
                StateWaitTimer.Stop();
                State = CRS_WAITING_FOR_MCS_LOCK;
            }
            break;
        case CRS_WAITING_FOR_MCS_LOCK:
            if (AudioClockSourceIsLocked()) State = CRS_MCS_LOCKED;
            break;
        case CRS_MCS_LOCKED:
            pPll->EnableClockOutput();
            State = CRS_SET_PLL;
            break;
        case CRS_SET_PLL:
            // The lock time starts only once the ratio has been accepted.
            if (!SetCs2k()) {
                StateWaitTimer.Restart(PLL_LOCK_MS);
                State = CRS_WAIT_FOR_PLL_LOCK;
            }
            break;
        case CRS_WAIT_FOR_PLL_LOCK:
            if (pPll->IsLocked()) {
                cFpgaMisc::GetInstance()->ResyncBuffersRelease();
                StateWaitTimer.Stop();
                // Lock is tested before the timeout, so a lock found on the last step still
                // counts. Without lock after 1000 ms the PLL is switched off for 10 ms, which
                // blocks the caller, and the sequence starts again from CRS_REROUTE_COMPLETE, as
                // often as it takes.
                State = CRS_PLL_IS_LOCKED;
            } else if (StateWaitTimer.HasTimedOut()) {
                StateWaitTimer.Stop();
                pPll->DisableDevice();
                Platform::Usleep(10000);
                pPll->EnableDevice();
                State = CRS_REROUTE_COMPLETE;
            }
            break;
        case CRS_PLL_IS_LOCKED:
            State = CRS_RESYNC_DEVICES;
            break;
        case CRS_RESYNC_DEVICES:
            pDevices->ResyncAllDevices();
            State = CRS_WAITING_FOR_DEVICES;
            break;
        case CRS_WAITING_FOR_DEVICES:
            // There is no timeout here; the state also ends when UpdateMetaStates pulls it back.
            if (pDevices->AllAudioDevicesAreInSync()) State = CRS_SYS_DEVICE_LOCKED;
            break;
        case CRS_SYS_DEVICE_LOCKED:
            State = OutputUpdateNeeded ? CRS_REROUTE_OUTPUTS : CRS_BEGIN_OUTPUT_UNMUTE;
            break;
        case CRS_MUTE_FOR_OUTPUT_REROUTE:
            pDevices->MuteAllOutputs();
            StateWaitTimer.Restart(OUTPUT_MUTE_MS);
            State = CRS_WAIT_FOR_MUTE;
            break;
        case CRS_WAIT_FOR_MUTE:
            if (StateWaitTimer.HasTimedOut()) {
                StateWaitTimer.Stop();
                State = CRS_REROUTE_OUTPUTS;
            }
            break;
        case CRS_REROUTE_OUTPUTS:
            // Outputs stay muted until their routing is on the FPGA.
            State =
                cFpgaOutMix::GetInstance()->Write() ? CRS_MUTE_FOR_OUTPUT_REROUTE : CRS_BEGIN_OUTPUT_UNMUTE;
            break;
        case CRS_BEGIN_OUTPUT_UNMUTE:
            pDevices->UnmuteAllOutputs();
            StateWaitTimer.Restart(OUTPUT_UNMUTE_MS);
            State = CRS_WAIT_FOR_OUTPUT_UNMUTE;
            break;
        case CRS_WAIT_FOR_OUTPUT_UNMUTE:
            if (StateWaitTimer.HasTimedOut()) State = CRS_NORMAL_OPERATION;
            break;
        case CRS_NORMAL_OPERATION:
            break;
        // CRS_UNKNOWN, set by the constructor, enters the sequence here.
        default:
            State = CRS_WAIT_FOR_SYS_OK;
            break;
    }
    ClockingRoutingState = State;
}
