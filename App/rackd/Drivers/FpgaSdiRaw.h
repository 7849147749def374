#pragma once
// The FPGA's raw input status, polled every 10 ms.

#include "FpgaCore.h"
#include "FpgaSdiParsed.h"

class cFpgaSfp;

class cFpgaSdiRaw : public cFpgaCoreInstance {
public:
    static cFpgaSdiRaw* GetInstance();
    static void DeleteInstance();

    // True when the status bytes changed since the last poll.
    bool UpdateSdiStatus();

    FpgaStatusBytes_s ThisFpgaStatus;
    FpgaStatusBytes_s LastFpgaStatus;

private:
    cFpgaSdiRaw();
    void ReadFormat(uint8_t CageIndex, uint8_t AbsentBit, uint8_t MsbMap, uint8_t* pMsb, uint8_t* pLsb);
    cFpgaSfp* pSfp;
    cFpgaSdiParsed* pParsed;
    static cFpgaSdiRaw* pInstance;
};
