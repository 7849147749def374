/*
 * Declares the singleton that decides when the module is held in reset, booted, set up and
 * decoding. Callers leave requests through the setters, and Update turns them into state changes,
 * with one timer serving whichever state is waiting.
 */
#pragma once
// The decoder module's state machine, stepped every 10 ms.

#include <cstdint>

#include "ReportedState.h"
#include "Timer.h"

class cMeta;
class cPins;

// Update tests these as numeric ranges, so their order carries meaning: moving a state across
// DS_START_BOOT, DS_SET_UP or DS_SETTLE_CLOCKS changes which overrides apply to it.
enum DolbyState_e : uint8_t {
    DS_RESET = 0,
    DS_WAIT_FOR_ENABLE = 1,
    DS_START_BOOT = 2,
    DS_RESTART_DECODING = 3,
    DS_WAIT_FOR_BOOT = 4,
    DS_SET_UP = 5,
    DS_REQUEST_CLOCKS = 6,
    DS_WAIT_FOR_CLOCKS = 7,
    DS_SETTLE_CLOCKS = 8,
    DS_DECODING = 9,
    DS_INPUT_LOST = 10,
    DS_ERROR = 11,
    DS_NOT_PRESENT = 12,
};

const char* GetStringFromDrs(uint32_t State);

class cState {
public:
    static constexpr uint32_t kBootTimeoutMs = 20000;
    static constexpr uint32_t kClockRequestMs = 1000;
    static constexpr uint32_t kClockSettleMs = 100;
    static constexpr uint32_t kRecoveryMs = 5000;

    static cState* GetInstance();
    static void DeleteInstance();

    void Update();
    void SetInputValid(bool Valid);
    void SetDecoderEnabled(bool Enable);
    void SetCardNotPresent();
    bool DecoderIsOperating() const { return State == DS_DECODING; }
    bool getForcedMetaDataUpdate() const { return ForcedMetaDataUpdate; }
    void setForcedMetaDataUpdate(bool Value) { ForcedMetaDataUpdate = Value; }
    bool getForcedStateUpdate() const { return ForcedStateUpdate; }
    void setForcedStateUpdate(bool Value) { ForcedStateUpdate = Value; }
    void ReportState(DecoderReportedState_e Reported);

    DolbyState_e GetState() const { return State; }
    bool GetSetUpDone() const { return SetUpDone; }

private:
    cState();
    void StepReset();

    DolbyState_e State;
    // Shared by boot, clock waits and recovery, so it must be restarted before each new wait.
    cTimer StepTimer;
    // Stays true after the first successful SetupCard, also across resets.
    bool SetUpDone;
    bool InputValid;
    bool DisableRequested;
    bool EnableRequested;
    bool ForcedMetaDataUpdate;
    bool ForcedStateUpdate;
    bool UartRecoveryPending;
    // While set, InputValid alone does not count; SetInputValid(true) has to be called again.
    bool AwaitInputValid;
    // The port is closed for recovery: "InReset" is reported once, not every tick.
    bool RecoveryReported;
    // A port that stays away is reported once, not at every retry.
    bool ReopenFailing = false;
    cPins* pPins;
    cMeta* pMeta;

    static cState* pInstance;
};
