#pragma once
// Qt-free builders of the JSON texts the menu program publishes (ports 5560,
// 5559 and 5575). Each returns the dumped object; an empty text when the
// dump failed or a member could not be set (nothing is to be sent then).
// An object that cannot be created ends the program.

#include <cstdint>
#include <string>

#include "MenuRecords.h"

namespace MenuMessages {
// "PresetRecall": {"Preset", "Id"}; the name is read within its 22 bytes.
std::string PresetRecall(const PresetRecall_s& Recall);
// "SourceSelect": "MadiExpectedType" only when not empty, "ChannelGroup" only 1 to 16.
std::string SourceSelect(const char* pSourceType, const char* pMadiType, int ChannelGroup);
// "DolbyFpControl" from the Dolby page.
std::string DolbyProgramSelect(int Program);
std::string DolbyMixMode(const char* pMixMode);
// "FpSetLoudnessCluster" (5560) and "LoudnessCluster" (5575).
std::string LoudnessCluster(const FpLoudness_t& Loudness);
// "FpLoudnessCmd".
std::string LoudnessCommand(const char* pCommand);
// "FpSetLoudnessConfiguration".
std::string LoudnessConfiguration(const LoudnessConfig_t& Config);
// "Speakers": the tone settings without "Display" or "OriginFromFP".
std::string Speakers(const ToneControl_s& Tone);
// "SystemUpdate".
std::string GetPackages();
std::string ApplyPackage(const char* pFileName);
// "MuteStatus": exactly 16 values, channel 1 first.
std::string MuteStatus(const uint8_t Mutes[16]);
// "AudioOptions".
std::string AudioOptions(const AudioOptions_t& Options);
// "Page".
std::string Page(int PageId);
}  // namespace MenuMessages
