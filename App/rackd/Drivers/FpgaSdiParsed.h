#pragma once
// Lock, video format and line rate of the two SDI inputs, parsed from the
// FPGA's status bytes.

#include <cstdint>

#include "FpgaCore.h"
#include "RackdTypes.h"

enum FpgaSdiRxMode_e : uint8_t {
    FPGA_SDI_RX_MODE_HD = 0,
    FPGA_SDI_RX_MODE_SD = 1,
    FPGA_SDI_RX_MODE_3G = 2,
    FPGA_SDI_RX_MODE_INVALID = 3,
};

enum FpgaSdiFrameFormats_e : uint8_t {
    FPGA_SFF_274_1920x1080 = 0,
    FPGA_SFF_296_1280x720 = 1,
    FPGA_SFF_2048x1080 = 2,
    FPGA_SFF_295_1920x1080 = 3,
    FPGA_SFF_SD_NTSC_720x486 = 8,
    FPGA_SFF_SD_PAL_720x576 = 9,
    FPGA_SFF_UNKNOWN = 15,
};

enum FpgaSdiFrameRates_e : uint8_t {
    FPGA_SFR_NONE = 0,
    FPGA_SFR_23 = 2,
    FPGA_SFR_24 = 3,
    FPGA_SFR_47 = 4,
    FPGA_SFR_25 = 5,
    FPGA_SFR_29 = 6,
    FPGA_SFR_30 = 7,
    FPGA_SFR_48 = 8,
    FPGA_SFR_50 = 9,
    FPGA_SFR_59 = 10,
    FPGA_SFR_60 = 11,
    FPGA_SFR_INVALID = 15,
};

// The FPGA's status registers in the order they are kept.
struct FpgaStatusBytes_s {
    uint8_t PllStatus;     // 0x40
    uint8_t GlobalStatus;  // 0x03
    uint8_t FormatAMsb;    // 0x42
    uint8_t FormatALsb;    // 0x43
    uint8_t FormatBMsb;    // 0x44
    uint8_t FormatBLsb;    // 0x45
};

// What the status reads as before (and when) the registers can be read.
constexpr FpgaStatusBytes_s FPGA_STATUS_INVALID = {0xFF, 0xDC, 0x00, 0xFF, 0x00, 0xFF};

struct FpgaPllStatusParsed_s {
    bool Reset;
    bool RefLost;
    bool Locked;
};

struct FpgaSdiStatusParsed_s {
    bool SdiPresent;
    bool ModeLocked;
    bool FrameLocked;
    bool FractionalFrameRate;
    bool ProgressiveScan;
    FpgaSdiRxMode_e RxMode;
    FpgaSdiFrameFormats_e FrameFormat;
    FpgaSdiFrameRates_e FrameRate;
    double SdiLinesPerSecond;
    double SdiFramesPerSecond;
    double SdiLinesPerFrame;
};

class cFpgaSdiParsed : public cFpgaCoreInstance {
public:
    static cFpgaSdiParsed* GetInstance();
    static void DeleteInstance();

    void ParseFpgaStatusFromBytes(const FpgaStatusBytes_s* pStatus);
    bool SdiInputIsLocked(SysInputTypes_e Input);
    // Both set the output to 1.0 and, only while the input is locked, give its
    // value and return true.
    bool GetFramesPerSecond(double* pFps, SysInputTypes_e Input);
    bool GetLinesPerSecond(double* pLps, SysInputTypes_e Input);

    static FpgaSdiStatusParsed_s DefaultSdiStatus();

    FpgaPllStatusParsed_s PllStatusA;
    FpgaPllStatusParsed_s PllStatusB;
    FpgaSdiStatusParsed_s SdiStatusA;
    FpgaSdiStatusParsed_s SdiStatusB;
    bool FpgaSwReset;

private:
    cFpgaSdiParsed();
    const FpgaSdiStatusParsed_s* StatusOf(SysInputTypes_e Input) const;
    static void ParseOneInput(uint8_t Msb, uint8_t Lsb, FpgaSdiStatusParsed_s* pSdi);
    static cFpgaSdiParsed* pInstance;
};
