/*
 * Brings up the FPGA blocks in a fixed order, the core first, and writes the matrices on request.
 */
#include "FpgaInit.h"

#include "FpgaCore.h"
#include "FpgaMatrix.h"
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
    // This write alone decides the returned result; true means failure.
    const bool Failed = pMisc->WriteClockSelect(SCT_INTERNAL, 0);
    pOutMix->Init();
    pMatrix->Init();
    pMixer->Init();
    pMisc->PrintVersion();
    return Failed;
}

bool FpgaWriteMatrices() {
    bool Failed = cFpgaMatrix::GetInstance()->Write();
    // The compound assignment runs this write even if the first one failed.
    Failed |= cFpgaOutMix::GetInstance()->Write();
    return Failed;
}
