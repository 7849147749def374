/*
 * Fills static template lists from constant tables and hands out heap copies, so callers can
 * change values without touching the templates. CreateC1100TokenLists and SetupCommonTokenList
 * must run before the matching copy functions, which otherwise return empty lists. The templates
 * have no lock, so filling them must not overlap with copying. The remaining functions are table
 * lookups for group names and for metadata codes.
 */
#include "TokenLists.h"

#include <Platform/UnitAssert.h>

static cTokenList CommonList("Common List", 1, COMMON_GROUP_ID);
static cTokenList UserSetupList("User Setup", 1, SETTING_LIST_GROUP_ID);
static cTokenList Qv1InitSetupList("QV1-SpecificSetup", 1, SETTING_LIST_GROUP_ID);
static cTokenList CheckSetupList("Check Setup", 1, SETTING_LIST_GROUP_ID);
// Covers the setting lists only; the common list is guarded by a test of its size.
static bool SettingListsBuilt = false;

namespace {
struct CommonEntry {
    uint8_t Index;
    const char* pName;
};

// Row order does not matter, since the map sorts by index, but a repeated index would be dropped
// by Insert. The names are literals because a token keeps the pointer and not the text.
const CommonEntry kCommonEntries[] = {
    {DTC_AUDIO_TYPE, "C_audioType"},
    {DTC_BIT_DEPTH, "C_bitDepth"},
    {DTC_DATARATE, "C_datarate"},
    {DTC_SAMPLE_RATE1, "C_sampleRate1"},
    {DTC_SAMPLE_RATE2, "C_sampleRate2"},
    {DTC_BSMOD, "C_bsmod"},
    {DTC_ACMOD, "C_acmod"},
    {DTC_DIALNORM, "C_dialnorm"},
    {DTC_DSURMOD, "C_dsurmod"},
    {DTC_LFEON, "C_lfeon"},
    {DTC_AUDPRODIE, "C_audprodie"},
    {DTC_MIXLEVEL, "C_mixlevel"},
    {DTC_ROOMTYP, "C_roomtyp"},
    {DTC_COPYRIGHTB, "C_copyrightb"},
    {DTC_ORIGBS, "C_origbs"},
    {DTC_COMPRE, "C_compre"},
    {DTC_COMPR1, "C_compr1"},
    {DTC_DYNRNGE, "C_dynrnge"},
    {DTC_DYNRNG1, "C_dynrng1"},
    {DTC_CMIXLEV, "C_cmixlev"},
    {DTC_SURMIXLEV, "C_surmixlev"},
    {DTC_ADDBS1E, "C_addbs1e"},
    {DTC_DMIXMOD, "C_dmixmod"},
    {DTC_LTRTCMIXLEV, "C_ltrtcmixlev"},
    {DTC_LTRTSURMIXLEV, "C_ltrtsurmixlev"},
    {DTC_LOROCMIXLEV, "C_lorocmixlev"},
    {DTC_LOROSURMIXLEV, "C_lorosurmixlev"},
    {DTC_ADDBS2E, "C_addbs2e"},
    {DTC_DSUREXMOD, "C_dsurexmod"},
    {DTC_ADCONVTYP, "C_adconvtyp"},
    {DTC_EPROGRAM_INDEX, "C_EProgramIndex"},
    {DTC_PROG_CONFIG, "C_progConfig"},
    {DTC_FRAME_RATE, "C_frameRate"},
    {DTC_DESCTEXT, "C_desctext"},
    {DTC_HPFON, "C_hpfon"},
    {DTC_BWLPFON, "C_bwlpfon"},
    {DTC_LFELPFON, "C_lfelpfon"},
    {DTC_SUR90ON, "C_sur90on"},
    {DTC_SURATTON, "C_suratton"},
    {DTC_NUM_E_PROGRAMS, "C_numEPrograms"},
    {DTC_ERR_COUNT_D, "C_ErrCountD"},
    {DTC_ERR_COUNT_E, "C_ErrCountE"},
    {DTC_ERR_COUNT_DPLUS, "C_ErrCountDplus"},
    {DTC_2020_EMBED_METHOD, "C_2020EmbedMethod"},
    {DTC_SUBSTREAM_MAKEUP, "C_substreamMakeup"},
};

struct SettingEntry {
    const char* pName;
    uint8_t Group;
    uint8_t Index;
    uint32_t Value;
};

// Rows are name, group, index and value: DDPlus_decodeMode is group 12, index 16, value 3. Each
// row becomes a writeable, available 32-bit token.
const SettingEntry kQv1Entries[] = {
    {"serialMDOutOvEn", 0, 4, 0},         {"subsetMDOutOvEn", 0, 5, 0},
    {"Vsync_InvalidLnPos_Mute", 0, 6, 0}, {"onAirModeEn", 12, 1, 0},
    {"confidenceDecodeEn", 12, 7, 0},     {"DDPlus_decodeMode", 12, 16, 3},
    {"DDPlus_crcErrorCount", 12, 24, 0},  {"DolbyE_vsyncAlign", 12, 33, 0},
    {"DolbyE_frameSyncEn", 12, 34, 0},    {"DolbyE_crcErrorCount", 12, 41, 0},
    {"PCM_emulMode_AuxOut", 20, 1, 0},
};

// onAirModeEn (12, 1) and confidenceDecodeEn (12, 7) also stand in the table above; changing a
// value here does not change it there.
const SettingEntry kUserEntries[] = {
    {"muteMask", 4, 0, 0},
    {"onAirModeEn", 12, 1, 0},
    {"confidenceDecodeEn", 12, 7, 0},
    {"DDPlus_latencyMode", 12, 17, 0},
    {"DDPlus_mixSel", 12, 18, 0},
    {"DD_emulMode_MainOut", 20, 2, 2},
    {"DD_emulMode_AuxOut", 20, 3, 2},
    {"E_emulMode_MainOut", 20, 4, 2},
    {"E_emulMode_AuxOut", 20, 5, 2},
    {"mixType_AuxOut", 24, 5, 1},
};

// A rate's position is its code, so a row inserted in the middle would shift the codes after it.
const uint32_t kAc3DataRates[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                  192, 224, 256, 320, 384, 448, 512, 576, 640};
}  // namespace

void CreateC1100TokenLists() {
    // A repeated call returns here and leaves the lists as they are.
    if (SettingListsBuilt) return;
    for (const SettingEntry& E : kQv1Entries)
        Qv1InitSetupList.Insert(cToken(E.pName, E.Group, E.Index, E.Value));
    for (const SettingEntry& E : kUserEntries)
        UserSetupList.Insert(cToken(E.pName, E.Group, E.Index, E.Value));
    SettingListsBuilt = true;
}

void SetupCommonTokenList() {
    // The list may be filled only once: a second call finds it non-empty and asserts.
    UNIT_ASSERT(CommonList.Size() == 0);
    // These tokens start unavailable and not writeable, so a fresh copy reads as having no values
    // until they are set.
    for (const CommonEntry& E : kCommonEntries)
        CommonList.Insert(cToken(COMMON_GROUP_ID, E.Index,
                                 E.Index == DTC_DESCTEXT ? C1100_DT_STRING : C1100_DT_U32, E.pName));
    // Confirms that the tokens are in group 254, where the one-index calls look for them.
    UNIT_ASSERT(CommonList.IsHomogeneous());
}

// Text buffers are duplicated with the tokens, while the name pointers are shared with the
// template.
cTokenList* GetCommonListCopy() { return new cTokenList(CommonList); }
cTokenList* GetUserSetupCopy() { return new cTokenList(UserSetupList); }
cTokenList* GetQv1InitSetupCopy() { return new cTokenList(Qv1InitSetupList); }

// Only a group's base id is matched: 84 gives 8 instances, but 85 gives nullptr.
const char* GetGroupName(uint8_t Group, uint8_t* pNumInstances) {
    uint8_t Instances = 1;
    const char* pName = nullptr;
    switch (Group) {
        case C1100_GROUP_SYSTEM:
            pName = "System";
            break;
        case C1100_GROUP_MODULE_INFO:
            pName = "Module Info";
            break;
        case C1100_GROUP_BS_DETECT:
            pName = "Bs Detect";
            break;
        case C1100_GROUP_DECODE:
            pName = "Decode";
            break;
        case C1100_GROUP_DOWNMIX:
            pName = "Downmix";
            break;
        case C1100_GROUP_PL2_DECODE:
            pName = "Pro-Logic II Decode";
            break;
        case C1100_GROUP_DDPLUS_MD:
            pName = "DD Plus Decode Md";
            Instances = 2;
            break;
        case C1100_GROUP_DE_COMMON_MD:
            pName = "Dolby E Common Metadata";
            break;
        case C1100_GROUP_DE_PROGRAM_MD:
            pName = "Dolby E Program Md";
            Instances = 8;
            break;
        default:
            break;
    }
    // Written for an unmatched id too, as 1, so the caller must test the returned name and not the
    // count.
    if (pNumInstances != nullptr) *pNumInstances = Instances;
    return pName;
}

uint32_t ConvertAc3DataRateToKbps(uint32_t Code, bool* pValid) {
    // Code 14 gives 384 kbps and 18, the last, gives 640; 19 is out of range. The table holds no
    // 0, so a result of 0 marks a bad code even when pValid is nullptr.
    bool Valid = Code < sizeof(kAc3DataRates) / sizeof(kAc3DataRates[0]);
    if (pValid != nullptr) *pValid = Valid;
    return Valid ? kAc3DataRates[Code] : 0;
}

uint32_t ConvertStandardCenterToExtd(uint32_t Code) {
    static const uint32_t kExtd[] = {4, 5, 6};
    // Codes 0, 1 and 2 become 4, 5 and 6; a higher code gets 4, the same as code 0.
    return Code < 3 ? kExtd[Code] : 4;
}

uint32_t ConvertStandardSurroundToExtd(uint32_t Code) {
    static const uint32_t kExtd[] = {4, 6, 7};
    // Differs from the centre conversion above code 0: code 1 gives 6 and code 2 gives 7, where
    // the centre gives 5 and 6.
    return Code < 3 ? kExtd[Code] : 4;
}
