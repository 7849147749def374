#pragma once
// The three SFP cages: created with the device set, updated every 10 ms.

#include "FpgaSfp.h"
#include "Sfp.h"

struct SfpDataFromFpga_s {
    bool SdiAIsMsa;
    bool SdiBIsMsa;
};

void SfpmCreate();
void SfpmCleanup();
void SfpmUpdateModuleStatus();
void SfpmUpdateMsaStatus(const SfpDataFromFpga_s* pData);
void SfpmGetSfpStatusForFpga(SysSfpCages_e Cage, SfpStatusToFpga_s* pStatus);
// The cage's vitals; null (with a diagnostic) for a cage that does not exist.
const SfpHwVitals_s* GetSfpVitalPtr(SysSfpCages_e Cage);
// The cage object, null before SfpmCreate.
cSfp* SfpmGetCage(SysSfpCages_e Cage);
