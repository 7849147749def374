/*
 * Carries speaker settings in two steps: ReadSpeakerSettings fills a SpeakerSettings_s from JSON,
 * and ParseSpeakerObject applies it.
 */
#pragma once
// Speaker settings ("Speakers" on port 9987, and the preset's "SpeakerOptions").

#include <czmq.h>
#include <jansson.h>

#include <cstdint>

constexpr int SPEAKER_DELAY_MAX = 170;

enum SpeakerMuteMode_e { SMM_UNCHANGED = 0, SMM_WITH_HEADPHONE, SMM_NEVER, SMM_ALWAYS };

// A value counts only while its Has flag is true; Mute has no flag and uses SMM_UNCHANGED for the
// same purpose.
struct SpeakerSettings_s {
    bool HasDelay;
    uint8_t DelayMs;  // limited to 0..SPEAKER_DELAY_MAX
    bool HasTreble;
    int8_t TrebleDb;
    bool HasBass;
    int8_t BassDb;
    bool HasLowCut;
    bool LowCutOn;
    SpeakerMuteMode_e Mute;
};

void JsonParseFpSpeakerCreate(zloop_t* pLoop, const char* pAddress);
void JsonParseFpSpeakerCleanup();
int PreparseSpeakerMsg(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
void ParseSpeakerObject(const json_t* pObject);
void ReadSpeakerSettings(const json_t* pObject, SpeakerSettings_s* pSettings);
