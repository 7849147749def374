/*
 * Follows the FPGA's loudness ring and condenses each 16-entry block into one weighted energy sum
 * and one peak for the selected programme. SetProgramWeights chooses the contributing meters;
 * PendingBlocks then reads the ring positions, aligns the reader when asked and says how many
 * blocks wait, and each ReadLoudnessAndPeakData call consumes one. The calls share mbRdAddrNext,
 * so PendingBlocks must have aligned it before the first read.
 */
#include "FpgaLoudness.h"

#include <cstdio>

#include "ExitHandlers.h"

cFpgaLoudness* cFpgaLoudness::pInstance = nullptr;

static constexpr uint8_t LOUD_WR_PTR_MAP =
    FpgaRegs::LoudnessWritePointer;  // the select register reads back the last position
static constexpr uint8_t LOUD_SELECT_MAP = FpgaRegs::LoudnessSelect;
static constexpr uint8_t LOUD_SUM_MAP = FpgaRegs::LoudnessSum;
static constexpr uint8_t LOUD_PEAK_MAP = FpgaRegs::LoudnessPeak;

// Channel weights of the loudness sum by speaker type (None, L, R, C, LFE,
// Ls, Rs, Lsb, Rsb, mono surround).
static const double LoudnessSpeakerWeight[10] = {0.0, 1.0, 1.0, 1.0, 0.0, 1.41, 1.41, 1.41, 1.41, 1.0};

cFpgaLoudness* cFpgaLoudness::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFpgaLoudness();
        RegisterExitHandler(&cFpgaLoudness::DeleteInstance);
    }
    return pInstance;
}

void cFpgaLoudness::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cFpgaLoudness::cFpgaLoudness()
    : mbRdAddr(0),
      mbWrAddr(0),
      mbRdAddrNext(0),
      mbResetRdNext(true),
      mllDspLoudSample(0),
      mhTruePeak(0),
      mlMetersInProgram(0),
      mlTimer(0),
      mllErrCount(0),
      mChannelWeight{} {}

double cFpgaLoudness::SpeakerWeight(uint32_t SpeakerType) {
    return SpeakerType < 10 ? LoudnessSpeakerWeight[SpeakerType] : 0.0;
}

// Programme 0 clears all weights and the meter mask, so later blocks give 0. An LFE meter gets
// weight 0.0 but keeps its mask bit, so it adds nothing to the sum yet still counts for the peak.
void cFpgaLoudness::SetProgramWeights(const uint32_t SpeakerTypes[16], const uint32_t Clusters[16],
                                      uint32_t Program) {
    mlMetersInProgram = 0;
    for (int m = 0; m < 16; m++) {
        mChannelWeight[m] = 0.0;
        if (Program == 0 || Clusters[m] != Program || SpeakerTypes[m] == 0 || SpeakerTypes[m] > 9) continue;
        mChannelWeight[m] = SpeakerWeight(SpeakerTypes[m]);
        mlMetersInProgram |= 1u << m;
    }
}

// Weights of zero, below zero or NaN leave Acc as it is. The limit is tested before the cast
// because converting a double beyond the 64-bit range is undefined. Acc 10, weight 1.41 and sum 10
// make 24.1, which truncates to 24.
uint64_t cFpgaLoudness::AddWeighted(uint64_t Acc, double Weight, uint64_t Sum) {
    static constexpr double MAX_SAMPLE = 18446744073709551615.0;  // 2^64, above every uint64
    if (!(Weight > 0.0)) return Acc;
    double Total = static_cast<double>(Acc) + Weight * static_cast<double>(Sum);
    if (Total >= MAX_SAMPLE) return UINT64_MAX;
    return static_cast<uint64_t>(Total);
}

unsigned cFpgaLoudness::PendingBlocks(bool* pFailed) {
    uint8_t Positions[2] = {0, 0};
    *pFailed = false;
    static cFpgaFaultReport Report("HWM_LU_ER: FPGA_LOUD_WR_PTR readable again.");
    const bool Failed = pCore->ReadRegs(LOUD_WR_PTR_MAP, Positions, 2, FPGA_READ_FLAG);
    if (Report.Starts(Failed)) printf("HWM_LU_ER: Failed to read regs @ FPGA_LOUD_WR_PTR ...\n");
    if (Failed) {
        mllErrCount++;
        *pFailed = true;
        return 0;
    }
    mbWrAddr = Positions[0];
    mbRdAddr = Positions[1];
    if (mbResetRdNext) {
        mbResetRdNext = false;
        // Start at the newest block, whose last entry is the write position: 47 gives 32, so
        // entries 32 to 47 are one block. At 30 or below, reading starts at 240, before the wrap.
        mbRdAddrNext = mbWrAddr > 30 ? static_cast<uint8_t>(mbWrAddr - 15) : 240;
    }
    // The write position is inclusive, and the 8-bit casts carry the count over the wrap: next 0
    // and write 15 give 15 - 255 = 16 modulo 256, one block.
    unsigned Unread = static_cast<uint8_t>(mbWrAddr - static_cast<uint8_t>(mbRdAddrNext - 1));
    unsigned Blocks = Unread / LOUDNESS_BLOCK_ENTRIES;
    if (Blocks >= 256 / LOUDNESS_BLOCK_ENTRIES - 1) {
        // The writer lapped the reader: what is left is being overwritten.
        mbResetRdNext = true;
        return 0;
    }
    return Blocks;
}

bool cFpgaLoudness::ReadLoudnessAndPeakData() {
    bool Failed = false;
    uint64_t Sample = 0;
    uint16_t Peak = 0;
    // The block's 16 selects and 32 reads in one message, each in a
    // chip-select cycle of its own as if sent one by one.
    static cSpiMessage Message;
    const uint8_t* pSum[16];
    const uint8_t* pPeak[16];
    Message.Clear();
    for (uint8_t i = 0; i < 16; i++) {
        const uint8_t Select[2] = {LOUD_SELECT_MAP, static_cast<uint8_t>(mbRdAddrNext + i)};
        Message.AddWrite(Select, 2);
        pSum[i] = Message.AddCommandRead(static_cast<uint8_t>(LOUD_SUM_MAP | FPGA_READ_FLAG), 8);
        pPeak[i] = Message.AddCommandRead(static_cast<uint8_t>(LOUD_PEAK_MAP | FPGA_READ_FLAG), 2);
    }
    static cFpgaFaultReport SumReport("HWM_LU_ER: FPGA_LOUD_INT_B7 readable again.");
    Failed = pCore->TransferMessage(&Message);
    if (SumReport.Starts(Failed)) printf("HWM_LU_ER: Failed to read regs @ FPGA_LOUD_INT_B7 ...\n");
    for (uint8_t i = 0; i < 16 && !Failed; i++) {
        if ((mlMetersInProgram & (1u << i)) == 0) continue;
        uint64_t Sum = 0;
        for (int b = 0; b < 8; b++) Sum = Sum << 8 | pSum[i][b];
        Sample = AddWeighted(Sample, mChannelWeight[i], Sum);
        uint16_t MeterPeak = static_cast<uint16_t>(pPeak[i][0] << 8 | pPeak[i][1]);
        if (MeterPeak > Peak) Peak = MeterPeak;
    }
    // The reader moves on even after a failed transfer, so that block is dropped, not retried, and
    // its sample and peak are 0.
    mbRdAddrNext = static_cast<uint8_t>(mbRdAddrNext + LOUDNESS_BLOCK_ENTRIES);
    mllDspLoudSample = Sample;
    mhTruePeak = Peak;
    if (Failed) mllErrCount++;
    return Failed;
}
