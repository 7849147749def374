/*
 * Holds the routing of each mixer channel as a table of banks and copies it to the FPGA through a
 * banked register window. The FBS_MASTER_MUX row names the input type as its bank number minus
 * one, and that bank's own row holds the channel. Set edits the table only, so Write must follow
 * before a route takes effect. For MADI and AoIP the real channel choice lives in cFpgaMadi and
 * cFpgaAoip, and the matrix row keeps the mixer index.
 */
#include "FpgaMatrix.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

#include "Contracts/FpgaRegs.h"
#include "ExitHandlers.h"
#include "FpgaAoip.h"
#include "FpgaMadi.h"

static constexpr uint8_t FPGA_REG_BANK_SELECT = FpgaRegs::BankSelect;
static constexpr uint8_t FPGA_REG_BANK_WINDOW = FpgaRegs::BankWindow;

cFpgaMatrix* cFpgaMatrix::pInstance = nullptr;

FpgaBankSelects_e GetBankSelectFromSysInputType(SysInputTypes_e Type) {
    // Relies on both enums listing the inputs in the same order, with banks one higher;
    // GetInputTypeAndChannel reverses the step by subtracting one.
    if (Type <= SIT_ANALOG) return static_cast<FpgaBankSelects_e>(Type + 1);
    if (Type == SIT_MUTE) return FBS_MUTE;
    printf("FPGA_ERROR: Unrecognized input type %d in GetBankSelectFromSysInputType().\n", Type);
    return FBS_INVALID_BANK;
}

cFpgaMatrix* cFpgaMatrix::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFpgaMatrix();
        RegisterExitHandler(&cFpgaMatrix::DeleteInstance);
    }
    return pInstance;
}

void cFpgaMatrix::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cFpgaMatrix::cFpgaMatrix() { memset(Matrix, MATRIX_NO_INPUT, sizeof(Matrix)); }

void cFpgaMatrix::Init() {
    memset(Matrix, MATRIX_NO_INPUT, sizeof(Matrix));
    for (uint8_t d = 0; d < NUM_MIXER_CHANNELS; d++) Matrix[FBS_MADI][d] = d;
    Write();
}

// Drops the channel's entry in the bank it leaves, so the old row holds no stale route. Old is a
// master mux value: 3 refers to row 4.
void cFpgaMatrix::ClearPreviousBank(uint8_t Old, uint8_t DisplayIndex) {
    // The MADI row is an identity and never cleared.
    if (Old != 0 && Old != MATRIX_NO_INPUT && Old + 1 < FBS_NUM_BANKS)
        Matrix[Old + 1][DisplayIndex] = MATRIX_NO_INPUT;
}

bool cFpgaMatrix::Set(uint8_t DisplayIndex, SysInputTypes_e Type, uint8_t Channel) {
    UNIT_ASSERT((16) > DisplayIndex);
    const uint8_t Old = Matrix[FBS_MASTER_MUX][DisplayIndex];
    const FpgaBankSelects_e Bank = GetBankSelectFromSysInputType(Type);
    if (Bank == FBS_INVALID_BANK) return false;

    switch (Bank) {
        case FBS_SDI_A:
        case FBS_SDI_B:
        case FBS_DOLBY:
        case FBS_AES:
        case FBS_ANALOG: {
            const uint8_t New = Bank - 1;
            if (Old == New && Matrix[Bank][DisplayIndex] == Channel) return false;
            // Clear first: when only the channel changes within one bank, old and new row are the
            // same, and clearing afterwards would wipe the new entry.
            ClearPreviousBank(Old, DisplayIndex);
            Matrix[FBS_MASTER_MUX][DisplayIndex] = New;
            Matrix[Bank][DisplayIndex] = Channel;
            return true;
        }
        case FBS_MADI: {
            // Which MADI channel feeds the mixer channel is the MADI
            // channel-select table, kept with the MADI input.
            const bool BankChanged = Old != 0;
            if (BankChanged) {
                ClearPreviousBank(Old, DisplayIndex);
                Matrix[FBS_MASTER_MUX][DisplayIndex] = 0;
            }
            // Called before the return expression so that || cannot skip it when the bank has
            // changed as well.
            const bool SelectChanged = cFpgaMadi::GetInstance()->ChannelSelectsSet(DisplayIndex, Channel);
            return BankChanged || SelectChanged;
        }
        case FBS_AOIP: {
            const bool BankChanged = Old != FBS_AOIP - 1;
            if (BankChanged) {
                ClearPreviousBank(Old, DisplayIndex);
                Matrix[FBS_MASTER_MUX][DisplayIndex] = FBS_AOIP - 1;
                Matrix[FBS_AOIP][DisplayIndex] = DisplayIndex;
            }
            // The AoIP select is one higher than the channel, so channel 0 is passed as 1.
            const bool SelectChanged =
                cFpgaAoip::GetInstance()->ChannelSelectSet(DisplayIndex, static_cast<uint8_t>(Channel + 1));
            return BankChanged || SelectChanged;
        }
        case FBS_MUTE:
        default:
            if (Old == MATRIX_NO_INPUT) return false;
            ClearPreviousBank(Old, DisplayIndex);
            Matrix[FBS_MASTER_MUX][DisplayIndex] = MATRIX_NO_INPUT;
            return true;
    }
}

bool cFpgaMatrix::Write() {
    cFpgaMadi::GetInstance()->ChannelSelectsWrite();
    bool Failed = false;
    int FailedBank = 0;
    for (uint8_t Bank = 0; Bank < FBS_NUM_BANKS; Bank++) {
        FailedBank = Bank;
        // The bank select decides which row the window addresses, so it must succeed before the
        // block is written; the first failure ends the loop.
        Failed = pCore->WriteVerifyReg(FPGA_REG_BANK_SELECT, Bank, FPGA_READ_FLAG);
        if (!Failed)
            Failed = pCore->WriteVerifyBlock(FPGA_REG_BANK_WINDOW, Matrix[Bank], NUM_MIXER_CHANNELS,
                                             FPGA_READ_FLAG);
        if (Failed) break;
    }
    static cFpgaFaultReport Report("FPGA_ERROR: Route matrix written again.");
    if (Report.Starts(Failed))
        printf("FPGA_ERROR: Problem writing route matrix. Bank index %d\n", FailedBank);
    return Failed;
}

void cFpgaMatrix::GetInputTypeAndChannel(uint8_t MixerIndex, SysInputTypes_e* pRetType,
                                         uint8_t* pRetChannel) {
    UNIT_ASSERT(nullptr != pRetType);
    UNIT_ASSERT(nullptr != pRetChannel);
    UNIT_ASSERT((16) > MixerIndex);
    // A channel without input stores 15, giving 16 here; the range test below keeps such values
    // from indexing the table. For MADI and AoIP the channel returned is the mixer index, because
    // their rows hold just that.
    const unsigned Bank = Matrix[FBS_MASTER_MUX][MixerIndex] + 1u;
    *pRetChannel = Bank <= FBS_ANALOG ? Matrix[Bank][MixerIndex] : 0;
    if (Bank >= FBS_MADI && Bank <= FBS_ANALOG)
        *pRetType = static_cast<SysInputTypes_e>(Bank - 1);
    else if (Bank == FBS_MUTE)
        *pRetType = SIT_MUTE;
    else
        *pRetType = SIT_UNKNOWN;
}
