/*
 * Turns the FPGA's six status bytes into PLL flags and, for each SDI input, its lock, format and
 * rates. Each parse starts from the defaults, so nothing of an earlier signal survives, and
 * ParseOneInput then fills in as much as the bytes support. The numeric fields stay at 1.0 until a
 * known value replaces them, never 0. The getters hand out rates only for an input that is present
 * with both locks.
 */
#include "FpgaSdiParsed.h"

#include <Platform/UnitAssert.h>

#include "ExitHandlers.h"

cFpgaSdiParsed* cFpgaSdiParsed::pInstance = nullptr;

cFpgaSdiParsed* cFpgaSdiParsed::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFpgaSdiParsed();
        RegisterExitHandler(&cFpgaSdiParsed::DeleteInstance);
    }
    return pInstance;
}

void cFpgaSdiParsed::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cFpgaSdiParsed::cFpgaSdiParsed()
    : PllStatusA{false, false, false},
      PllStatusB{false, false, false},
      SdiStatusA(DefaultSdiStatus()),
      SdiStatusB(DefaultSdiStatus()),
      FpgaSwReset(false) {}

FpgaSdiStatusParsed_s cFpgaSdiParsed::DefaultSdiStatus() {
    return FpgaSdiStatusParsed_s{
        false, false, false, false, false, FPGA_SDI_RX_MODE_INVALID, FPGA_SFF_UNKNOWN, FPGA_SFR_INVALID,
        1.0,   1.0,   1.0};
}

// Lines per frame of a frame format; 0 for formats without a known count.
static double LinesPerFrame(uint8_t Format) {
    // These are total lines, blanking included, which is why the 1080-line formats give 1125.
    switch (Format) {
        case FPGA_SFF_274_1920x1080:
        case FPGA_SFF_2048x1080:
        case FPGA_SFF_295_1920x1080:
            return 1125.0;
        case FPGA_SFF_296_1280x720:
            return 750.0;
        case FPGA_SFF_SD_NTSC_720x486:
            return 525.0;
        case FPGA_SFF_SD_PAL_720x576:
            return 625.0;
        default:
            return 0.0;
    }
}

static double FramesPerSecond(uint8_t Rate) {
    switch (Rate) {
        case FPGA_SFR_23:
            // The fractional rates are kept as ratios over 1001 rather than rounded; this one is
            // about 23.976.
            return 24000.0 / 1001.0;
        case FPGA_SFR_24:
            return 24.0;
        case FPGA_SFR_47:
            return 48000.0 / 1001.0;
        case FPGA_SFR_25:
            return 25.0;
        case FPGA_SFR_29:
            return 30000.0 / 1001.0;
        case FPGA_SFR_30:
            return 30.0;
        case FPGA_SFR_48:
            return 48.0;
        case FPGA_SFR_50:
            return 50.0;
        case FPGA_SFR_59:
            return 60000.0 / 1001.0;
        case FPGA_SFR_60:
            return 60.0;
        default:
            return 1.0;
    }
}

void cFpgaSdiParsed::ParseOneInput(uint8_t Msb, uint8_t Lsb, FpgaSdiStatusParsed_s* pSdi) {
    pSdi->FrameLocked = (Msb & 0x10) != 0;
    pSdi->ModeLocked = (Msb & 0x80) != 0;
    // Without both locks the format fields keep their invalid defaults, while the two lock flags
    // still show which one is missing.
    if (!(pSdi->FrameLocked && pSdi->ModeLocked)) return;
    pSdi->FrameRate = static_cast<FpgaSdiFrameRates_e>(Lsb & 0x0F);
    pSdi->ProgressiveScan = (Msb & 0x01) != 0;
    pSdi->FrameFormat = static_cast<FpgaSdiFrameFormats_e>(Lsb >> 4);
    pSdi->RxMode = static_cast<FpgaSdiRxMode_e>((Msb >> 2) & 0x03);
    // NTSC counts as fractional whatever the FPGA's own bit says.
    pSdi->FractionalFrameRate = (Msb & 0x02) != 0 || pSdi->FrameFormat == FPGA_SFF_SD_NTSC_720x486;
    double Lines = LinesPerFrame(pSdi->FrameFormat);
    // An unknown format leaves all three numbers at 1.0, although the mode, format and rate codes
    // above are already stored.
    if (Lines == 0.0) return;
    pSdi->SdiLinesPerFrame = Lines;
    if (pSdi->FrameRate == FPGA_SFR_NONE || pSdi->FrameRate == FPGA_SFR_INVALID) return;
    pSdi->SdiFramesPerSecond = FramesPerSecond(pSdi->FrameRate);
    // An LSB of 0x05 is format 0 at rate code 5: 1125 lines times 25 frames gives 28125 lines per
    // second. A rate code outside the enum counts as 1.0 frame, so the result then equals the
    // lines per frame.
    pSdi->SdiLinesPerSecond = Lines * pSdi->SdiFramesPerSecond;
}

void cFpgaSdiParsed::ParseFpgaStatusFromBytes(const FpgaStatusBytes_s* pStatus) {
    UNIT_ASSERT(nullptr != pStatus);
    SdiStatusA = DefaultSdiStatus();
    SdiStatusB = DefaultSdiStatus();
    uint8_t Pll = pStatus->PllStatus;
    FpgaSwReset = (Pll & 0x80) != 0;
    // The low three bits belong to PLL A; the same layout shifted up by four belongs to PLL B.
    PllStatusA = {(Pll & 0x04) != 0, (Pll & 0x02) != 0, (Pll & 0x01) != 0};
    PllStatusB = {(Pll & 0x40) != 0, (Pll & 0x20) != 0, (Pll & 0x10) != 0};
    // The presence bits are active low. The invalid pattern 0xDC has both set, so after a failed
    // status read both inputs are absent unless a cage ignores carrier detect.
    SdiStatusA.SdiPresent = (pStatus->GlobalStatus & 0x04) == 0;
    SdiStatusB.SdiPresent = (pStatus->GlobalStatus & 0x08) == 0;
    if (SdiStatusA.SdiPresent) ParseOneInput(pStatus->FormatAMsb, pStatus->FormatALsb, &SdiStatusA);
    if (SdiStatusB.SdiPresent) ParseOneInput(pStatus->FormatBMsb, pStatus->FormatBLsb, &SdiStatusB);
}

const FpgaSdiStatusParsed_s* cFpgaSdiParsed::StatusOf(SysInputTypes_e Input) const {
    if (Input == SIT_SDI_A) return &SdiStatusA;
    if (Input == SIT_SDI_B) return &SdiStatusB;
    return nullptr;
}

bool cFpgaSdiParsed::SdiInputIsLocked(SysInputTypes_e Input) {
    const FpgaSdiStatusParsed_s* pSdi = StatusOf(Input);
    return pSdi != nullptr && pSdi->SdiPresent && pSdi->ModeLocked && pSdi->FrameLocked;
}

bool cFpgaSdiParsed::GetFramesPerSecond(double* pFps, SysInputTypes_e Input) {
    UNIT_ASSERT(nullptr != pFps);
    *pFps = 1.0;
    // This check also covers inputs other than SDI A and B, for which StatusOf returns null, so
    // the dereference below is reached only with a record.
    if (!SdiInputIsLocked(Input)) return false;
    *pFps = StatusOf(Input)->SdiFramesPerSecond;
    return true;
}

bool cFpgaSdiParsed::GetLinesPerSecond(double* pLps, SysInputTypes_e Input) {
    UNIT_ASSERT(nullptr != pLps);
    *pLps = 1.0;
    if (!SdiInputIsLocked(Input)) return false;
    *pLps = StatusOf(Input)->SdiLinesPerSecond;
    return true;
}
