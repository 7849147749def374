#pragma once
// The SFP cage status the FPGA's SDI decoding depends on.

#include <cstdint>

enum SysSfpCages_e : uint8_t {
    SFP_SDI_1 = 0,  // feeds SDI A
    SFP_SDI_2 = 1,  // feeds SDI B
    SFP_MADI = 2,
    SFP_NUM_CAGES = 3,
};

struct SfpStatusToFpga_s {
    bool IgnoreCd;  // the cage's carrier-detect signal is to be ignored
    bool Present;   // a module is in the cage
};

// The SFP manager's side: told which cages hold plain (MSA) modules, it
// reports each SDI cage's status.
struct SfpManagerLink_s {
    void (*UpdateMsaStatus)(bool Sdi1IsMsa, bool Sdi2IsMsa);
    void (*GetSfpStatusForFpga)(SysSfpCages_e Cage, SfpStatusToFpga_s* pStatus);
};

class cFpgaSfp {
public:
    static cFpgaSfp* GetInstance();
    static void DeleteInstance();

    // Until a manager is linked both SDI cages count as holding a module.
    static void LinkSfpManager(const SfpManagerLink_s* pLink);

    void UpdateSfpMsaStatus(bool Sdi1IsMsa, bool Sdi2IsMsa);
    // The record of cage SDI 1 or SDI 2; null for any other cage.
    const SfpStatusToFpga_s* GetSfpStatus(SysSfpCages_e Cage) const;

    bool Sfp1IsMsa;
    bool Sfp2IsMsa;
    SfpStatusToFpga_s SfpStatus[2];

private:
    cFpgaSfp();
    static const SfpManagerLink_s* pManager;
    static cFpgaSfp* pInstance;
};
