#pragma once
// Waits for the first "Ok" unit status, then reads the phase block every 100 ms.

#include <cstdint>

#include "Timer.h"

enum PhState_e {
    PH_STATE_INIT = 0,
    PH_STATE_WAITING_FOR_SYSOK = 1,
    PH_STATE_RESET = 2,
    PH_STATE_PROCESSING = 3,
    PH_STATE_ENTER_ERROR = 4,
    PH_STATE_NOT_SUPPORTED = 5,
    PH_STATE_NUM_STATES = 6,
};

class cFpgaPhase;

class cPhase {
public:
    static cPhase* GetInstance();
    static void DeleteInstance();
    void UpdatePhase();

    uint32_t mlSelectProgNo;
    bool mOriginFromFp;
    PhState_e mPhState;
    cFpgaPhase* pFpgaPh;
    cTimer StateTimer;

private:
    cPhase();
    static cPhase* pInstance;
};
