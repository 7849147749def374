#pragma once
// Enumerations shared by the hardware manager's audio path.

#include <cstdint>

// Output side of a route.
enum OutputAssignments_e : uint8_t {
    OPA_NONE = 0,
    OPA_RIGHT = 1,
    OPA_LEFT = 2,
    OPA_BOTH = 3,
    OPA_UNKNOWN = 255,
};

enum Balance_e : uint8_t {
    BALANCE_FULL_LEFT = 0,
    BALANCE_CENTER = 127,
    BALANCE_FULL_RIGHT = 255,
};

// Input type of a route.
enum SysInputTypes_e : uint8_t {
    SIT_MADI = 0,
    SIT_SDI_A = 1,
    SIT_SDI_B = 2,
    SIT_AOIP = 3,
    SIT_DOLBY = 4,
    SIT_AES = 5,
    SIT_ANALOG = 6,
    SIT_MUTE = 7,
    SIT_NUM_TYPES = 8,
    SIT_UNKNOWN = 9,
};

// Banks of the FPGA input matrix.
enum FpgaBankSelects_e : uint8_t {
    FBS_MASTER_MUX = 0,
    FBS_MADI = 1,
    FBS_SDI_A = 2,
    FBS_SDI_B = 3,
    FBS_AOIP = 4,
    FBS_DOLBY = 5,
    FBS_AES = 6,
    FBS_ANALOG = 7,
    FBS_NUM_BANKS = 8,
    FBS_INVALID_BANK = 9,
    FBS_MUTE = 16,
};

enum SystemClockType_e : uint8_t {
    SCT_MADI = 0,
    SCT_SDI_A = 1,
    SCT_SDI_B = 2,
    SCT_AES = 3,
    SCT_AOIP = 4,
    SCT_INTERNAL = 5,
    SCT_NUM_CLOCKS = 6,
    SCT_UNKNOWN = 7,
};

// Values of the FPGA's clock source register.
enum Cs2kSourceType_e : uint8_t {
    FPGA_CS2K_SOURCE_MADI = 0,
    FPGA_CS2K_SOURCE_SDI_A = 1,
    FPGA_CS2K_SOURCE_AES = 2,
    FPGA_CS2K_SOURCE_AOIP = 3,
    FPGA_CS2K_SOURCE_SDI_B = 4,
    FPGA_CS2K_SOURCE_INTERNAL = 7,
};

constexpr uint8_t NUM_MIXER_CHANNELS = 16;

// File name without its folders, for the "%s:%u" diagnostics.
constexpr const char* SourceBaseName(const char* pPath) {
    const char* pBase = pPath;
    for (; *pPath != '\0'; ++pPath)
        if (*pPath == '/') pBase = pPath + 1;
    return pBase;
}
#define HWM_SOURCE SourceBaseName(__FILE__)
