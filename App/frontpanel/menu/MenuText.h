#pragma once
// Qt-free readers of what the menu program is sent: the web server's
// messages (port 9987), the decoder manager's status (5600), the loudness
// calculation's choices (4454) and the meter boards' actions (5591). The
// listeners emit what these return. Each prints its own faults; a reader
// that returns false has nothing to hand on.

#include <cstdint>

#include "MenuRecords.h"

namespace MenuText {
// "SysInfo": an array of objects read into the same record (the last one
// wins; a missing member keeps its value). False for no or an empty array.
bool ReadSysInfo(const char* pText, SysInfo_s* pInfo);

// "HwMgrConfig": true when the text is a non-empty array.
bool ReadHwMgrConfig(const char* pText);

enum class Update { None, Message, Offer };
// "SystemUpdate": a "task" text (Message) or an offer, cleared and filled.
Update ReadSystemUpdate(const char* pText, char* pMessage, unsigned MessageSize, SystemUpdate_t* pOffer);

// "ServiceStop": an array one of whose elements has a text "HwMgrFPGA".
bool ReadServiceStop(const char* pText);

// "SoloAudio" of a "PresetConfiguration"; false (reported) when missing.
bool ReadSoloAudio(const char* pText);

// "PresetConfiguration": true when it selects a source. The names are taken
// (record cleared, 22-byte fields) only when "Name" holds all three.
bool ReadWebRecall(const char* pText, PresetRecall_s* pRecall);

// "Speakers" or "PeerTone": false for a null text or no object; otherwise the
// record and *pDisplay are filled ("SpeakerMute" kept when missing).
bool ReadToneInfo(const char* pText, ToneControl_s* pTone, int* pDisplay);

// "LoudnessCluster": true when the id ("ClusterId", 0 when missing) is to be
// handed on: "OriginFromFP" is not true.
bool ReadLoudnessCluster(const char* pText, int32_t* pClusterId);

// "FpSetLoudPeerCluster": true for every parsable text; "ClusterId" is 0
// when missing.
bool ReadLoudnessClusterId(const char* pText, int32_t* pClusterId);

// "LoudnessCmd": "Play" 0, "Pause" 1, "Stop" 2, "Reset" 3, "Start" 4, any
// other word 0; true for a "Command" text when "OriginFromFP" is not true.
bool ReadLoudnessCommand(const char* pText, int* pCode);

// "SetLoudnessConfiguration": fills the record for every non-null text
// (missing texts keep their value); true when "OriginFromFP" is not true.
bool ReadLoudnessConfig(const char* pText, LoudnessConfig_t* pConfig);

// "DolbyDecodingStatus": cleared, then filled from an object.
bool ReadDecoderStatus(const char* pText, DecoderStatus_t* pStatus);

// "PeerMute": the array's values (low 8 bits, at most 16) are copied into
// pMutes from its first entry; indexes 0 when missing. Always true for a
// text, which is read as an empty object when it is none.
bool ReadPeerMute(const char* pText, uint8_t pMutes[16], int* pStart, int* pEnd);

// "SoloChannel": true with a non-negative id and a boolean "ChannelSolo".
bool ReadChannelSolo(const char* pText, int* pChannel, bool* pSolo, int* pRoute, int* pMeter);
// "SoloCluster": true with a non-negative id and a boolean "ClusterSolo".
bool ReadClusterSolo(const char* pText, int* pCluster, bool* pSolo);

// Bounded 22-byte name field of a recall record as a terminated text.
void NameText(const char* pField, char pOut[23]);
}  // namespace MenuText
