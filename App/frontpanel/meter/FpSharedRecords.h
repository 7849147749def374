#pragma once
// Front-panel records the menu application relays to the meter boards.

#include <cstdint>

struct ToneControl_s {
    int32_t TrebleDb;
    int32_t BassDb;
    int32_t DelayMs;
    bool AlwaysOn;
    bool LowCutOn;
    bool OriginFromFP;
    bool Save;
    char SpeakerMute[32];
};

struct LoudnessConfig_t {
    char LoudnessStandard[24];
    char Alarm[24];
    char Mode[24];
    char LoudnessWindow[24];
    int32_t AlarmTolerance;
    int32_t ReferenceLevel;
    int32_t ClusterId;
    int32_t LraWindow;
    int32_t LoudnessWindowTime;
};

// Names are 22 bytes and need not be terminated when full.
struct PresetRecall_s {
    char Group[22];
    char Program[22];
    char Preset[22];
    int64_t Id;
};
