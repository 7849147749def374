#pragma once
// The four AES receivers, by index 0..3.

#include <cstdint>

constexpr uint8_t NUM_AES_RECEIVERS = 4;

void CreateAesReceivers();
bool InitAesReceivers();
void UpdateAesStatus();
bool AesReceiverIsLocked(uint8_t AesRxPairIndex);
void SetAesTermOn(uint8_t AesRxIndex, bool On);
void CleanupAesReceivers();
