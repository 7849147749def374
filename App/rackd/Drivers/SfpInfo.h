/*
 * Plain data, one SfpInfo_s for each cage, that the page parsers fill and the comparison reads.
 * Everything is held by value in fixed buffers, so a record can be copied by plain assignment and
 * owns no memory. The hardware, FPGA and personality parts carry their own Approved flags and are
 * judged separately.
 */
#pragma once
// The record of one SFP cage: presence, the module's identity and approval,
// its vitals and, for a software-defined module, its network status, FPGA
// function and personalities.

#include <cstdint>

#include "MinMaxCur.h"

// The values are the upper four bits of the module's flag bytes, so ParseVitals masks with 0xF0
// and needs no shift: 0x50 is 64 + 16, temperature and supply both too low.
enum SfpBadFlags_e : uint8_t {
    SFPAF_NO_BAD_FLAGS = 0,
    SFPAF_UNDER_VCC = 16,
    SFPAF_OVER_VCC = 32,
    SFPAF_UNDER_TEMP = 64,
    SFPAF_OVER_TEMP = 128,
};

enum SfpFpgaFunc_e : uint8_t {
    SFP_FPGA_BOOTING = 0,
    SFP_FPGA_2022_6_ENCAP = 1,
    SFP_FPGA_2022_6_DECAP = 2,
    SFP_FPGA_2110_ENCAP = 3,
    SFP_FPGA_2110_DECAP = 4,
    SFP_FPGA_NAT = 5,
    SFP_FPGA_J2K_ENCAP = 6,
    SFP_FPGA_J2K_DECAP = 7,
    SFP_FPGA_2022_7_ENCAP = 8,
    SFP_FPGA_2022_7_DECAP = 9,
    SFP_FPGA_ASI_TO_IP_ENCAP = 13,
    SFP_FPGA_ASI_TO_IP_DECAP = 14,
    SFP_FPGA_IP_SWITCH_3S = 15,
    SFP_FPGA_INVALID = 255,
};

// The limit of 16 is inclusive and so equals a real id. An id in range without an approved row,
// such as 3, is accepted and shown as unknown.
enum SfpProductIds_e : uint8_t {
    SFP_PROD_TARVEL_EMPTY = 0,
    SFP_PROD_2022_6 = 2,
    SFP_PROD_2110_NMOS_NEW = 4,
    SFP_PROD_2022_7 = 9,
    SFP_PROD_2110_NMOS = 16,
    SFP_PROD_BOGUS_LIMIT = 16,
    SFP_PROD_EMBRIO_EMPTY = 255,
};

// Sixteen characters and the terminator; the part number 22LC1R-SN0202-02 uses all of them.
constexpr unsigned SFP_NAME_SIZE = 17;
constexpr unsigned SFP_REV_SIZE = 5;
constexpr unsigned SFP_DESCR_LONG_SIZE = 128;
constexpr unsigned SFP_NUM_PERSONALITIES = 4;

struct SfpApprHw_s {
    bool Approved;
    bool IgnoreCarrierDetect;
    bool SwDefined;
    bool DiagnosticsOk;
    char Tpn[SFP_NAME_SIZE];
    char VendorName[SFP_NAME_SIZE];
    char Vpn[SFP_NAME_SIZE];
    char Rev[SFP_REV_SIZE];
    char DescrShort[SFP_NAME_SIZE];
    char DescrLong[SFP_DESCR_LONG_SIZE];
};

struct SfpHwVitals_s {
    bool Warn;
    bool Alarm;
    uint8_t WarnFlags;
    uint8_t AlarmFlags;
    cMinMaxCur TempC;
    cMinMaxCur VoltmV;
};

struct IpStatusBinary_s {
    char Name[SFP_NAME_SIZE];
    uint8_t MacAddress[6];
    uint8_t IpAddress[4];
    uint8_t Netmask[4];
    uint8_t Gateway[4];
    uint8_t Dns[4];
    bool UsingDhcp;
    bool DhcpSuccess;
};

struct SfpApprFpgaSw_s {
    SfpFpgaFunc_e FpgaFunction;
    bool Approved;
    char Tpn[SFP_NAME_SIZE];
    char DescrShort[SFP_NAME_SIZE];
    char DescrLong[SFP_DESCR_LONG_SIZE];
};

struct SfpApprPers_s {
    SfpProductIds_e ProductId;
    bool Approved;
    uint8_t RevMajor;
    uint8_t RevMinor;
    uint32_t RevTag;
    char Tpn[SFP_NAME_SIZE];
    char DescrShort[SFP_NAME_SIZE];
    char DescrLong[SFP_DESCR_LONG_SIZE];
};

// SfpInfoDiffers compares member by member, so a field added here does not count as a change until
// it is added there too.
struct SfpInfo_s {
    char CageName[SFP_NAME_SIZE];
    bool Present;
    // 0 to 16 or 255, as the module reports it: GetActivePersonality gives
    // the slot it names, if any.
    uint8_t ActivePersIndex;
    SfpApprHw_s Hw;
    SfpHwVitals_s Vitals;
    IpStatusBinary_s IpStatus;
    SfpApprFpgaSw_s FpgaSw;
    SfpApprPers_s Pers[SFP_NUM_PERSONALITIES];
};
