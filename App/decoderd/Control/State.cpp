/*
 * Takes the module from reset through boot, set-up and the wait for clocks to decoding, and back
 * again after an error, a lost input or a disable. Update first lets a disable request, a lost
 * input or the module's error signal override the state, then runs the one step of the state that
 * results. The setters leave flags for a later Update to act on, save SetCardNotPresent, which
 * changes the state itself. Reports go to cMeta first and then to the status sink.
 */
#include "State.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstdlib>

#include "Meta.h"
#include "Pins.h"
#include "Protocol.h"
#include "StatusSink.h"

#define DOLBY_ERR "DOLBY_ERR : "

cState* cState::pInstance = nullptr;

// The table is indexed by DecoderReportedState_e, so its texts must keep that enum's order. A
// value above DRS_UNKNOWN, such as 7, is printed and answered with a fixed text instead of
// indexing past the end.
const char* GetStringFromDrs(uint32_t State) {
    static const char* const kTexts[] = {"NotPresent", "InError", "Inactive", "SendClocks",
                                         "Decoding",   "InReset", "Unknown"};
    if (State > DRS_UNKNOWN) {
        std::printf(DOLBY_ERR "Unknown decoder reported status type: %d\n", static_cast<int>(State));
        return "Unknown";
    }
    return kTexts[State];
}

cState* cState::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cState();
        std::atexit(DeleteInstance);
    }
    return pInstance;
}

void cState::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

// The lambda captures nothing, as a plain function pointer requires, and looks the instance up
// when called. It must not be called before the constructor returns: pInstance is still null then,
// so GetInstance would construct a second object.
cState::cState()
    : State(DS_RESET),
      StepTimer(kBootTimeoutMs),
      SetUpDone(false),
      InputValid(false),
      DisableRequested(false),
      EnableRequested(false),
      ForcedMetaDataUpdate(false),
      ForcedStateUpdate(false),
      UartRecoveryPending(false),
      AwaitInputValid(false),
      RecoveryReported(false),
      pPins(cPins::GetInstance()),
      pMeta(cMeta::GetInstance()) {
    // The module operations write the user settings at once only while decoding.
    ProtocolSetModuleQueries([] { return cState::GetInstance()->DecoderIsOperating(); });
}

// A valid report also ends the wait that a restart or an error began; an InputValid left over from
// before does not.
void cState::SetInputValid(bool Valid) {
    InputValid = Valid;
    if (Valid) AwaitInputValid = false;
    ForcedStateUpdate = true;
}

void cState::SetDecoderEnabled(bool Enable) {
    if (Enable)
        EnableRequested = true;
    else
        DisableRequested = true;
}

// Final for this object: Update returns at once in DS_NOT_PRESENT.
void cState::SetCardNotPresent() {
    State = DS_NOT_PRESENT;
    ReportState(DRS_NOT_PRESENT);
}

void cState::ReportState(DecoderReportedState_e Reported) {
    UNIT_ASSERT(pMeta != nullptr);
    pMeta->SetReportedState(Reported);
    SinkDecoderState(Reported);
    SinkPublishDecoderState();
}

void cState::StepReset() {
    // After an error the port stays closed until StepTimer runs out and is then reopened. A failed
    // attempt restarts the timer, so tries come 5000 ms apart, and the module is reset only once
    // the port is back.
    if (UartRecoveryPending) {
        if (!StepTimer.HasTimedOut()) {
            if (!RecoveryReported) ReportState(DRS_IN_RESET);
            RecoveryReported = true;
            pMeta->CloseUARTPort();
            return;
        }
        if (pMeta->ReopenUARTPort()) {
            if (!ReopenFailing)
                std::printf(DOLBY_ERR "Serial port could not be reopened; trying again in %u ms.\n",
                            kRecoveryMs);
            ReopenFailing = true;
            StepTimer.Restart(kRecoveryMs);
            return;
        }
        ReopenFailing = false;
        UartRecoveryPending = false;
    }
    RecoveryReported = false;
    ReportState(DRS_IN_RESET);
    pMeta->InitData(DRS_INACTIVE);
    pPins->HoldInReset();
    State = DS_WAIT_FOR_ENABLE;
    ResetEProgramIndex();
    // Requests made before this point are dropped.
    EnableRequested = false;
    DisableRequested = false;
}

void cState::Update() {
    UNIT_ASSERT(pMeta != nullptr);
    if (State == DS_NOT_PRESENT) return;
    if (State != DS_ERROR) {
        // Until the first set-up has succeeded, a disable stays pending rather than breaking off
        // the boot. Afterwards the switch below runs StepReset in this same tick.
        if (State >= DS_START_BOOT && State <= DS_INPUT_LOST && SetUpDone && DisableRequested) {
            State = DS_RESET;
            DisableRequested = false;
        }
        // DS_INPUT_LOST itself is excluded so that the loss is reported once and not at every
        // tick.
        if (State >= DS_SETTLE_CLOCKS && State <= DS_INPUT_LOST && !InputValid && State != DS_INPUT_LOST) {
            State = DS_INPUT_LOST;
            ReportState(DRS_INACTIVE);
        }
        // Tested last, so an error outranks a lost input. States before DS_SET_UP are left out
        // because DS_WAIT_FOR_BOOT merely waits for the signal to clear.
        if (State >= DS_SET_UP && State <= DS_INPUT_LOST && pPins->ModuleIsInError()) State = DS_ERROR;
    }
    switch (State) {
        case DS_RESET:
            StepReset();
            break;
        case DS_WAIT_FOR_ENABLE:
            // The first boot needs no request; once SetUpDone is set, later boots do.
            if (EnableRequested || !SetUpDone) {
                pPins->EnableDecoder(1);
                State = DS_START_BOOT;
            }
            break;
        case DS_START_BOOT:
            ReportState(DRS_INACTIVE);
            StepTimer.Restart(kBootTimeoutMs);
            State = DS_WAIT_FOR_BOOT;
            break;
        case DS_RESTART_DECODING:
            // InputValid may still be true here, so this makes DS_WAIT_FOR_CLOCKS wait for a new
            // SetInputValid(true).
            AwaitInputValid = true;
            ReportState(DRS_INACTIVE);
            State = DS_REQUEST_CLOCKS;
            break;
        case DS_WAIT_FOR_BOOT:
            // NameStringInit returns false on success. It is tried at each tick in which the
            // module shows no error, until 20000 ms have passed.
            if (StepTimer.HasTimedOut()) {
                StepTimer.Stop();
                State = DS_ERROR;
                std::printf(DOLBY_ERR "Boot Timeout\n");
            } else if (!pPins->ModuleIsInError() && !NameStringInit()) {
                State = DS_SET_UP;
            }
            break;
        case DS_SET_UP:
            if (SetupCard()) {
                State = DS_ERROR;
            } else {
                State = DS_REQUEST_CLOCKS;
                SetUpDone = true;
            }
            break;
        case DS_REQUEST_CLOCKS:
            ReportState(DRS_SEND_CLOCKS);
            StepTimer.Restart(kClockRequestMs);
            State = DS_WAIT_FOR_CLOCKS;
            break;
        case DS_WAIT_FOR_CLOCKS:
            if (InputValid && !AwaitInputValid) {
                State = DS_SETTLE_CLOCKS;
                pMeta->ResetCrcCount();
                StepTimer.Restart(kClockSettleMs);
            } else if (StepTimer.HasTimedOut()) {
                // Going back repeats the report, so DRS_SEND_CLOCKS goes out about once a second
                // while no valid input comes.
                State = DS_REQUEST_CLOCKS;
            }
            break;
        case DS_SETTLE_CLOCKS:
            if (StepTimer.HasTimedOut()) {
                ReportState(DRS_DECODING);
                State = DS_DECODING;
                ForcedMetaDataUpdate = true;
            }
            break;
        case DS_DECODING: {
            bool Restart = false;
            // A failed poll outranks a restart request.
            if (pMeta->UpdateMetadata(&Restart, ForcedMetaDataUpdate))
                State = DS_ERROR;
            else if (Restart)
                State = DS_RESTART_DECODING;
            if (ForcedStateUpdate) {
                SinkPublishDecoderState();
                ForcedStateUpdate = false;
            }
            ForcedMetaDataUpdate = false;
            break;
        }
        case DS_INPUT_LOST:
            if (InputValid) {
                State = DS_SETTLE_CLOCKS;
                pMeta->ResetCrcCount();
                StepTimer.Restart(kClockSettleMs);
            }
            break;
        case DS_ERROR:
            std::printf(DOLBY_ERR "Decoder entered error state.\n");
            pMeta->InitData(DRS_IN_ERROR);
            ReportState(DRS_IN_ERROR);
            // The error state lasts one tick; the waiting is done in DS_RESET, where
            // UartRecoveryPending holds StepReset back.
            State = DS_RESET;
            UartRecoveryPending = true;
            AwaitInputValid = true;
            StepTimer.Restart(kRecoveryMs);
            break;
        case DS_NOT_PRESENT:
            break;
    }
}
