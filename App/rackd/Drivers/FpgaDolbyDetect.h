#pragma once
// The FPGA's bit-stream detection: one bit per input pair that carries a
// data burst, the PA and NA detection switches, and the auto-mute that
// silences a pair as soon as a bit stream appears unless it is bypassed.

#include <cstdint>

#include "DolbyInputTypes.h"
#include "FpgaCore.h"

struct BitstreamDetect_s {
    uint8_t PaNaSfpA, PaNaSfpB, PaNaAes;
    uint8_t PaSfpA, PaSfpB, PaAes;
    uint8_t NaSfpA, NaSfpB, NaAes;
};

struct BsMuteBypass_s {
    uint8_t SfpA, SfpB, Aes;
};

class cFpgaDolbyDetect : public cFpgaCoreInstance {
public:
    static cFpgaDolbyDetect* GetInstance();
    static void DeleteInstance();

    // Bits 0..7 SDI A pairs, 8..15 SDI B pairs, 16..19 AES pairs.
    uint32_t ReadBsDetectSfpAes();
    BitstreamDetect_s* ReadBsDetectPaNa();
    void SetPaDetectEnable(bool Enable);
    void SetNonAudioDetectEnable(bool Enable);
    void SetAllBitstreamAutoMuteEnables();
    void SetBitstreamAutoMuteEnable(SysInputTypes_e Type, uint8_t Channel, bool Enable);
    void SetBitstreamAutoMuteEnable(DolbyInputTypes_e Type, uint8_t Channel, bool Enable);

    bool DolbyDetectEnabled;
    BitstreamDetect_s BsDetect;
    BsMuteBypass_s BsMuteBypass;
    RwRegister_s BsMuteBypassSfpA;
    RwRegister_s BsMuteBypassSfpB;
    RwRegister_s BsMuteBypassAes;
    bool AutoMutesAllEnabled;
    bool PaDetectEnabled;
    bool NaDetectEnabled;

private:
    cFpgaDolbyDetect();
    static cFpgaDolbyDetect* pDetect;
};
