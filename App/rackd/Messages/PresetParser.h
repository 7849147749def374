#pragma once
// "PresetConfiguration": routes, trims and delays of the 16 meters, clusters
// and their recall mutes, clock source, MADI input, speaker options,
// reference levels, Dolby detection and the decoder input.

#include <jansson.h>

#include <cstdint>

#include "AoipCard.h"
#include "FpgaMadi.h"
#include "RackdTypes.h"

constexpr int PRESET_NUM_METERS = 16;
constexpr int PRESET_MAX_CLUSTERS = 16;
constexpr float PRESET_TRIM_MAX_DB = 12.0f;
constexpr float PRESET_TRIM_MIN_DB = -70.0f;
constexpr int PRESET_DELAY_MAX_MS = 42;

struct PresetRoute_s {
    bool Present;  // the meter's member exists
    SysInputTypes_e Type;
    uint16_t Channel;  // 1-based; 0 = no channel
    OutputAssignments_e Output;
    uint32_t SpeakerType;  // 0..9
    bool SetsTrimAndDelay;
    float TrimDb;
    uint8_t DelayMs;
};

// Everything the hardware manager takes from one preset, tested and clamped.
struct PresetSettings_s {
    MadiType_e MadiType;
    SystemClockType_e ClockType;
    uint8_t ClockChannel;
    bool HasMeterSet;
    PresetRoute_s Routes[PRESET_NUM_METERS];
    uint32_t DolbyChannels;                     // bit n: meter n+1 from the decoder
    uint16_t RecallMutes;                       // bit n: channel n+1 muted
    uint8_t ClusterNumbers[PRESET_NUM_METERS];  // 0 = none
    json_t* pSpeakerOptions;                    // borrowed from the root
    json_t* pHwConfiguration;                   // borrowed from the root
    int NonAudioDetect;                         // -1 unchanged, 0 off, 1 on
    int PaDetect;
    SysInputTypes_e DolbyInput;  // SIT_SDI_A, SIT_SDI_B, SIT_AES or SIT_MUTE
    uint8_t DolbyPairIndex;
};

void ParsePresetInit();
void ParsePresetSetAoipType(AoipCardType_e Type);
// Applies one "PresetConfiguration" text.
void ParsePreset(const char* pText);

// The settings of a parsed preset, every bad value reported and replaced.
void PresetReadSettings(json_t* pRoot, PresetSettings_s* pSettings);

// One element of a "Clusters" array, tested alike for presets and for the
// decoder's zoom layout; each diagnostic opens with Tag. False when it is
// valid, with its meters First..Last (1-based) and its recall mute.
bool ReadClusterMeters(json_t* pCluster, const char* pTag, int* pFirst, int* pLast, bool* pMuted);

OutputAssignments_e ParseOutputAssignmentString(const char* pText, uint32_t* pSpeakerType);
SysInputTypes_e ParseSystemInputTypeFromString(const char* pText);
bool ChannelNumberIsValid(SysInputTypes_e Type, long long Channel);
