/*
 * Brings the FPGA control objects up in a fixed sequence and, as a separate step, writes their
 * routing tables in one batch; in both functions a true result means failure.
 */
#include "FpgaInit.h"

#include "DolbyDetect.h"
#include "FpgaAoip.h"
#include "FpgaCore.h"
#include "FpgaDecoder.h"
#include "FpgaMadi.h"
#include "FpgaMatrix.h"
#include "FpgaMeters.h"
#include "FpgaMisc.h"
#include "FpgaMixer.h"
#include "FpgaOutMix.h"

bool FpgaInit() {
    cFpgaCore* pCore = cFpgaCore::GetInstance();
    cFpgaMatrix* pMatrix = cFpgaMatrix::GetInstance();
    cFpgaMisc* pMisc = cFpgaMisc::GetInstance();
    cFpgaOutMix* pOutMix = cFpgaOutMix::GetInstance();
    cFpgaMixer* pMixer = cFpgaMixer::GetInstance();

    pCore->Init();
    // The returned flag reflects this clock select write alone; the Init calls add nothing to it.
    const bool Failed = pMisc->WriteClockSelect(SCT_INTERNAL, 0);
    cFpgaMeters::GetInstance()->Init();
    pOutMix->Init();
    cFpgaAoip::GetInstance()->Init();
    cFpgaMadi::GetInstance()->Init();
    pMatrix->Init();
    pMixer->Init();
    pMisc->PrintVersion();
    return Failed;
}

bool FpgaWriteMatrices() {
    cFpgaMadi* pMadi = cFpgaMadi::GetInstance();
    bool Failed = pMadi->ChannelSelectsWrite();
    pMadi->CoaxOrOpticalWrite();
    // Joining with |= does not short-circuit, so a failed write is remembered while the later
    // tables are still written.
    Failed |= cFpgaAoip::GetInstance()->ChannelSelectsWrite();
    Failed |= cFpgaMatrix::GetInstance()->Write();
    cDolbyDetect::GetInstance()->UpdateInputsInUse();
    Failed |= cFpgaDecoder::GetInstance()->WriteDolbySelects();
    Failed |= cFpgaOutMix::GetInstance()->Write();
    return Failed;
}
