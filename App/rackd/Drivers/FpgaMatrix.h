#pragma once
// The FPGA's input matrix: for each mixer channel one bank (input type) and
// one channel of it, or no input.

#include <cstdint>

#include "FpgaCore.h"
#include "RackdTypes.h"

constexpr uint8_t MATRIX_NO_INPUT = 15;

FpgaBankSelects_e GetBankSelectFromSysInputType(SysInputTypes_e Type);

class cFpgaMatrix : public cFpgaCoreInstance {
public:
    static cFpgaMatrix* GetInstance();
    static void DeleteInstance();

    void Init();
    // True when the route of mixer index DisplayIndex changed.
    bool Set(uint8_t DisplayIndex, SysInputTypes_e Type, uint8_t Channel);
    bool Write();
    void GetInputTypeAndChannel(uint8_t MixerIndex, SysInputTypes_e* pRetType, uint8_t* pRetChannel);

    unsigned char Matrix[FBS_NUM_BANKS][NUM_MIXER_CHANNELS];

private:
    cFpgaMatrix();
    void ClearPreviousBank(uint8_t Old, uint8_t DisplayIndex);
    static cFpgaMatrix* pInstance;
};
