#pragma once
// Start-up of the audio-over-IP card: reset, card type and carrier revision.

#include <cstdint>

enum AoipCardType_e : uint8_t {
    ACT_DANTE = 0,
    ACT_RAVENNA = 1,
    ACT_NOT_PRESENT = 254,
    ACT_UNKNOWN = 255,
};

void AoipSetup();
void AoipCleanup();
AoipCardType_e AoipGetCardType();
uint8_t AoipGetCarrierRevision();
// The card type from the adapter's major revision straps.
AoipCardType_e AoipTypeFromMajorRevision(uint8_t Major);
