#pragma once
// What the decoder manager does with the module over the serial link:
// set-up of a booted module, its identity, the user settings of a preset, the
// Dolby E programme, the DD+ mix mode and the CRC counters.

#include <cstdint>

#include "Tokens/TokenList.h"

struct DecoderWebSetup_s {
    uint32_t DdpMixMode;
    uint32_t DdpLatencyMode;
    uint32_t EmulationModeMainOut;
    uint32_t EmulationModeDownmixOut;
    uint32_t DownmixOutputMixMode;
    uint32_t CrcErrorCount;
    uint32_t DeOnAirMode;
    uint32_t ConfidenceDecode;
    uint8_t StreamMutes;
};
bool operator==(const DecoderWebSetup_s& A, const DecoderWebSetup_s& B);
inline bool operator!=(const DecoderWebSetup_s& A, const DecoderWebSetup_s& B) { return !(A == B); }

extern const DecoderWebSetup_s DefaultDecoderUserSettings;

struct DolbyModuleInfo_s {
    bool DecoderInstalled;
    char FirmwareVersion[16];
    char PcbVersion[16];
    char BuildNumber[16];
    char DecoderName[16];
    char SerialNumber[32];
};

// Module parameters by group and index.
enum : uint8_t {
    PARAM_E_PROG_SEL_ACTUAL = 35,
    PARAM_E_CRC_COUNT = 41,
    PARAM_DD_CRC_COUNT = 24,
    PARAM_DDPLUS_MIX_SEL = 18,
    PARAM_E_PROGRAM_DESC = 40,
};

// A programme index no module can report: the first selection after a reset is always written.
constexpr uint32_t kNoEProgramSelected = 0xFF;

// Makes the setting lists, and opens the serial port when it is there.
void ProtocolSetup();
// Opens the serial port once it is there; true while it is not.
bool ProtocolOpenPort();
bool ProtocolHasPort();
void ProtocolCleanup();
// What the state machine tells the module operations: whether the module decodes.
void ProtocolSetModuleQueries(bool (*pIsOperating)());
// Who is told the preset's CRC counting switch, and the switch as last applied.
void ProtocolSetCrcSwitch(void (*pSwitch)(bool Enable));
bool ProtocolCrcCountingOn();
void ProtocolSetDecoderIsPresent(bool Present);
bool NameStringInit();
bool SetupCard();
bool WriteTokenList(cTokenList* pList);
bool SetUserSettings(const DecoderWebSetup_s& NewSettings);
// The operator's Dolby E programme (0 to 7): the one choice that the selection
// written to the module, the metadata and the layout all follow.
void SetDesiredEProgramIndex(uint32_t Index);
uint32_t GetEProgramIndexDesired();
bool SelectActualEProgramIndex(uint32_t NumPrograms);
void ResetEProgramIndex();
bool SetDpMixType(uint32_t Mode);
bool GetCrcCountFromDecoder(uint32_t* pCount, uint32_t StreamType);

const DolbyModuleInfo_s& GetModuleInfo();
uint32_t GetEProgramIndexSelected();
// The settings the module is to have, and whether the module has them.
const DecoderWebSetup_s& GetDesiredDecoderSetup();
bool DecoderSetupIsWritten();
cTokenList* GetUserSetupList();
