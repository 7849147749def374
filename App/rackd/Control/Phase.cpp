/*
 * Steps a small state machine that holds back phase measurement until the unit is ready.
 * UpdatePhase takes one step per call, resets the FPGA block once and then reads it on each later
 * call.
 */
#include "Phase.h"

#include <Platform/UnitAssert.h>

#include "ExitHandlers.h"
#include "FpgaPhase.h"
#include "UnitState.h"

cPhase* cPhase::pInstance = nullptr;

cPhase* cPhase::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cPhase();
        RegisterExitHandler(&cPhase::DeleteInstance);
    }
    return pInstance;
}

void cPhase::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cPhase::cPhase()
    : mlSelectProgNo(0), mOriginFromFp(false), mPhState(PH_STATE_INIT), pFpgaPh(cFpgaPhase::GetInstance()) {}

void cPhase::UpdatePhase() {
    UNIT_ASSERT(pFpgaPh != nullptr);
    switch (mPhState) {
        case PH_STATE_INIT:
        case PH_STATE_NOT_SUPPORTED:
            mPhState = PH_STATE_WAITING_FOR_SYSOK;
            break;
        case PH_STATE_WAITING_FOR_SYSOK:
            // Checked just once: after leaving this state, a worse unit status no longer stops the
            // measurement.
            if (GetUnitStatus() == SS_OK) mPhState = PH_STATE_RESET;
            break;
        case PH_STATE_RESET:
            pFpgaPh->Reset();
            mPhState = PH_STATE_PROCESSING;
            break;
        case PH_STATE_PROCESSING:
            pFpgaPh->UpdatePhaseData();
            break;
        // Any other state is kept as it is.
        default:
            break;
    }
}
