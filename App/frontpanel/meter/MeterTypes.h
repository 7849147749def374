#pragma once
// Records the meter application passes between its listeners, pages and
// widgets. Layouts are byte-exact where a record mirrors a wire or table form.

#include <cstdint>

// Levels in hundredths of a dB. The average array comes first here although
// "MeterData" carries the peak frame first.
struct MeterData_s {
    int16_t Average[16];
    int16_t Peak[16];
    uint32_t PhaseWord;
};
static_assert(sizeof(MeterData_s) == 68, "MeterData_s is 68 bytes");

// One "EncoderState" event; cleared before each fill.
struct RotaryEncEvent_t {
    int16_t CountAbsolute;
    int16_t CountChange;
    char SwitchChange[16];
    char SwitchAbsolute[16];
};
static_assert(sizeof(RotaryEncEvent_t) == 36, "RotaryEncEvent_t is 36 bytes");

#pragma pack(push, 1)
// One meter slot of a cluster layout.
struct DisplaySlotConfig_t {
    uint8_t MuteFlag;      // 1 = cluster shown muted
    uint8_t MeterNumber;   // 1-based; 0 = empty slot
    char ClusterName[16];  // at most 15 characters, NUL-terminated
    uint8_t ClusterIndex;  // 1-based cluster number; 0 = none
    char SpeakerName[24];  // at most 23 characters, NUL-terminated
    uint8_t SourceChannel;
    uint8_t PhaseFlag;
};
#pragma pack(pop)
static_assert(sizeof(DisplaySlotConfig_t) == 45, "DisplaySlotConfig_t is 45 bytes");

struct SourceSelect_s {
    char SourceType[24];
    int32_t ChannelGroup;
    char MadiExpectedType[24];
};

// Pages of the meter application, in stack order.
enum PageIndex_e : int {
    PI_MAIN_MENU = 0,
    PI_AUDIO_METER = 1,
    PI_TONE_METERS = 2,
    PI_TONE_OPTIONS = 3,
    PI_DOLBY_METADATA = 4,
    PI_DOLBY_METER = 5,
};

enum VideoInputIndices_e {
    VII_SDI_SFP1 = 0,
    VII_SDI_SFP2,
    VII_2022_SFP1,
    VII_2022_SFP2,
    VII_2110_SFP1,
    VII_2110_SFP2,
    VII_MADI_OPTICAL,
    VII_MADI_COAX,
    VII_AES,
    VII_ANALOG,
    VII_AOIP,
    VII_NUM_INPUTS
};

// Dolby detect codes per mixer input.
enum DetectCode_e : uint8_t {
    DETECT_DOLBY = 4,
    DETECT_PCM = 5,
    DETECT_REPLACED = 6,
    DETECT_ZOOMABLE = 7,
    DETECT_NONE = 8,
    DETECT_OTHER = 9,
};

// Copies at most MaxChars characters of a text into a fixed field and always
// terminates it; a null text gives an empty field.
void CopyBounded(char* pDest, const char* pSrc, unsigned MaxChars);
