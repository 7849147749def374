/*
 * Builds each outgoing JSON text in the same three steps: NewObject creates the root, Set adds the
 * members, and Dump turns the root into text and releases it. Failures are not checked member by
 * member but collected in MemberFailed, which Dump reads and clears. Every builder therefore has
 * to end in Dump, or a failure would spoil the next message built on the same thread.
 */
#include "MenuMessages.h"

#include <jansson.h>

#include <cstdlib>
#include <cstring>

#include "MenuText.h"
#include "Platform/UnitAssert.h"

namespace MenuMessages {

namespace {
// Stops the program rather than returning null, so the builders use the result unchecked.
json_t* NewObject() {
    json_t* pObject = json_object();
    UNIT_ASSERT(__null != pObject);
    return pObject;
}

// A member that cannot be set spoils the whole message: Dump then gives an
// empty text and nothing is sent.
thread_local bool MemberFailed = false;

// Takes over pValue: json_object_set_new consumes the reference even when it fails, so callers
// never release a value they passed in. A null value counts as a failure, which also catches texts
// that Jansson refuses because they are not valid UTF-8.
void Set(json_t* pObject, const char* pKey, json_t* pValue) {
    if (pValue == nullptr || json_object_set_new(pObject, pKey, pValue) != 0) MemberFailed = true;
}

// A null text becomes an empty string, so the member is still sent.
json_t* Text(const char* pText) { return json_string(pText != nullptr ? pText : ""); }

// Fixed fields are read within their size only.
json_t* Field(const char* pField, size_t Size) { return json_stringn(pField, strnlen(pField, Size)); }

// Consumes pObject in every case, also when nothing is dumped. The flag is cleared here so that
// the next message starts clean.
std::string Dump(json_t* pObject) {
    char* pText = MemberFailed ? nullptr : json_dumps(pObject, 0);
    MemberFailed = false;
    json_decref(pObject);
    if (pText == nullptr) return std::string();
    std::string Result(pText);
    // json_dumps returns an allocated buffer that the caller has to free; Result already holds a
    // copy.
    free(pText);
    return Result;
}
}  // namespace

std::string PresetRecall(const PresetRecall_s& Recall) {
    json_t* p = NewObject();
    Set(p, "Preset", Field(Recall.Preset, sizeof Recall.Preset));
    Set(p, "Id", json_integer(Recall.Id));
    return Dump(p);
}

std::string SourceSelect(const char* pSourceType, const char* pMadiType, int ChannelGroup) {
    json_t* p = NewObject();
    Set(p, "SourceType", Text(pSourceType));
    if (pMadiType != nullptr && pMadiType[0] != '\0') Set(p, "MadiExpectedType", Text(pMadiType));
    // A group outside 1 to 16 is left out, not clamped: 0 or 17 gives a message without
    // "ChannelGroup", 16 is still sent.
    if (ChannelGroup >= 1 && ChannelGroup <= 16) Set(p, "ChannelGroup", json_integer(ChannelGroup));
    return Dump(p);
}

std::string DolbyProgramSelect(int Program) {
    json_t* p = NewObject();
    Set(p, "DeProgramSelect", json_integer(Program));
    return Dump(p);
}

std::string DolbyMixMode(const char* pMixMode) {
    json_t* p = NewObject();
    Set(p, "Dd+MixMode", Text(pMixMode));
    return Dump(p);
}

std::string LoudnessCluster(const FpLoudness_t& Loudness) {
    json_t* p = NewObject();
    Set(p, "ClusterId", json_integer(Loudness.ClusterId));
    return Dump(p);
}

std::string LoudnessCommand(const char* pCommand) {
    json_t* p = NewObject();
    Set(p, "Command", Text(pCommand));
    return Dump(p);
}

std::string LoudnessConfiguration(const LoudnessConfig_t& Config) {
    json_t* p = NewObject();
    // These four texts are read within their field sizes, so a completely filled field without a
    // terminator is still handled.
    Set(p, "LoudnessStandard", Field(Config.LoudnessStandard, sizeof Config.LoudnessStandard));
    Set(p, "Alarm", Field(Config.Alarm, sizeof Config.Alarm));
    Set(p, "Mode", Field(Config.Mode, sizeof Config.Mode));
    Set(p, "LoudnessWindow", Field(Config.LoudnessWindow, sizeof Config.LoudnessWindow));
    Set(p, "ClusterId", json_integer(Config.ClusterId));
    Set(p, "AlarmTolerance", json_integer(Config.AlarmTolerance));
    Set(p, "LraWindow", json_integer(Config.LraWindow));
    Set(p, "ReferenceLevel", json_integer(Config.ReferenceLevel));
    Set(p, "LoudnessWindowTime", json_integer(Config.LoudnessWindowTime));
    return Dump(p);
}

std::string Speakers(const ToneControl_s& Tone) {
    json_t* p = NewObject();
    Set(p, "TrebleDb", json_integer(Tone.TrebleDb));
    Set(p, "BassDb", json_integer(Tone.BassDb));
    Set(p, "DelayMs", json_integer(Tone.DelayMs));
    Set(p, "LowCutOn", json_boolean(Tone.LowCutOn));
    Set(p, "AlwaysOn", json_boolean(Tone.AlwaysOn));
    Set(p, "Save", json_boolean(Tone.Save));
    Set(p, "SpeakerMute", Field(Tone.SpeakerMute, sizeof Tone.SpeakerMute));
    return Dump(p);
}

std::string GetPackages() {
    json_t* p = NewObject();
    Set(p, "task", json_string("GetPackages"));
    return Dump(p);
}

std::string ApplyPackage(const char* pFileName) {
    json_t* p = NewObject();
    Set(p, "task", json_string("ApplyPackage"));
    Set(p, "DebianPackage", Text(pFileName));
    return Dump(p);
}

// Mutes is only a pointer here, so the caller must supply 16 readable values. The values go out as
// numbers, not as booleans.
std::string MuteStatus(const uint8_t Mutes[16]) {
    json_t* p = NewObject();
    json_t* pArray = json_array();
    // Without an array the loop is skipped, and the Set below receives null and marks the message
    // as failed.
    for (int i = 0; pArray != nullptr && i < 16; ++i) {
        if (json_array_append_new(pArray, json_integer(Mutes[i])) != 0) MemberFailed = true;
    }
    Set(p, "QORmute_status", pArray);
    return Dump(p);
}

std::string AudioOptions(const AudioOptions_t& Options) {
    json_t* p = NewObject();
    // The nested object shares MemberFailed with the outer one, so a bad member in "Mono" also
    // empties the whole text.
    json_t* pMono = NewObject();
    Set(pMono, "Type", Field(Options.MonoType, sizeof Options.MonoType));
    Set(pMono, "MeterNo", json_integer(Options.MeterNumber));
    Set(pMono, "SpeakerAssignment", Field(Options.SpeakerAssignment, sizeof Options.SpeakerAssignment));
    // From here on the root owns pMono; releasing the root in Dump releases both.
    Set(p, "Mono", pMono);
    Set(p, "Boost", json_integer(Options.Boost));
    Set(p, "Dim", json_integer(Options.Dim));
    Set(p, "Cut", json_boolean(Options.Cut));
    Set(p, "PhaseReverse", json_boolean(Options.PhaseReverse));
    return Dump(p);
}

std::string Page(int PageId) {
    json_t* p = NewObject();
    Set(p, "PageId", json_integer(PageId));
    return Dump(p);
}

}  // namespace MenuMessages
