/*
 * Keeps the decoder's wanted settings and program choice and writes them to the module through
 * cProt. SetupCard sends everything to a freshly started module, while SetUserSettings sends
 * changes to one that is already decoding and otherwise leaves them for the next set-up. Comparing
 * the wanted setup with the last one written tells whether a write is still needed. ProtocolSetup
 * has to run first, because it creates the token lists the writers use. The functions that talk to
 * the module return true on failure.
 */
#include "Protocol.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

#include "Prot.h"
#include "StatusSink.h"
#include "Tokens/TokenLists.h"

#define DOLBY_ERR "DOLBY_ERR : "

// The values are matched to the members by position, so a change in the member order of the struct
// must be repeated here.
const DecoderWebSetup_s DefaultDecoderUserSettings = {0, 0, 2, 2, 0, 1, 0, 0, 0};

// A member added to the struct must be added here too. Otherwise a change in that member alone
// would compare as equal, and SetUserSettings would return without writing it.
bool operator==(const DecoderWebSetup_s& A, const DecoderWebSetup_s& B) {
    return A.DdpMixMode == B.DdpMixMode && A.DdpLatencyMode == B.DdpLatencyMode &&
           A.EmulationModeMainOut == B.EmulationModeMainOut &&
           A.EmulationModeDownmixOut == B.EmulationModeDownmixOut &&
           A.DownmixOutputMixMode == B.DownmixOutputMixMode && A.CrcErrorCount == B.CrcErrorCount &&
           A.DeOnAirMode == B.DeOnAirMode && A.ConfidenceDecode == B.ConfidenceDecode &&
           A.StreamMutes == B.StreamMutes;
}

static DolbyModuleInfo_s ModuleInfo = {true, "", "", "", "", ""};
// What the module should have, and what it was last given successfully.
static DecoderWebSetup_s DesiredDecoderSetup = {0, 0, 0, 0, 0, 0, 0, 0, 0};
// Means something only while LastDecoderSetupWritten is true; the zeros here are not a setup that
// was sent.
static DecoderWebSetup_s LastDecoderSetup = {0, 0, 0, 0, 0, 0, 0, 0, 0};
static bool LastDecoderSetupWritten = false;
static uint32_t EProgramIndexDesired = 0;
// What the module was last confirmed to use, as opposed to the operator's wish above. The start
// value makes the first selection write even program 0.
static uint32_t EProgramIndexSelected = kNoEProgramSelected;
static cTokenList* pUserList = nullptr;
static cTokenList* pQv1List = nullptr;
static bool HardwareInfoObtained = false;

const DolbyModuleInfo_s& GetModuleInfo() { return ModuleInfo; }
uint32_t GetEProgramIndexSelected() { return EProgramIndexSelected; }
const DecoderWebSetup_s& GetDesiredDecoderSetup() { return DesiredDecoderSetup; }
bool DecoderSetupIsWritten() { return LastDecoderSetupWritten && LastDecoderSetup == DesiredDecoderSetup; }
cTokenList* GetUserSetupList() { return pUserList; }

void ProtocolSetup() {
    // The result is not needed here: the lists are built without a port too, so settings can be
    // prepared before the module is there.
    ProtocolOpenPort();
    pUserList = GetUserSetupCopy();
    pQv1List = GetQv1InitSetupCopy();
}

// Installed by the state machine and the metadata polling when they come into being.
static bool (*pDecoderIsOperating)() = nullptr;
static void (*pCrcSwitch)(bool Enable) = nullptr;
static bool CrcCountingOn = false;

void ProtocolSetModuleQueries(bool (*pIsOperating)()) { pDecoderIsOperating = pIsOperating; }

void ProtocolSetCrcSwitch(void (*pSwitch)(bool Enable)) { pCrcSwitch = pSwitch; }
bool ProtocolCrcCountingOn() { return CrcCountingOn; }

static bool PortOpened = false;

// Returns true while there is no port. It can be called again and again until the port appears,
// and once opened it returns false at once.
bool ProtocolOpenPort() {
    if (PortOpened) return false;
    // A module that is not plugged yet has no port: the state machine waits, the rest runs.
    if (!cProt::PortIsAvailable()) return true;
    cProt::GetInstance();
    PortOpened = true;
    return false;
}

bool ProtocolHasPort() { return PortOpened; }

void ProtocolCleanup() {
    delete pUserList;
    // With the pointers null a second clean-up does nothing, and a later use of the lists hits the
    // asserts.
    pUserList = nullptr;
    delete pQv1List;
    pQv1List = nullptr;
}

void ProtocolSetDecoderIsPresent(bool Present) { ModuleInfo.DecoderInstalled = Present; }

bool NameStringInit() {
    uint32_t Code = 0;
    if (cProt::GetInstance()->GetParameterInt(C1100_GROUP_MODULE_INFO, 0, &Code)) {
        std::printf(DOLBY_ERR "Unable to get product name.\n");
        return true;
    }
    // Only the low 16 bits are shown, as four hex digits: 0x0567 becomes "Cat. 0567".
    std::snprintf(ModuleInfo.DecoderName, sizeof(ModuleInfo.DecoderName), "Cat. %04x", Code & 0xFFFF);
    return false;
}

static void PutUserSettingsIntoTokenArray(const DecoderWebSetup_s& S) {
    UNIT_ASSERT(pUserList != nullptr);
    // Each emulation mode goes to two parameters of group 20: the main output to 2 and 4, the
    // downmix to 3 and 5. Both of a pair must get the same value.
    pUserList->SetTokenValue(20, 2, S.EmulationModeMainOut);
    pUserList->SetTokenValue(20, 4, S.EmulationModeMainOut);
    pUserList->SetTokenValue(20, 3, S.EmulationModeDownmixOut);
    pUserList->SetTokenValue(20, 5, S.EmulationModeDownmixOut);
    pUserList->SetTokenValue(12, 18, S.DdpMixMode);
    pUserList->SetTokenValue(12, 1, S.DeOnAirMode);
    pUserList->SetTokenValue(12, 7, S.ConfidenceDecode);
    pUserList->SetTokenValue(12, 17, S.DdpLatencyMode);
    pUserList->SetTokenValue(4, 0, S.StreamMutes);
    pUserList->SetTokenValue(24, 5, S.DownmixOutputMixMode);
    // Only the value 1 turns counting on. The flag is stored besides calling the switch, because
    // cMeta may not exist yet; its constructor reads the flag then.
    CrcCountingOn = S.CrcErrorCount == 1;
    if (pCrcSwitch != nullptr) pCrcSwitch(CrcCountingOn);
}

bool WriteTokenList(cTokenList* pList) {
    UNIT_ASSERT(pList != nullptr);
    cProt* pProt = cProt::GetInstance();
    // Stops at the first failure, so the module may have taken part of the list. Callers therefore
    // record a setup as written only after a full pass.
    for (auto It = pList->Begin(); It != pList->End(); ++It)
        if (pProt->WriteToken(&It->second, true)) return true;
    return false;
}

// Carries on after a failed read to collect as much as it can, but publishes and marks the
// information as obtained only when all reads succeed. Until then each SetupCard tries again.
static bool GetHardwareInfo() {
    if (HardwareInfoObtained) return false;
    cProt* pProt = cProt::GetInstance();
    bool Failed = false;
    uint32_t Value = 0;
    if (pProt->GetParameterInt(C1100_GROUP_MODULE_INFO, 1, &Value)) {
        std::printf(DOLBY_ERR "Unable to get software info.\n");
        Failed = true;
    } else {
        std::snprintf(ModuleInfo.FirmwareVersion, sizeof(ModuleInfo.FirmwareVersion), "%u.%u.%u.%u",
                      (Value >> 12) & 0xF, (Value >> 8) & 0xF, (Value >> 4) & 0xF, Value & 0xF);
    }
    if (pProt->GetParameterString(C1100_GROUP_MODULE_INFO, 4, ModuleInfo.SerialNumber,
                                  sizeof(ModuleInfo.SerialNumber))) {
        std::printf(DOLBY_ERR "Unable to get serial number.\n");
        Failed = true;
    }
    if (pProt->GetParameterInt(C1100_GROUP_MODULE_INFO, 3, &Value)) {
        std::printf(DOLBY_ERR "Unable to get PCB Version.\n");
        Failed = true;
    } else {
        std::snprintf(ModuleInfo.PcbVersion, sizeof(ModuleInfo.PcbVersion), "%d", static_cast<int>(Value));
        if (pProt->GetParameterInt(C1100_GROUP_MODULE_INFO, 5, &Value)) {
            std::printf(DOLBY_ERR "Unable to get Build Number.\n");
            Failed = true;
        } else {
            std::snprintf(ModuleInfo.BuildNumber, sizeof(ModuleInfo.BuildNumber), "%u", Value);
        }
    }
    if (!Failed) {
        HardwareInfoObtained = true;
        SinkVersion(ModuleInfo);
    }
    return Failed;
}

bool SetupCard() {
    bool Failed = false;
    if (!ModuleInfo.DecoderInstalled) {
        std::printf(DOLBY_ERR "Request to set up decoder but module is not present.\n");
        return true;
    }
    // Works from a copy, so LastDecoderSetup records what was really sent even if the wanted setup
    // changes during the writes.
    const DecoderWebSetup_s Writing = DesiredDecoderSetup;
    PutUserSettingsIntoTokenArray(Writing);
    // A fresh module has its own defaults, whatever it was given before its reset.
    LastDecoderSetupWritten = false;
    if (cProt::GetInstance()->SetParameter(C1100_GROUP_SYSTEM, 0, 2)) {
        std::printf(DOLBY_ERR "Set C1100 Profile FAILED.\n");
        Failed = true;
    }
    // The user list goes last, so its value stands wherever both lists hold the same parameter.
    if (!Failed) Failed = WriteTokenList(pQv1List);
    if (!Failed) Failed = WriteTokenList(pUserList);
    if (!Failed) {
        // Recorded before the hardware information is read: a failure there makes the set-up fail,
        // but the settings have been written all the same.
        LastDecoderSetup = Writing;
        LastDecoderSetupWritten = true;
        Failed = GetHardwareInfo();
    }
    if (Failed) std::printf(DOLBY_ERR "Card setup failed.\n");
    return Failed;
}

bool SetUserSettings(const DecoderWebSetup_s& NewSettings) {
    // Kept before any write, so the next SetupCard uses these settings even when nothing is sent
    // now.
    DesiredDecoderSetup = NewSettings;
    if (LastDecoderSetupWritten && NewSettings == LastDecoderSetup) return false;
    PutUserSettingsIntoTokenArray(NewSettings);
    // Only a decoding module takes them now; the next set-up writes them otherwise.
    if (pDecoderIsOperating == nullptr || !pDecoderIsOperating()) return false;
    if (WriteTokenList(pUserList)) return true;  // kept as desired, so the next preset tries again
    LastDecoderSetup = NewSettings;
    LastDecoderSetupWritten = true;
    return false;
}

// Only stores the wish; the module gets it at the next full update with a Dolby E stream, through
// SelectActualEProgramIndex. An index above 7 leaves the earlier choice in place.
void SetDesiredEProgramIndex(uint32_t Index) {
    if (Index > 7) {
        std::printf(DOLBY_ERR "Program Select index is out of range: %d\n", static_cast<int>(Index));
        return;
    }
    EProgramIndexDesired = Index;
}

uint32_t GetEProgramIndexDesired() { return EProgramIndexDesired; }

// Writes only when the choice differs from the confirmed one. With index 5 wanted and 4 programs
// in the stream, program 0 is selected, and the wish stays for a stream that has more.
bool SelectActualEProgramIndex(uint32_t NumPrograms) {
    uint32_t Choice = NumPrograms > EProgramIndexDesired ? EProgramIndexDesired : 0;
    if (Choice == EProgramIndexSelected) return false;
    if (cProt::GetInstance()->SetParameter(C1100_GROUP_DECODE, PARAM_E_PROG_SEL_ACTUAL, Choice)) {
        std::printf(DOLBY_ERR "Unable to update E program selection.\n");
        return true;
    }
    // The choice counts as selected only when the module reads back the same number. After a
    // failure EProgramIndexSelected keeps its old value, so the next call tries again.
    uint32_t ReadBack = 0;
    if (cProt::GetInstance()->GetParameterInt(C1100_GROUP_DECODE, PARAM_E_PROG_SEL_ACTUAL, &ReadBack) ||
        ReadBack != Choice) {
        std::printf(DOLBY_ERR "Unable to update E program selection.\n");
        return true;
    }
    EProgramIndexSelected = Choice;
    return false;
}

// A reset module decodes its own default: the operator's choice stays and is written again.
void ResetEProgramIndex() { EProgramIndexSelected = kNoEProgramSelected; }

bool SetDpMixType(uint32_t Mode) {
    if (Mode > 2) {
        std::printf(DOLBY_ERR "DdpMixMode is out of bounds: %d\n", static_cast<int>(Mode));
        return true;
    }
    DesiredDecoderSetup.DdpMixMode = Mode;
    UNIT_ASSERT(pUserList != nullptr);
    // The token must hold the new mode before it is written below, since WriteToken sends the
    // token itself.
    pUserList->SetTokenValue(C1100_GROUP_DECODE, PARAM_DDPLUS_MIX_SEL, Mode);
    // Written whatever the module does: one that cannot answer fails it after the serial
    // time-out, and its next set-up writes the mode kept above.
    cToken* pToken = pUserList->GetTokenPtr(C1100_GROUP_DECODE, PARAM_DDPLUS_MIX_SEL);
    if (cProt::GetInstance()->WriteToken(pToken, true)) return true;
    // Only this member was sent, so only this one is updated; other pending differences still show
    // in DecoderSetupIsWritten.
    LastDecoderSetup.DdpMixMode = Mode;
    return false;
}

bool GetCrcCountFromDecoder(uint32_t* pCount, uint32_t StreamType) {
    UNIT_ASSERT(pCount != nullptr);
    *pCount = 0;
    uint8_t Index = 0;
    // The numbers are those of DolbyStreamType_e: 2 and 4 are Dolby Digital and Dolby Digital
    // Plus, which share one counter, and 1 is Dolby E. Other types have no counter here and give 0
    // without an error.
    if (StreamType == 2 || StreamType == 4)
        Index = PARAM_DD_CRC_COUNT;
    else if (StreamType == 1)
        Index = PARAM_E_CRC_COUNT;
    else
        return false;
    cProt* pProt = cProt::GetInstance();
    if (pProt->GetParameterInt(C1100_GROUP_DECODE, Index, pCount)) {
        std::printf(DOLBY_ERR "Getting CRC count.\n");
        *pCount = 0;
        return true;
    }
    // Zeroes the counter in the module so that the next read brings only new errors, which
    // cMeta::CrcUpdate adds to its total.
    pProt->SetParameter(C1100_GROUP_DECODE, Index, 0);
    return false;
}
