/*
 * Polls the FPGA's input status, merges in what the SFP cages report and hands the bytes to the
 * parser only when they differ from the last poll. Each poll starts from the invalid pattern. The
 * cage status must be refreshed before ReadFormat runs, because it decides whether an input's
 * format registers are read at all.
 */
#include "FpgaSdiRaw.h"

#include <cstdio>
#include <cstring>

#include "ExitHandlers.h"
#include "FpgaSfp.h"

cFpgaSdiRaw* cFpgaSdiRaw::pInstance = nullptr;

cFpgaSdiRaw* cFpgaSdiRaw::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFpgaSdiRaw();
        RegisterExitHandler(&cFpgaSdiRaw::DeleteInstance);
    }
    return pInstance;
}

void cFpgaSdiRaw::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

// The zeroed last status can't equal a first poll: a format pair either has both lock bits set or
// is 0x00 and 0xFF. The parser therefore runs on the first poll.
cFpgaSdiRaw::cFpgaSdiRaw()
    : ThisFpgaStatus(FPGA_STATUS_INVALID),
      LastFpgaStatus{0, 0, 0, 0, 0, 0},
      pSfp(cFpgaSfp::GetInstance()),
      pParsed(cFpgaSdiParsed::GetInstance()) {}

void cFpgaSdiRaw::ReadFormat(uint8_t CageIndex, uint8_t AbsentBit, uint8_t MsbMap, uint8_t* pMsb,
                             uint8_t* pLsb) {
    const SfpStatusToFpga_s* pCage = pSfp->GetSfpStatus(static_cast<SysSfpCages_e>(CageIndex));
    if (pCage == nullptr || !pCage->Present) return;
    // Clearing the bit in the stored byte also makes the parser treat the input as present: 0x0C
    // with bit 0x04 becomes 0x08.
    if (pCage->IgnoreCd) ThisFpgaStatus.GlobalStatus &= static_cast<uint8_t>(~AbsentBit);
    if (ThisFpgaStatus.GlobalStatus & AbsentBit) return;
    uint8_t Value = 0;
    // A failed MSB read leaves 0x00, which fails the lock test below and voids both bytes. A
    // failed LSB read leaves 0xFF, an unknown format.
    if (!pCore->ReadReg(MsbMap, &Value, FPGA_READ_FLAG)) *pMsb = Value;
    if (!pCore->ReadReg(static_cast<uint8_t>(MsbMap + 1), &Value, FPGA_READ_FLAG)) *pLsb = Value;
    // A format without both locks is noise from the receiver.
    if ((*pMsb & 0x90) != 0x90) {
        *pMsb = 0x00;
        *pLsb = 0xFF;
    }
}

bool cFpgaSdiRaw::UpdateSdiStatus() {
    ThisFpgaStatus = FPGA_STATUS_INVALID;
    uint8_t Global = 0;
    uint8_t Pll = 0;
    static cFpgaFaultReport Report("FPGA_ERROR: FPGA status regs readable again.");
    // If either read fails, both bytes keep the invalid pattern.
    const bool Failed = pCore->ReadReg(FpgaRegs::GlobalStatus, &Global, FPGA_READ_FLAG) ||
                        pCore->ReadReg(FpgaRegs::PllStatus, &Pll, FPGA_READ_FLAG);
    if (Report.Starts(Failed)) printf("FPGA_ERROR: Reading from FPGA status regs.\n");
    if (!Failed) {
        ThisFpgaStatus.GlobalStatus = Global;
        ThisFpgaStatus.PllStatus = Pll;
    }
    // A clear bit means an MSA module. The invalid pattern has both clear, so a failed read
    // reports both cages as MSA.
    pSfp->UpdateSfpMsaStatus((ThisFpgaStatus.GlobalStatus & 0x02) == 0,
                             (ThisFpgaStatus.GlobalStatus & 0x01) == 0);
    ReadFormat(SFP_SDI_1, 0x04, FpgaRegs::SdiFormatA, &ThisFpgaStatus.FormatAMsb, &ThisFpgaStatus.FormatALsb);
    ReadFormat(SFP_SDI_2, 0x08, FpgaRegs::SdiFormatB, &ThisFpgaStatus.FormatBMsb, &ThisFpgaStatus.FormatBLsb);
    if (memcmp(&ThisFpgaStatus, &LastFpgaStatus, sizeof(FpgaStatusBytes_s)) == 0) return false;
    LastFpgaStatus = ThisFpgaStatus;
    pParsed->ParseFpgaStatusFromBytes(&LastFpgaStatus);
    return true;
}
