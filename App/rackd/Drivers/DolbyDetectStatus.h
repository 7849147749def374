#pragma once
// What the unit says about the audio of each mixer channel.

#include <cstdint>

enum DolbyDetectStatus_e : uint8_t {
    DDS_PCM = 0,
    DDS_DOLBY_DETECTED = 1,
    DDS_ZOOMABLE = 2,
    DDS_REPLACED = 3,
    DDS_NUM_STATES = 4,
};
