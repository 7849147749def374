/*
 * Reads which channel pairs carry a detected bitstream and controls the detectors and the
 * automatic mutes in the FPGA. One register bit stands for a pair of channels, so each SDI input
 * has eight bits and AES has four. Switching a detector also rewrites the mute bypasses of all
 * inputs, and single pairs can be changed afterwards. The flags kept here decide whether a
 * register write is needed at all.
 */
#include "FpgaDolbyDetect.h"

#include <cstdio>

#include "ExitHandlers.h"

static const RwRegister_s FpgaBsDetPaNaSfpA = {FpgaRegs::BsDetectSdiA, 0x00, 0xFF};
static const RwRegister_s FpgaBsDetPaNaSfpB = {FpgaRegs::BsDetectSdiB, 0x00, 0xFF};
// Four AES pairs, hence the mask 0x0F; the upper bits are dropped on reading.
static const RwRegister_s FpgaBsDetPaNaAes = {FpgaRegs::BsDetectAes, 0x00, 0x0F};
static const RwRegister_s FpgaBsMuteBypassSfpA = {FpgaRegs::BsBypassSdiA, 0x00, 0xFF};
static const RwRegister_s FpgaBsMuteBypassSfpB = {FpgaRegs::BsBypassSdiB, 0x00, 0xFF};
static const RwRegister_s FpgaBsMuteBypassAes = {FpgaRegs::BsBypassAes, 0x00, 0x0F};
// Both detectors share one control register, so each row's mask covers just its own enable bit.
static const RwRegister_s FpgaBsDetPaEnable = {FpgaRegs::BsControl, 0x04, 0x04};
static const RwRegister_s FpgaBsDetPaDisable = {FpgaRegs::BsControl, 0x00, 0x04};
static const RwRegister_s FpgaBsDetNaEnable = {FpgaRegs::BsControl, 0x08, 0x08};
static const RwRegister_s FpgaBsDetNaDisable = {FpgaRegs::BsControl, 0x00, 0x08};

cFpgaDolbyDetect* cFpgaDolbyDetect::pDetect = nullptr;

cFpgaDolbyDetect* cFpgaDolbyDetect::GetInstance() {
    if (pDetect == nullptr) {
        pDetect = new cFpgaDolbyDetect();
        RegisterExitHandler(&cFpgaDolbyDetect::DeleteInstance);
    }
    return pDetect;
}

void cFpgaDolbyDetect::DeleteInstance() {
    delete pDetect;
    pDetect = nullptr;
}

// The flags start as enabled but nothing is written here; enabling a detector that was not
// disabled before returns without a register access.
cFpgaDolbyDetect::cFpgaDolbyDetect()
    : DolbyDetectEnabled(true),
      BsDetect{},
      BsMuteBypass{},
      BsMuteBypassSfpA(FpgaBsMuteBypassSfpA),
      BsMuteBypassSfpB(FpgaBsMuteBypassSfpB),
      BsMuteBypassAes(FpgaBsMuteBypassAes),
      AutoMutesAllEnabled(true),
      PaDetectEnabled(true),
      NaDetectEnabled(true) {}

static uint8_t ReadMasked(cFpgaCore* pCore, const RwRegister_s& Reg) {
    uint8_t Value = 0;
    // A failed read looks the same as no bitstream detected.
    if (pCore->ReadReg(Reg.Map, &Value, FPGA_READ_FLAG)) return 0;
    return Value & Reg.Mask;
}

// The result points to the member, so the next call overwrites it.
BitstreamDetect_s* cFpgaDolbyDetect::ReadBsDetectPaNa() {
    BsDetect = BitstreamDetect_s{};
    BsDetect.PaNaSfpA = ReadMasked(pCore, FpgaBsDetPaNaSfpA);
    BsDetect.PaNaSfpB = ReadMasked(pCore, FpgaBsDetPaNaSfpB);
    BsDetect.PaNaAes = ReadMasked(pCore, FpgaBsDetPaNaAes);
    return &BsDetect;
}

uint32_t cFpgaDolbyDetect::ReadBsDetectSfpAes() {
    if (!DolbyDetectEnabled) return 0;
    const BitstreamDetect_s* p = ReadBsDetectPaNa();
    // SDI A fills bits 7..0, SDI B bits 15..8 and AES bits 19..16. With A = 0x80, B = 0x02 and AES
    // = 0x01 the result is 0x010280.
    return static_cast<uint32_t>(p->PaNaAes) * 65536u + static_cast<uint32_t>(p->PaNaSfpB) * 256u +
           p->PaNaSfpA;
}

void cFpgaDolbyDetect::SetPaDetectEnable(bool Enable) {
    if (Enable == PaDetectEnabled) return;
    PaDetectEnabled = Enable;
    pCore->WriteVerifyReg(Enable ? &FpgaBsDetPaEnable : &FpgaBsDetPaDisable, FPGA_READ_FLAG);
    // The mutes depend on both detectors, so they are worked out again after either one changes.
    SetAllBitstreamAutoMuteEnables();
}

void cFpgaDolbyDetect::SetNonAudioDetectEnable(bool Enable) {
    if (Enable == NaDetectEnabled) return;
    NaDetectEnabled = Enable;
    pCore->WriteVerifyReg(Enable ? &FpgaBsDetNaEnable : &FpgaBsDetNaDisable, FPGA_READ_FLAG);
    SetAllBitstreamAutoMuteEnables();
}

void cFpgaDolbyDetect::SetAllBitstreamAutoMuteEnables() {
    // The mutes go off when both detectors are off. A bypass bit of 1 switches a pair's automatic
    // mute off, so the registers are then filled with ones.
    AutoMutesAllEnabled = PaDetectEnabled || NaDetectEnabled;
    BsMuteBypassSfpA.Value = AutoMutesAllEnabled ? 0x00 : 0xFF;
    BsMuteBypassSfpB.Value = AutoMutesAllEnabled ? 0x00 : 0xFF;
    BsMuteBypassAes.Value = AutoMutesAllEnabled ? 0x00 : 0x0F;
    BsMuteBypassSfpA.Mask = 0xFF;
    BsMuteBypassSfpB.Mask = 0xFF;
    BsMuteBypassAes.Mask = 0x0F;
    // Writes whole registers from rows that hold no single-pair settings, so earlier calls of
    // SetBitstreamAutoMuteEnable are overridden and must be repeated if still wanted.
    pCore->WriteVerifyReg(&BsMuteBypassSfpA, FPGA_READ_FLAG);
    pCore->WriteVerifyReg(&BsMuteBypassSfpB, FPGA_READ_FLAG);
    pCore->WriteVerifyReg(&BsMuteBypassAes, FPGA_READ_FLAG);
}

void cFpgaDolbyDetect::SetBitstreamAutoMuteEnable(SysInputTypes_e Type, uint8_t Channel, bool Enable) {
    // With both detectors off every pair stays bypassed, so a single-pair request is ignored.
    if (!AutoMutesAllEnabled) return;
    RwRegister_s* pReg = nullptr;
    uint8_t Limit = 16;
    switch (Type) {
        case SIT_SDI_A:
            pReg = &BsMuteBypassSfpA;
            break;
        case SIT_SDI_B:
            pReg = &BsMuteBypassSfpB;
            break;
        case SIT_AES:
            pReg = &BsMuteBypassAes;
            Limit = 8;
            break;
        default:
            return;
    }
    if (Channel >= Limit) {
        printf("FPGA_ERROR: Channel out of bounds in AutoMuteEnable. Type: %d  Chan: %d\n", Type, Channel);
        return;
    }
    // Channels 4 and 5 both give pair 2 and bit 0x04, so setting one channel also sets its
    // partner.
    const uint8_t Bit = static_cast<uint8_t>(1u << (Channel / 2));
    // The mask is the pair's bit alone, which leaves the other pairs out of the write. Enabling
    // writes 0 because the register holds bypasses.
    const RwRegister_s PairBit = {pReg->Map, static_cast<uint8_t>(Enable ? 0 : Bit), Bit};
    pCore->WriteVerifyReg(&PairBit, FPGA_READ_FLAG);
}

void cFpgaDolbyDetect::SetBitstreamAutoMuteEnable(DolbyInputTypes_e Type, uint8_t Channel, bool Enable) {
    // DIT_INTERNAL and DIT_NONE become SIT_MUTE, which the other overload ignores.
    SetBitstreamAutoMuteEnable(GetSitFromDit(Type), Channel, Enable);
}
