#pragma once
// Qt-free readers of the menu link's relayed settings (tone, loudness
// cluster and configuration, recall or source selection, Dolby metadata and
// CRC count, the API's solo commands) and of the peer's flat-tone and
// loudness actions. The parsers emit what these return. Each prints its own
// faults and leaves its outputs untouched when it returns false, unless said
// otherwise.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FpSharedRecords.h"
#include "MeterTypes.h"

namespace RelayText {
// "Speakers": true (record and *pDisplay filled) only when "SpeakerMute" is
// a text. Without ReadOrigin the record's OriginFromFP is set false.
bool ReadToneSettings(const char* pText, bool ReadOrigin, ToneControl_s* pTone, int* pDisplay);

// "PeerFlat": false only for a null text; an unreadable one gives false.
bool ReadFlatTone(const char* pText, bool* pSetFlat);

// "ClusterId" (0 when missing). False when the text does not parse; pNullLine
// is the second line printed then.
bool ReadLoudnessClusterId(const char* pText, const char* pNullLine, int32_t* pClusterId);

// "Next"; false when it is missing.
bool ReadLoudnessNext(const char* pText, bool* pNext);

// Fills the record for every text but a null one (texts that are missing keep
// their previous value); true when it is to be applied, i.e. "OriginFromFP"
// is missing or false.
bool ReadLoudnessConfig(const char* pText, LoudnessConfig_t* pConfig);

enum class Recall { None, Preset, Source };
// "WebHwConfigFromMenu": the recall record is always cleared and filled;
// Source only when the text selects a source and its parameters are an
// object (it is then cleared and filled); None otherwise.
Recall ReadWebRecall(const char* pText, PresetRecall_s* pRecall, SourceSelect_s* pSource);

// "SoloAudio" of the same text; false when missing or unreadable.
bool ReadSoloAudio(const char* pText);

// "DolbyMeta": the members whose value is a text other than "Not Available",
// appended in the reader's order. True for an object with members.
bool ReadDolbyMetaData(const char* pText, std::vector<std::pair<std::string, std::string>>* pMembers);

// "DolbyCrc": "Count" of 0 or more (0 when missing).
bool ReadDolbyCrcCount(const char* pText, int* pCount);

// "ApiSoloChannel": "channel_number" of 0 or more (0 when missing).
bool ReadApiSoloChannel(const char* pText, int* pChannel);
// "ApiSoloCluster": "cluster_name", which must be a text.
bool ReadApiSoloCluster(const char* pText, std::string* pName);
}  // namespace RelayText
