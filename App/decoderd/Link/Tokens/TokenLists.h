#pragma once
// The common list of decoded metadata, the setting lists written at set-up,
// and the value conversions of the common list.

#include <cstdint>

#include "TokenList.h"

enum DtCommonParameterNumbers_e : uint8_t {
    DTC_AUDIO_TYPE = 0,
    DTC_BIT_DEPTH = 1,
    DTC_DATARATE = 2,
    DTC_SAMPLE_RATE1 = 3,
    DTC_SAMPLE_RATE2 = 4,
    DTC_BSMOD = 6,
    DTC_ACMOD = 7,
    DTC_DIALNORM = 8,
    DTC_DSURMOD = 9,
    DTC_LFEON = 10,
    DTC_AUDPRODIE = 13,
    DTC_MIXLEVEL = 14,
    DTC_ROOMTYP = 15,
    DTC_COPYRIGHTB = 16,
    DTC_ORIGBS = 17,
    DTC_COMPRE = 18,
    DTC_COMPR1 = 19,
    DTC_DYNRNGE = 20,
    DTC_DYNRNG1 = 21,
    DTC_CMIXLEV = 22,
    DTC_SURMIXLEV = 23,
    DTC_ADDBS1E = 24,
    DTC_DMIXMOD = 25,
    DTC_LTRTCMIXLEV = 26,
    DTC_LTRTSURMIXLEV = 27,
    DTC_LOROCMIXLEV = 28,
    DTC_LOROSURMIXLEV = 29,
    DTC_ADDBS2E = 34,
    DTC_DSUREXMOD = 35,
    DTC_ADCONVTYP = 36,
    DTC_EPROGRAM_INDEX = 38,
    DTC_PROG_CONFIG = 39,
    DTC_FRAME_RATE = 40,
    DTC_DESCTEXT = 41,
    DTC_HPFON = 42,
    DTC_BWLPFON = 43,
    DTC_LFELPFON = 44,
    DTC_SUR90ON = 45,
    DTC_SURATTON = 46,
    DTC_NUM_E_PROGRAMS = 48,
    DTC_ERR_COUNT_D = 50,
    DTC_ERR_COUNT_E = 51,
    DTC_ERR_COUNT_DPLUS = 52,
    DTC_2020_EMBED_METHOD = 53,
    DTC_SUBSTREAM_MAKEUP = 54,
};

void CreateC1100TokenLists();
void SetupCommonTokenList();
// New copies, owned by the caller.
cTokenList* GetCommonListCopy();
cTokenList* GetUserSetupCopy();
cTokenList* GetQv1InitSetupCopy();
// The group lists of the module's parameters (name, instances).
const char* GetGroupName(uint8_t Group, uint8_t* pNumInstances);

uint32_t ConvertAc3DataRateToKbps(uint32_t Code, bool* pValid);
uint32_t ConvertStandardCenterToExtd(uint32_t Code);
uint32_t ConvertStandardSurroundToExtd(uint32_t Code);
