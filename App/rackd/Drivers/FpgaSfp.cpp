/*
 * Keeps the status of the two SDI cages, refreshed through the callbacks of a linked manager. The
 * manager is told the module types first and is then asked for each cage's status.
 */
#include "FpgaSfp.h"

#include "ExitHandlers.h"

cFpgaSfp* cFpgaSfp::pInstance = nullptr;
const SfpManagerLink_s* cFpgaSfp::pManager = nullptr;

cFpgaSfp* cFpgaSfp::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFpgaSfp();
        RegisterExitHandler(&cFpgaSfp::DeleteInstance);
    }
    return pInstance;
}

void cFpgaSfp::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

// Keeps only the pointer, so the link record must outlive its use; it also survives
// DeleteInstance.
void cFpgaSfp::LinkSfpManager(const SfpManagerLink_s* pLink) { pManager = pLink; }

cFpgaSfp::cFpgaSfp() : Sfp1IsMsa(true), Sfp2IsMsa(true), SfpStatus{{false, false}, {false, false}} {}

void cFpgaSfp::UpdateSfpMsaStatus(bool Sdi1IsMsa, bool Sdi2IsMsa) {
    Sfp1IsMsa = Sdi1IsMsa;
    Sfp2IsMsa = Sdi2IsMsa;
    if (pManager == nullptr || pManager->UpdateMsaStatus == nullptr ||
        pManager->GetSfpStatusForFpga == nullptr) {
        SfpStatus[SFP_SDI_1] = {false, true};
        SfpStatus[SFP_SDI_2] = {false, true};
        return;
    }
    pManager->UpdateMsaStatus(Sdi1IsMsa, Sdi2IsMsa);
    pManager->GetSfpStatusForFpga(SFP_SDI_1, &SfpStatus[SFP_SDI_1]);
    pManager->GetSfpStatusForFpga(SFP_SDI_2, &SfpStatus[SFP_SDI_2]);
}

const SfpStatusToFpga_s* cFpgaSfp::GetSfpStatus(SysSfpCages_e Cage) const {
    // The array has two records, so SFP_MADI, index 2, must not reach it.
    if (Cage == SFP_SDI_1 || Cage == SFP_SDI_2) return &SfpStatus[Cage];
    return nullptr;
}
