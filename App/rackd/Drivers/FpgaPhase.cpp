/*
 * Polls the FPGA's ring of phase sums and turns each block it fetches into a correlation and an
 * alarm bit for eight signal pairs. UpdatePhaseData reads the two ring positions, gets 24 entries
 * in one SPI message and feeds them to the correlators. The read cursor is derived from the write
 * position once after Reset, then moves on by one block for each message sent and wraps at the
 * ring's end.
 */
#include "FpgaPhase.h"

#include <cstdio>

#include "ExitHandlers.h"

cFpgaPhase* cFpgaPhase::pInstance = nullptr;

static constexpr uint8_t PHASE_WR_PTR_MAP = FpgaRegs::PhaseWritePointer;
static constexpr uint8_t PHASE_SELECT_MAP = FpgaRegs::PhaseSelect;
static constexpr uint8_t PHASE_DATA_MAP = FpgaRegs::PhaseData;

cFpgaPhase* cFpgaPhase::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFpgaPhase();
        RegisterExitHandler(&cFpgaPhase::DeleteInstance);
    }
    return pInstance;
}

void cFpgaPhase::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cFpgaPhase::cFpgaPhase()
    : mlpAxAs{},
      mlpAxBs{},
      mlpBxBs{},
      mlPiLed(0),
      mbRdAddr(0),
      mbWrAddr(0),
      mbRdAddrNext(0),
      mbResetRdNext(true),
      mlTimer(0),
      mllErrCount(0) {}

// Returns to the state after construction, except that the error count runs on.
void cFpgaPhase::Reset() {
    mbResetRdNext = true;
    mlPiLed = 0;
    mbRdAddr = mbWrAddr = mbRdAddrNext = 0;
    mlTimer = 0;
    for (int p = 0; p < 8; p++) {
        mlpAxAs[p] = 0;
        mlpAxBs[p] = 0;
        mlpBxBs[p] = 0;
        mPhCorr[p].reset();
    }
    Timer.Restart();
}

uint8_t cFpgaPhase::FirstBlockStart(uint8_t WritePosition) {
    // The subtraction wraps in eight bits, so a write position below 23 lands above 96 and selects
    // the last block: 10 gives 243, hence 96. Position 47 gives 24, which is used as it is. A
    // start off a block boundary becomes 0.
    uint8_t Start = static_cast<uint8_t>(WritePosition - (PHASE_BLOCK_ENTRIES - 1));
    if (Start > PHASE_RING_ENTRIES - PHASE_BLOCK_ENTRIES) return PHASE_RING_ENTRIES - PHASE_BLOCK_ENTRIES;
    if (Start % PHASE_BLOCK_ENTRIES != 0) return 0;
    return Start;
}

bool cFpgaPhase::UpdatePhaseData() {
    static cFpgaFaultReport Report("HWM_PH_ER: FPGA_PHASE_WR_PTR readable again.");
    const bool Failed = pCore->ReadReg(PHASE_WR_PTR_MAP, &mbWrAddr, FPGA_READ_FLAG);
    if (Report.Starts(Failed)) printf("HWM_PH_ER: Failed to read regs @ FPGA_PHASE_WR_PTR ...\n");
    if (Failed) {
        mllErrCount++;
        return true;
    }
    if (pCore->ReadReg(PHASE_SELECT_MAP, &mbRdAddr, FPGA_READ_FLAG)) {
        mllErrCount++;
        return true;
    }
    // Equal positions fetch nothing, so the sums and alarm bits keep their last values.
    if (mbRdAddr == mbWrAddr) return false;
    if (mbResetRdNext) {
        mbResetRdNext = false;
        mbRdAddrNext = FirstBlockStart(mbWrAddr);
    }
    // The cursor never leaves the ring, whatever the positions read.
    if (mbRdAddrNext > PHASE_RING_ENTRIES - PHASE_BLOCK_ENTRIES) mbRdAddrNext = 0;
    // The 24 entries of the block in one message, each select and read in a
    // chip-select cycle of its own as if sent one by one.
    static cSpiMessage Message;
    // Collected while the message is built; the bytes behind these pointers are read only after
    // the transfer.
    const uint8_t* pEntry[PHASE_BLOCK_ENTRIES];
    Message.Clear();
    for (int e = 0; e < PHASE_BLOCK_ENTRIES; e++) {
        const uint8_t Select[2] = {PHASE_SELECT_MAP, static_cast<uint8_t>(mbRdAddrNext + e)};
        Message.AddWrite(Select, 2);
        pEntry[e] = Message.AddCommandRead(static_cast<uint8_t>(PHASE_DATA_MAP | FPGA_READ_FLAG), 4);
    }
    // A failed message leaves every sum of the block 0, as a failed entry read does.
    const bool BlockFailed = pCore->TransferMessage(&Message);
    for (int p = 0; p < 8; p++) {
        // Each pair owns three entries in a row, sent high byte first: pair 2 uses entries 6, 7
        // and 8.
        uint32_t Values[3] = {0, 0, 0};
        for (int k = 0; k < 3 && !BlockFailed; k++) {
            const uint8_t* Bytes = pEntry[3 * p + k];
            Values[k] = static_cast<uint32_t>(Bytes[0]) << 24 | static_cast<uint32_t>(Bytes[1]) << 16 |
                        static_cast<uint32_t>(Bytes[2]) << 8 | Bytes[3];
        }
        mlpAxAs[p] = Values[0];
        // Only the cross product can be negative, so the bytes FF FF FF FE mean -2 here.
        mlpAxBs[p] = static_cast<int32_t>(Values[1]);
        mlpBxBs[p] = Values[2];
        mPhCorr[p].add(static_cast<double>(mlpAxAs[p]), static_cast<double>(mlpAxBs[p]),
                       static_cast<double>(mlpBxBs[p]));
        // The bit follows the latest result without hysteresis; a correlation of exactly -0.25
        // clears it.
        if (mPhCorr[p].calcCorr() < PHASE_ALARM_LIMIT)
            mlPiLed |= 1u << p;
        else
            mlPiLed &= ~(1u << p);
    }
    mbRdAddrNext = static_cast<uint8_t>(mbRdAddrNext + PHASE_BLOCK_ENTRIES);
    if (mbRdAddrNext > PHASE_RING_ENTRIES - 1) mbRdAddrNext = 0;
    return false;
}
