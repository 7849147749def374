#pragma once
// The encoder's "EncoderState" publisher on port 5573.

#include <cstdint>

// Binding installs the publisher in the encoder.
void EncoderPublishCreateSocket(const char* pLlip);
// The same publisher on any endpoint (true when it cannot be bound).
bool EncoderPublishBind(const char* pEndpoint);
void EncoderPublishCleanup();
void EncoderPublish(int32_t CountAbsolute, int32_t CountChange, int32_t SwitchAbsolute, int32_t SwitchChange);
const char* EncoderSwitchText(int32_t State);
