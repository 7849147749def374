/*
 * Owns the SFP cages and connects them to the FPGA code and the version publisher. SfpmCreate
 * builds everything, after which SfpmUpdateModuleStatus polls the cages. The FPGA side delivers
 * MSA samples and fetches cage status through SfpLink. Accessors cope with cages that have not
 * been created.
 */
#include "SfpManager.h"

#include <cstdio>

#include "JsonPubVersions.h"

static cSfp* pSfp[SFP_NUM_CAGES] = {nullptr, nullptr, nullptr};

static void PublishToVersions(const SfpInfo_s* pInfo) {
    cJsonPubVersions::GetInstance()->SetNewSfpData(pInfo);
}

static void LinkUpdateMsaStatus(bool Sdi1IsMsa, bool Sdi2IsMsa) {
    const SfpDataFromFpga_s Data = {Sdi1IsMsa, Sdi2IsMsa};
    SfpmUpdateMsaStatus(&Data);
}

static const SfpManagerLink_s SfpLink = {LinkUpdateMsaStatus, SfpmGetSfpStatusForFpga};

void SfpmCreate() {
    // Makes a repeated call replace the old cages instead of leaking them.
    SfpmCleanup();
    I2cSwitchesCreate();
    // Built after the I2C switches because it stores their pointers. SDI 1 and MADI share one
    // switch.
    const SfpCage_s SfpCage[SFP_NUM_CAGES] = {
        {"SDI 1", 7, ApprovedSfpsSdiHw, 0, 2, I2cSwitchMadiSdi1()},
        {"SDI 2", 7, ApprovedSfpsSdiHw, 0, 1, I2cSwitchSdi2()},
        {"MADI", 2, ApprovedSfpsHwMadi, 1, 1, I2cSwitchMadiSdi1()},
    };
    cSfp::SetPublisher(PublishToVersions);
    for (int i = 0; i < SFP_NUM_CAGES; i++) pSfp[i] = new cSfp(&SfpCage[i]);
    // Linked last, so the FPGA code finds finished cages.
    cFpgaSfp::LinkSfpManager(&SfpLink);
}

void SfpmCleanup() {
    // Unlinked first, so no call arrives while the cages are being deleted.
    cFpgaSfp::LinkSfpManager(nullptr);
    I2cSwitchesCleanup();
    for (cSfp*& p : pSfp) {
        delete p;
        p = nullptr;
    }
}

void SfpmUpdateModuleStatus() {
    cSfp::NewPoll();
    for (cSfp* p : pSfp)
        if (p != nullptr) p->Update();
}

void SfpmUpdateMsaStatus(const SfpDataFromFpga_s* pData) {
    if (pSfp[SFP_SDI_1] != nullptr) pSfp[SFP_SDI_1]->AddMsaSample(pData->SdiAIsMsa);
    if (pSfp[SFP_SDI_2] != nullptr) pSfp[SFP_SDI_2]->AddMsaSample(pData->SdiBIsMsa);
    // The FPGA data has no flag for MADI, so this cage counts as MSA with every sample.
    if (pSfp[SFP_MADI] != nullptr) pSfp[SFP_MADI]->AddMsaSample(true);
}

void SfpmGetSfpStatusForFpga(SysSfpCages_e Cage, SfpStatusToFpga_s* pStatus) {
    // Leaves the status untouched, so the caller must fill in defaults beforehand.
    if (Cage >= SFP_NUM_CAGES || pSfp[Cage] == nullptr) return;
    pStatus->IgnoreCd = pSfp[Cage]->SfpInfo.Hw.IgnoreCarrierDetect;
    pStatus->Present = pSfp[Cage]->SfpInfo.Present;
}

const SfpHwVitals_s* GetSfpVitalPtr(SysSfpCages_e Cage) {
    if (Cage > SFP_MADI) {
        printf("SFP_ERROR : Sfp cage out of range (%d)\n", Cage);
        return nullptr;
    }
    // The tracker, which keeps its start values while the cage is empty.
    return pSfp[Cage] != nullptr ? &pSfp[Cage]->Vitals.MyVitals : nullptr;
}

cSfp* SfpmGetCage(SysSfpCages_e Cage) { return Cage < SFP_NUM_CAGES ? pSfp[Cage] : nullptr; }
