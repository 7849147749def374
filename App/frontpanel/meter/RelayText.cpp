/*
 * Turns relayed JSON texts into the panel's records and plain values, with one parse per call and
 * no state kept between calls. A reader parses the text into a jansson tree, picks members out of
 * it and drops its one reference with json_decref before it returns, so no pointer into the tree
 * may outlive the call. Some readers test for a null text first; others leave it to ParseOrReport
 * to report a text that gives no tree. Results go back through the out pointers, and the return
 * value tells the caller whether to act on them.
 */
#include "RelayText.h"

#include <jansson.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "FpJsonUtils.h"
#include "MeterFrames.h"

#ifndef BRX_ERROR
// Fallback for when the headers above leave the prefix undefined. It has to be a string literal,
// because the printf call joins it to its format at compile time.
#define BRX_ERROR "BRX_ERROR : "
#endif

namespace RelayText {

namespace {
// Unparsable: both lines, nothing read (null). Another root than an object:
// the first line, and it is read anyway.
json_t* ParseOrReport(const char* pText, const char* pNotObjectLine, const char* pNullLine) {
    // The caller owns the returned tree and must release it. Both lines are printed through %s, so
    // a percent sign in them is not taken for a format.
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr) {
        printf(ZQT_ERROR "%s\n", pNotObjectLine);
        printf(ZQT_ERROR "%s\n", pNullLine);
        return nullptr;
    }
    if (!json_is_object(pRoot)) printf(ZQT_ERROR "%s\n", pNotObjectLine);
    return pRoot;
}
}  // namespace

// SpeakerMute gates the whole record: {"TrebleDb": 3} alone writes nothing and gives false, while
// adding "SpeakerMute": "Never Mute" fills every field below from the same text.
bool ReadToneSettings(const char* pText, bool ReadOrigin, ToneControl_s* pTone, int* pDisplay) {
    if (pText == nullptr) {
        printf(ZQT_ERROR "Tone Control Info object is null.\n");
        return false;
    }
    json_t* pRoot = JsonConvertStringToObject(pText);
    // A root that is no object is reported without leaving the function; the SpeakerMute lookup
    // that follows decides whether anything is written.
    if (!json_is_object(pRoot)) printf(ZQT_ERROR "Tone Control is not a JSON Object\n");
    const char* pSpeakerMute = JsonGetString("SpeakerMute", pRoot);
    if (pSpeakerMute != nullptr) {
        *pDisplay = int(JsonGetInt("Display", pRoot));
        pTone->TrebleDb = int32_t(JsonGetInt("TrebleDb", pRoot));
        pTone->BassDb = int32_t(JsonGetInt("BassDb", pRoot));
        pTone->DelayMs = int32_t(JsonGetInt("DelayMs", pRoot));
        pTone->AlwaysOn = JsonGetBoolean("AlwaysOn", pRoot);
        pTone->LowCutOn = JsonGetBoolean("LowCutOn", pRoot);
        pTone->OriginFromFP = ReadOrigin && JsonGetBoolean("OriginFromFP", pRoot);
        pTone->Save = JsonGetBoolean("Save", pRoot);
        // The limit is one less than the field's size, which keeps its last byte for the
        // terminating zero. The copy has to come before the tree is released.
        CopyBounded(pTone->SpeakerMute, pSpeakerMute, sizeof pTone->SpeakerMute - 1);
    }
    json_decref(pRoot);
    return pSpeakerMute != nullptr;
}

bool ReadFlatTone(const char* pText, bool* pSetFlat) {
    if (pText == nullptr) {
        printf(ZQT_ERROR "Set Tone Flat object is null.\n");
        return false;
    }
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_object(pRoot)) printf(ZQT_ERROR "Set Tone Flat is not a JSON Object\n");
    *pSetFlat = JsonGetBoolean("SetFlat", pRoot);
    // json_decref ignores null, so a text that did not parse needs no branch of its own here.
    json_decref(pRoot);
    return true;
}

bool ReadLoudnessClusterId(const char* pText, const char* pNullLine, int32_t* pClusterId) {
    json_t* pRoot = ParseOrReport(pText, "Loudness Info is not a JSON Object", pNullLine);
    if (pRoot == nullptr) return false;
    *pClusterId = int32_t(JsonGetInt("ClusterId", pRoot));
    json_decref(pRoot);
    return true;
}

bool ReadLoudnessNext(const char* pText, bool* pNext) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    bool Missing = false;
    // Read into a local first, so that *pNext keeps its value when the key is missing. The tree is
    // released before the test, which covers both exits.
    const bool Next = JsonGetBooleanOrError("Next", pRoot, &Missing);
    json_decref(pRoot);
    if (Missing) {
        printf(ZQT_ERROR "Loudness object contained no object.\n");
        return false;
    }
    *pNext = Next;
    return true;
}

bool ReadLoudnessConfig(const char* pText, LoudnessConfig_t* pConfig) {
    if (pText == nullptr) {
        printf(ZQT_ERROR "Loudness Configuration Info object is null.\n");
        return false;
    }
    json_t* pRoot = JsonConvertStringToObject(pText);
    pConfig->ClusterId = int32_t(JsonGetInt("ClusterId", pRoot));
    pConfig->AlarmTolerance = int32_t(JsonGetInt("AlarmTolerance", pRoot));
    pConfig->LraWindow = int32_t(JsonGetInt("LraWindow", pRoot));
    pConfig->ReferenceLevel = int32_t(JsonGetInt("ReferenceLevel", pRoot));
    pConfig->LoudnessWindowTime = int32_t(JsonGetInt("LoudnessWindowTime", pRoot));
    // The rows hold pointers into *pConfig, so the table is built anew on every call and cannot be
    // made static. A missing text is reported and the loop goes on with the next row.
    const struct {
        const char* pKey;
        char* pField;
        const char* pMissing;
    } Texts[] = {
        {"LoudnessStandard", pConfig->LoudnessStandard, "Loudness Standard Not found."},
        {"Alarm", pConfig->Alarm, "Loudness Alarm Not found."},
        {"Mode", pConfig->Mode, "Loudness Mode Not found."},
        {"LoudnessWindow", pConfig->LoudnessWindow, "Loudness Window Not found."},
    };
    for (const auto& T : Texts) {
        const char* pValue = JsonGetString(T.pKey, pRoot);
        if (pValue == nullptr) {
            printf(ZQT_ERROR "%s\n", T.pMissing);
        } else {
            CopyBounded(T.pField, pValue, sizeof pConfig->LoudnessStandard - 1);
        }
    }
    // Read before the tree goes and inverted on return: "OriginFromFP": true gives false here,
    // although the record has been filled by then.
    const bool FromPanel = JsonGetBoolean("OriginFromFP", pRoot);
    json_decref(pRoot);
    return !FromPanel;
}

// "SourceSelect": false gives Preset. With true, an object under "SourceSelectParams" gives
// Source, while a missing one or an array gives None; the recall record has been overwritten in
// all three cases.
Recall ReadWebRecall(const char* pText, PresetRecall_s* pRecall, SourceSelect_s* pSource) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    bool Missing = false;
    const bool SourceSelect = JsonGetBooleanOrError("SourceSelect", pRoot, &Missing);
    if (Missing)
        printf(BRX_ERROR "Source Select not found in Parse Web Recall. Will set the default as preset.\n");

    // Cleared before the copies so that a short name leaves no tail of the previous recall behind
    // it.
    memset(pRecall, 0, sizeof *pRecall);
    json_t* pName = JsonGetObject("Name", pRoot);
    CopyBounded(pRecall->Group, JsonGetString("Group", pName), sizeof pRecall->Group - 1);
    CopyBounded(pRecall->Program, JsonGetString("Program", pName), sizeof pRecall->Program - 1);
    CopyBounded(pRecall->Preset, JsonGetString("Preset", pName), sizeof pRecall->Preset - 1);

    Recall Result = Recall::Preset;
    if (SourceSelect) {
        Result = Recall::None;
        // json_object_get lends its reference: pParams lives as long as pRoot and must not be
        // released separately.
        json_t* pParams = json_is_object(pRoot) ? json_object_get(pRoot, "SourceSelectParams") : nullptr;
        if (pParams == nullptr) {
            printf(ZQT_ERROR "Source Select Params is NULL.\n");
        } else if (!json_is_object(pParams)) {
            printf(ZQT_ERROR "Source Select Params is not a JSON Object\n");
        } else {
            // Cleared on this path alone; on the others the caller's earlier source selection
            // stays as it was.
            memset(pSource, 0, sizeof *pSource);
            CopyBounded(pSource->SourceType, JsonGetString("SourceType", pParams), 22);
            CopyBounded(pSource->MadiExpectedType, JsonGetString("MadiExpectedType", pParams), 22);
            const int64_t Group = JsonGetInt("ChannelGroup", pParams);
            if (Group != 0) pSource->ChannelGroup = int32_t(Group);
            Result = Recall::Source;
        }
    }
    json_decref(pRoot);
    return Result;
}

// Parses the text on its own and shares nothing with ReadWebRecall, so the two may be called in
// either order.
bool ReadSoloAudio(const char* pText) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    const bool SoloAudio = JsonGetBoolean("SoloAudio", pRoot);
    json_decref(pRoot);
    return SoloAudio;
}

bool ReadDolbyMetaData(const char* pText, std::vector<std::pair<std::string, std::string>>* pMembers) {
    if (pText == nullptr) {
        printf(ZQT_ERROR "Dolby Meta Data Info object is null.\n");
        return false;
    }
    json_t* pRoot = JsonConvertStringToObject(pText);
    // The test is false for a null root as well, so an unparsable text also ends here, and
    // releasing null does no harm.
    if (!json_is_object(pRoot)) {
        printf(ZQT_ERROR "Dolby Meta Info is not a JSON Object\n");
        json_decref(pRoot);
        return false;
    }
    // Taken before the filter below: {"A": "Not Available"} gives true with nothing appended, {}
    // gives false.
    const bool Read = json_object_size(pRoot) > 0;
    const char* pKey;
    json_t* pValue;
    // Key and value belong to the tree; emplace_back copies both into strings before it is
    // released. Entries already in pMembers stay, and numbers or nested objects are skipped.
    json_object_foreach(pRoot, pKey, pValue) {
        if (!json_is_string(pValue)) continue;
        const char* pMember = json_string_value(pValue);
        if (strcmp(pMember, "Not Available") == 0) continue;
        pMembers->emplace_back(pKey, pMember);
    }
    json_decref(pRoot);
    return Read;
}

bool ReadDolbyCrcCount(const char* pText, int* pCount) {
    json_t* pRoot =
        ParseOrReport(pText, "Crc Error Count Info is not a JSON Object", "Crc Error Count object is null.");
    if (pRoot == nullptr) return false;
    // The count is held locally until it has passed the range test: 3 is stored, -1 is reported
    // and leaves *pCount alone.
    const int Count = int(JsonGetInt("Count", pRoot));
    json_decref(pRoot);
    if (Count < 0) {
        printf(ZQT_ERROR "Crc Error Count not found.\n");
        return false;
    }
    *pCount = Count;
    return true;
}

bool ReadApiSoloChannel(const char* pText, int* pChannel) {
    json_t* pRoot = ParseOrReport(pText, "Api Info is not a JSON Object", "Api Info object is null.");
    if (pRoot == nullptr) return false;
    // Channel 0 passes as a valid number; the test further down turns away negative ones, after
    // the tree has been released.
    const int Channel = int(JsonGetInt("channel_number", pRoot));
    json_decref(pRoot);
    if (Channel < 0) {
        printf(ZQT_ERROR "Channel Number not found.\n");
        return false;
    }
    *pChannel = Channel;
    return true;
}

bool ReadApiSoloCluster(const char* pText, std::string* pName) {
    json_t* pRoot = ParseOrReport(pText, "Api Info is not a JSON Object", "Api Info object is null.");
    if (pRoot == nullptr) return false;
    // The name is copied into *pName while the tree still exists; after the release the pointer is
    // merely compared with null.
    const char* pValue = JsonGetString("cluster_name", pRoot);
    // Without a name there is nothing to solo.
    if (pValue == nullptr) {
        printf(ZQT_ERROR "No Cluster Name.\n");
    } else {
        pName->assign(pValue);
    }
    json_decref(pRoot);
    return pValue != nullptr;
}

}  // namespace RelayText
