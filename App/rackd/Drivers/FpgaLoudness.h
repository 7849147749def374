#pragma once
// The FPGA's loudness ring: per block and meter the K-weighted sum of squares
// (64 bits) and the true peak (16 bits).

#include <cstdint>

#include "FpgaCore.h"
#include "Timer.h"

constexpr uint8_t LOUDNESS_BLOCK_ENTRIES = 16;
// Blocks a tick may take to catch up with the FPGA after a late tick.
constexpr unsigned LOUDNESS_MAX_BLOCKS_PER_TICK = 2;

class cFpgaLoudness : public cFpgaCoreInstance {
public:
    static cFpgaLoudness* GetInstance();
    static void DeleteInstance();

    // Weights of the programme's meters by speaker type (1..16, 0 = none).
    void SetProgramWeights(const uint32_t SpeakerTypes[16], const uint32_t Clusters[16], uint32_t Program);
    // Re-align the reader with the newest block on the next read.
    void ResetReadPointer() { mbResetRdNext = true; }
    // Complete blocks written since the last read; 0 when the positions
    // cannot be read (then true is returned through pFailed).
    unsigned PendingBlocks(bool* pFailed);
    // Reads the next block into the sample and peak; true on failure.
    bool ReadLoudnessAndPeakData();

    // Adds Weight x Sum to Acc, saturating at the largest 64-bit value.
    static uint64_t AddWeighted(uint64_t Acc, double Weight, uint64_t Sum);
    static double SpeakerWeight(uint32_t SpeakerType);

    uint8_t mbRdAddr;
    uint8_t mbWrAddr;
    uint8_t mbRdAddrNext;
    bool mbResetRdNext;
    uint64_t mllDspLoudSample;
    uint16_t mhTruePeak;
    uint32_t mlMetersInProgram;
    uint32_t mlTimer;
    uint64_t mllErrCount;
    cTimer Timer;
    double mChannelWeight[16];

private:
    cFpgaLoudness();
    static cFpgaLoudness* pInstance;
};
