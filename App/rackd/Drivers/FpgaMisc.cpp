/*
 * Controls a set of small FPGA functions through single registers, mostly by changing a few bits
 * under a mask. The register constants pair a value with its mask, so functions sharing a register
 * leave each other's bits alone; the mono, phase, boost and resync bits all sit in AudioControl. A
 * failed version check also mutes later channel trims through cFpgaMixer. The encoder and XLR
 * methods remember their last state to keep repeated calls quiet.
 */
#include "FpgaMisc.h"

#include <cmath>
#include <cstdio>

#include "Contracts/FpgaRegs.h"
#include "ExitHandlers.h"
#include "FpgaMixer.h"

const RwRegister_s FpgaSelectMadiOptical = {FpgaRegs::GlobalControl, 0x10, 0x10};
const RwRegister_s FpgaSelectMadiCoax = {FpgaRegs::GlobalControl, 0x00, 0x10};
const RwRegister_s FpgaResyncBuffersAssert = {FpgaRegs::AudioControl, 0x01, 0x01};
const RwRegister_s FpgaResyncBuffersRelease = {FpgaRegs::AudioControl, 0x00, 0x01};
const RwRegister_s FpgaEnableMonoCh = {FpgaRegs::AudioControl, 0x10, 0x10};
const RwRegister_s FpgaDisableMonoCh = {FpgaRegs::AudioControl, 0x00, 0x10};
const RwRegister_s FpgaEnablePhaseReverse = {FpgaRegs::AudioControl, 0x20, 0x20};
const RwRegister_s FpgaDisablePhaseReverse = {FpgaRegs::AudioControl, 0x00, 0x20};
const RwRegister_s FpgaEnableMono6 = {FpgaRegs::AudioControl, 0x40, 0x40};
const RwRegister_s FpgaDisableMono6 = {FpgaRegs::AudioControl, 0x00, 0x40};
const RwRegister_s FpgaEnableAddGain = {FpgaRegs::AudioControl, 0x80, 0x80};
const RwRegister_s FpgaDisableAddGain = {FpgaRegs::AudioControl, 0x00, 0x80};
// AesControl also carries the AES clock pair in bits 0 and 1, see WriteClockSelect; mask 0x08
// keeps a mute change from altering it.
const RwRegister_s FpgaAesMute = {FpgaRegs::AesControl, 0x08, 0x08};
const RwRegister_s FpgaAesUnMute = {FpgaRegs::AesControl, 0x00, 0x08};
const RwRegister_s FpgaBsXLROutputMute = {FpgaRegs::BsControl, 0x80, 0x80};
const RwRegister_s FpgaBsXLROutputUnMute = {FpgaRegs::BsControl, 0x00, 0x80};

static constexpr uint8_t FPGA_REG_VERSION = FpgaRegs::Version;
static constexpr uint8_t FPGA_REG_CLOCK_SELECT = FpgaRegs::ClockSelect;
static constexpr uint8_t FPGA_REG_AES_CONTROL = FpgaRegs::AesControl;
static constexpr uint8_t FPGA_REG_DIE_TEMP = FpgaRegs::DieTemperature;
static constexpr uint8_t FPGA_REG_ENCODER = FpgaRegs::Encoder;
static constexpr uint16_t FPGA_MIN_VERSION = 0xA352;

cFpgaMisc* cFpgaMisc::pInstance = nullptr;

cFpgaMisc* cFpgaMisc::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFpgaMisc();
        RegisterExitHandler(&cFpgaMisc::DeleteInstance);
    }
    return pInstance;
}

void cFpgaMisc::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cFpgaMisc::cFpgaMisc() {
    DieTemp.SetLimits(0, 85);
    // Min above Max: the first reading becomes both.
    DieTemp.Reset(85, 50, 0);
}

bool cFpgaMisc::WriteBits(const RwRegister_s* pReg) { return pCore->WriteVerifyReg(pReg, FPGA_READ_FLAG); }

// True means the read failed, and the version is then 0. A null pVersion is allowed and makes this
// a plain access test.
bool cFpgaMisc::GetFpgaVersion(uint16_t* pVersion) {
    uint8_t Bytes[2] = {0, 0};
    if (pCore->ReadRegs(FPGA_REG_VERSION, Bytes, 2, FPGA_READ_FLAG)) {
        printf("FPGA_ERROR: Unable to get FPGA version.\n");
        if (pVersion != nullptr) *pVersion = 0;
        return true;
    }
    if (pVersion != nullptr) *pVersion = static_cast<uint16_t>(Bytes[0] << 8 | Bytes[1]);
    return false;
}

void cFpgaMisc::PrintVersion() {
    uint8_t Bytes[2] = {0, 0};
    if (pCore->ReadRegs(FPGA_REG_VERSION, Bytes, 2, FPGA_READ_FLAG)) {
        printf("\n ERROR: Unable to read FPGA versions. \n");
    } else {
        printf("Version   : FPGA - 0x%02x.%02x\n", Bytes[0], Bytes[1]);
        // Both bytes are compared as one number, high byte first: a3.51 is 0xA351 and too old,
        // a3.52 passes.
        if ((Bytes[0] << 8 | Bytes[1]) >= FPGA_MIN_VERSION) return;
        printf("FPGA_ERROR: Minimum Version requirement not met.  %02x.%02x Expected.\n\n", 0xA3, 0x52);
    }
    // The flag acts when a trim is next written: WriteChannelTrim then sends coefficient 0. Check
    // the version before writing the trims, because nothing here silences trims already sent.
    cFpgaMixer::GetInstance()->VersionMute = true;
    printf("FPGA_ERROR: Error reading FPGA or minimum version not met.  Unit outputs MUTED.\n");
}

// A failed read counts as no movement. The byte is taken as a signed count, so 0xFF becomes -1 and
// 0x02 becomes 2.
int8_t cFpgaMisc::GetEncoderCountChange() {
    uint8_t Count = 0;
    if (pCore->ReadReg(FPGA_REG_ENCODER, &Count, FPGA_READ_FLAG)) {
        if (!EncoderReadFailing) printf("FPGA_ERROR: Unable to read encoder in FPGA.\n");
        EncoderReadFailing = true;
        return 0;
    }
    if (EncoderReadFailing) printf("FPGA_ERROR: Encoder in FPGA readable again.\n");
    EncoderReadFailing = false;
    return static_cast<int8_t>(Count);
}

void cFpgaMisc::AesOutputsMute() {
    static cFpgaFaultReport Report("FPGA_ERROR: AES mute bit written again.");
    if (Report.Starts(WriteBits(&FpgaAesMute))) printf("FPGA_ERROR: Unable to write AES mute bit.\n");
}

void cFpgaMisc::AesOutputsUnmute() {
    static cFpgaFaultReport Report("FPGA_ERROR: AES unmute bit written again.");
    if (Report.Starts(WriteBits(&FpgaAesUnMute))) printf("FPGA_ERROR: Unable to write AES unmute bit.\n");
}

// The resync bit shares register 0x08 with mono, phase reverse and boost:
// change bit 0 alone (read-modify-write) so those settings survive.
void cFpgaMisc::ResyncBuffersAssert() {
    static cFpgaFaultReport Report("FPGA_ERROR: ResyncBuffersAssert sent again.");
    if (Report.Starts(WriteBits(&FpgaResyncBuffersAssert)))
        printf("FPGA_ERROR: Unable to send ResyncBuffersAssert to FPGA.\n");
}

// Ends what ResyncBuffersAssert began by clearing the same bit; the assert call does not do so
// itself.
void cFpgaMisc::ResyncBuffersRelease() {
    static cFpgaFaultReport Report("FPGA_ERROR: ResyncBuffersRelease sent again.");
    if (Report.Starts(WriteBits(&FpgaResyncBuffersRelease)))
        printf("FPGA_ERROR: Unable to send ResyncBuffersRelease to FPGA.\n");
}

// Channel matters for AES only. An unknown type falls back to the internal source but is not
// counted as a failure.
bool cFpgaMisc::WriteClockSelect(SystemClockType_e Type, uint8_t Channel) {
    bool Failed = false;
    uint8_t Source = FPGA_CS2K_SOURCE_INTERNAL;
    switch (Type) {
        case SCT_MADI:
            Source = FPGA_CS2K_SOURCE_MADI;
            break;
        case SCT_SDI_A:
            Source = FPGA_CS2K_SOURCE_SDI_A;
            break;
        case SCT_SDI_B:
            Source = FPGA_CS2K_SOURCE_SDI_B;
            break;
        case SCT_AOIP:
            Source = FPGA_CS2K_SOURCE_AOIP;
            break;
        case SCT_INTERNAL:
            Source = FPGA_CS2K_SOURCE_INTERNAL;
            break;
        case SCT_AES: {
            // Two channels share one AES pair: channel 5 gives pair 2. Pairs above 3 would not fit
            // the two-bit field under mask 0x03.
            uint8_t Pair = Channel / 2;
            if (Pair > 3) {
                printf("FPGA_ERROR: Aes clock select pair %d is out of bounds. Using 0.\n", Pair);
                Pair = 0;
            }
            RwRegister_s AesPair = {FPGA_REG_AES_CONTROL, Pair, 0x03};
            // The pair is chosen before the source, so AES is not selected as the clock while
            // still pointing at the earlier pair. A failure here does not stop the source write
            // but is kept in the result.
            Failed |= pCore->WriteVerifyReg(&AesPair, FPGA_READ_FLAG);
            Source = FPGA_CS2K_SOURCE_AES;
            break;
        }
        default:
            printf("FPGA_ERROR: Unknown clock type %d in WriteClockSelect(). Using internal.\n", Type);
            Source = FPGA_CS2K_SOURCE_INTERNAL;
            break;
    }
    Failed |= pCore->WriteVerifyReg(FPGA_REG_CLOCK_SELECT, Source, FPGA_READ_FLAG);
    return Failed;
}

void cFpgaMisc::UpdateDieTemp() {
    uint8_t Raw = 0;
    static cFpgaFaultReport Report("FPGA_ERROR: Die temperature readable again.");
    const bool Failed = pCore->ReadReg(FPGA_REG_DIE_TEMP, &Raw, FPGA_READ_FLAG);
    if (Report.Starts(Failed)) printf("FPGA_ERROR: Reading die temperature.\n");
    if (Failed) return;
    // Raw 72 gives 49.71 and is stored as 50. The lowest raw value gives -21.16, so only the upper
    // limit can reject a reading, from raw 144 (120.58) on.
    double Celsius = Raw * 0.98433 - 21.16;
    if (Celsius >= -120.0 && Celsius < 120.0) {
        DieTemp.Update(static_cast<int>(std::lround(Celsius)));
    } else {
        printf("FPGA_ERROR: Die temperature unreasonable: %5.2f (0x%02x)\n", Celsius, Raw);
    }
}

// Left sets the MonoCh bit alone, right sets both MonoCh and Mono6, and off clears both whatever
// Side says. Each |= still performs the second write after a failed first one. Any other side is
// reported and nothing is written.
void cFpgaMisc::SetMonoChannelMode(bool On, OutputAssignments_e Side) {
    bool Failed;
    if (!On) {
        Failed = WriteBits(&FpgaDisableMonoCh);
        Failed |= WriteBits(&FpgaDisableMono6);
    } else if (Side == OPA_LEFT) {
        Failed = WriteBits(&FpgaEnableMonoCh);
        Failed |= WriteBits(&FpgaDisableMono6);
    } else if (Side == OPA_RIGHT) {
        Failed = WriteBits(&FpgaEnableMonoCh);
        Failed |= WriteBits(&FpgaEnableMono6);
    } else {
        printf("FPGA_ERROR: Invalid Channel Assignment %d in SetMonoChannelMode \n", Side);
        return;
    }
    if (Failed) printf("FPGA_ERROR: Unable to write FpgaEnable/DisableMonoChannel or Mono6 bit.\n");
}

// Shares the Mono6 bit with SetMonoChannelMode. Switching on clears MonoCh, but switching off
// clears Mono6 alone; done while right channel mode is active, it would leave the bits as in left
// mode.
void cFpgaMisc::SetMonoClusterMode(bool On) {
    bool Failed;
    if (On) {
        Failed = WriteBits(&FpgaEnableMono6);
        Failed |= WriteBits(&FpgaDisableMonoCh);
    } else {
        Failed = WriteBits(&FpgaDisableMono6);
    }
    if (Failed) printf("FPGA_ERROR: Unable to write FpgaEnable/DisableMono6 bit.\n");
}

// Writes on each call and prints each failure, unlike the XLR mute, so it suits changes rather
// than periodic calls.
void cFpgaMisc::PhaseReverse(bool On) {
    if (WriteBits(On ? &FpgaEnablePhaseReverse : &FpgaDisablePhaseReverse))
        printf("FPGA_ERROR: Unable to write FpgaEnable/DisablePhaseReverse bit.\n");
}

void cFpgaMisc::BoostGain(bool On) {
    if (WriteBits(On ? &FpgaEnableAddGain : &FpgaDisableAddGain))
        printf("FPGA_ERROR: Unable to write FpgaEnable/DisableAddGain bit.\n");
}

// Written on every 10 ms update: a lasting failure is reported when it
// starts and when it ends.
void cFpgaMisc::MuteXlrOutput(bool On) {
    // Asked every 10 ms: write only a change, or again after a failed write.
    if (XlrMuteKnown && !XlrWriteFailing && XlrMuted == On) return;
    const bool Failed = WriteBits(On ? &FpgaBsXLROutputMute : &FpgaBsXLROutputUnMute);
    // Set even after a failed write: XlrWriteFailing then makes the next call write again,
    // whatever value is asked.
    XlrMuteKnown = true;
    XlrMuted = On;
    if (Failed && !XlrWriteFailing)
        printf("FPGA_ERROR: Unable to write FpgaBsXLROutputMute/FpgaBsXLROutputUnMute bit.\n");
    if (!Failed && XlrWriteFailing) printf("FPGA_ERROR: XLR mute bit written again.\n");
    XlrWriteFailing = Failed;
}
