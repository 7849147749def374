#pragma once
// The FPGA's ring of phase sums: per block and pair A*A, A*B and B*B.

#include <cstdint>

#include "FpgaCore.h"
#include "PhaseCorr.h"
#include "Timer.h"

constexpr uint8_t PHASE_RING_ENTRIES = 120;
constexpr uint8_t PHASE_BLOCK_ENTRIES = 24;
constexpr double PHASE_ALARM_LIMIT = -0.25;

class cFpgaPhase : public cFpgaCoreInstance {
public:
    static cFpgaPhase* GetInstance();
    static void DeleteInstance();

    void Reset();
    // True when the ring positions could not be read.
    bool UpdatePhaseData();
    // Start of the newest whole block for a ring write position.
    static uint8_t FirstBlockStart(uint8_t WritePosition);

    uint32_t mlpAxAs[8];
    int32_t mlpAxBs[8];
    uint32_t mlpBxBs[8];
    cPhaseCorr mPhCorr[8];
    uint32_t mlPiLed;
    uint8_t mbRdAddr;
    uint8_t mbWrAddr;
    uint8_t mbRdAddrNext;
    bool mbResetRdNext;
    uint32_t mlTimer;
    uint64_t mllErrCount;
    cTimer Timer;

private:
    cFpgaPhase();
    static cFpgaPhase* pInstance;
};
