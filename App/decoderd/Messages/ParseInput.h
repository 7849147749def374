#pragma once
// What other programs send the decoder manager: the hardware manager's
// decoder commands, the touch screens' Dolby controls and the presets.

#include <string>

#include "Protocol.h"

// The settings the last preset asked for.
extern DecoderWebSetup_s DS;

// One decoder command (topic and bare word).
void HandleDolbyCommand(const std::string& Topic, const std::string& Value);
// "DolbyFpControl" text.
void ParseFpControl(const char* pText);
// "PresetConfiguration" text; hands the settings to the module side.
void ParsePreset(const char* pText);
// Re-sends metadata, decoding status and cluster layout.
void RepublishStatus();
