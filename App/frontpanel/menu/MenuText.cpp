/*
 * Reads the JSON texts that the listeners receive into the menu program's records. Each reader
 * parses the text, takes the members it knows and releases the tree again, so nothing it hands
 * back points into the JSON. The return value usually says whether the caller should go on; for
 * some readers it is the answer itself, or tells that the message did not come from the panel.
 * Many readers leave a field alone when its member is missing, so the caller's earlier value
 * stays, while others clear the record first.
 */
#include "MenuText.h"

#include <jansson.h>

#include <cstdio>
#include <cstring>

#include "FpJsonUtils.h"
#include "MeterTypes.h"
#include "RelayText.h"

#ifndef ZQT_ERROR
// Used only when no included header has defined the tag already.
#define ZQT_ERROR "ZQT ERROR : "
#endif
#define BRX_ERROR_TAG "BRX_ERROR : "

namespace MenuText {

namespace {
// Gives null for a missing member and also when pObject is null or not an object, so callers can
// chain it without checks. The result is borrowed from pObject: do not release it, and do not use
// it after the root is released.
json_t* Member(json_t* pObject, const char* pKey) {
    return json_is_object(pObject) ? json_object_get(pObject, pKey) : nullptr;
}

// Copies a text into a fixed field of Size bytes, terminated.
void CopyField(char* pField, unsigned Size, const char* pText) { CopyBounded(pField, pText, Size - 1); }

// Takes the string member into the field when it is there; prints pMissing
// (when given) otherwise and leaves the field as it was.
void TakeString(json_t* pObject, const char* pKey, char* pField, unsigned Size, const char* pMissing) {
    // A member of another type is treated like a missing one, because only a text can be copied.
    const char* pValue = JsonGetString(pKey, pObject);
    if (pValue == nullptr) {
        if (pMissing != nullptr) printf(ZQT_ERROR "%s\n", pMissing);
        return;
    }
    CopyField(pField, Size, pValue);
}

// A 22-byte name field: cut to its size, terminated only when shorter.
void CopyName(char (&Field)[22], const char* pText) { memcpy(Field, pText, strnlen(pText, sizeof Field)); }

// Only a literal true counts. A message without the member, or with another value in it, is taken
// as coming from elsewhere.
bool FromPanel(json_t* pRoot) { return json_is_true(Member(pRoot, "OriginFromFP")); }
}  // namespace

// Makes a terminated text from a 22-byte name field, which has no terminator when full. The extra
// byte in pOut is for that case: a name of 22 characters is copied whole and pOut[22] gets the
// NUL.
void NameText(const char* pField, char pOut[23]) {
    const size_t Length = strnlen(pField, 22);
    memcpy(pOut, pField, Length);
    pOut[Length] = '\0';
}

// Fills the record from an array of objects and returns false only when there is no array or it is
// empty. Missing members are reported, mostly, but do not make the read fail, so true does not
// mean that every field was found.
bool ReadSysInfo(const char* pText, SysInfo_s* pInfo) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_array(pRoot) || json_array_size(pRoot) == 0) {
        printf(ZQT_ERROR "SysInfo  array is empty. \n");
        // json_decref ignores null, so this one exit also covers a root that is null.
        json_decref(pRoot);
        return false;
    }
    size_t Index;
    json_t* pElement;
    // All elements write to the same record, so members spread over several objects are merged,
    // and for a repeated member the last one wins.
    json_array_foreach(pRoot, Index, pElement) {
        json_t* pModel = Member(pElement, "QORmodel");
        // The model is expected as a number and stored as text; 0 counts as no model and leaves
        // the field as it was.
        if (json_is_integer(pModel) && json_integer_value(pModel) != 0) {
            snprintf(pInfo->Model, sizeof pInfo->Model, "%lld",
                     static_cast<long long>(json_integer_value(pModel)));
        } else {
            printf(ZQT_ERROR "Sys Info Object contained no Audio Model.\n");
        }
        TakeString(pElement, "QORmac_addres", pInfo->Mac, sizeof pInfo->Mac, nullptr);
        // The field has 7 bytes including the terminator, so at most 6 characters of the serial
        // are kept.
        TakeString(pElement, "QORserial", pInfo->Serial, sizeof pInfo->Serial, "Serial Number not found.");
        TakeString(pElement, "QORfpga_version", pInfo->FpgaVersion, sizeof pInfo->FpgaVersion,
                   "FPGA Number not found.");
        TakeString(pElement, "QORversion", pInfo->Version, sizeof pInfo->Version,
                   "System Information Number not found.");
        TakeString(pElement, "QORip_address", pInfo->IpAddress, sizeof pInfo->IpAddress,
                   "LAN IP Address not found.");
        TakeString(pElement, "QORgateway_address", pInfo->Gateway, sizeof pInfo->Gateway,
                   "LAN Gateway Address not found.");
        TakeString(pElement, "QORdns", pInfo->Dns, sizeof pInfo->Dns, "DNS not found.");
        TakeString(pElement, "QORmask_address", pInfo->Netmask, sizeof pInfo->Netmask, "NetMask not found.");
        const char* pDhcp = JsonGetString("QORdhcp", pElement);
        if (pDhcp == nullptr) {
            printf(ZQT_ERROR "DHCP not found.\n");
        } else {
            // DHCP comes as text, not as a boolean, and only an exact "Y" means on. "y" or "Yes"
            // gives false, while a missing member keeps the old value.
            pInfo->IsDhcp = strcmp(pDhcp, "Y") == 0;
        }
    }
    json_decref(pRoot);
    return true;
}

// Tells whether a hardware configuration is worth passing on. Only the outer shape is checked, a
// non-empty array; the elements are not looked at.
bool ReadHwMgrConfig(const char* pText) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    const bool IsArray = json_is_array(pRoot);
    if (!IsArray) printf(ZQT_ERROR "Web Cluster is not a JSON Array\n");
    const bool Relay = IsArray && json_array_size(pRoot) > 0;
    // A root that is no array prints both lines, since Relay is false for it too.
    if (!Relay) printf(ZQT_ERROR "Preset cluster array is empty. \n");
    json_decref(pRoot);
    return Relay;
}

// Sorts an update text into one of three results and fills just the matching output: pMessage for
// Update::Message, pOffer for Update::Offer. With Update::None neither is written.
Update ReadSystemUpdate(const char* pText, char* pMessage, unsigned MessageSize, SystemUpdate_t* pOffer) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr) {
        printf(ZQT_ERROR "Software Update does not contain Anything.\n");
        return Update::None;
    }
    Update Result = Update::Offer;
    json_t* pTask = Member(pRoot, "task");
    // A "task" member decides the kind before anything else is read, so a text that also lists
    // packages is still a message. If "task" is not a string, the text is dropped instead of being
    // read as an offer.
    if (pTask != nullptr) {
        if (json_is_string(pTask)) {
            CopyField(pMessage, MessageSize, json_string_value(pTask));
            Result = Update::Message;
        } else {
            printf(ZQT_ERROR "ParseSUMessages : Software Update does not contain Task Message .\n");
            Result = Update::None;
        }
        json_decref(pRoot);
        return Result;
    }
    // Cleared first so that no version, message or package of an earlier offer shows through where
    // this one has no member.
    memset(pOffer, 0, sizeof *pOffer);
    json_t* pVersion = Member(pRoot, "versionOnUnit");
    if (json_is_object(pVersion)) {
        TakeString(pVersion, "version", pOffer->VersionText, sizeof pOffer->VersionText,
                   "Version Object does not contain charcter Version.");
        pOffer->Version = float(JsonGetReal("version_float", pVersion));
        // Zero stands for a missing or unusable number; it is reported, but the offer is still
        // returned.
        if (pOffer->Version == 0.0f) printf(ZQT_ERROR "Version in Float is not proper.\n");
    } else {
        printf(ZQT_ERROR "Software Update does not contain Software Version.\n");
    }
    json_t* pPasscode = Member(pRoot, "passcode");
    // Only the low 8 bits fit the field: 300 is stored as 44.
    if (json_is_integer(pPasscode)) pOffer->Passcode = uint8_t(json_integer_value(pPasscode) & 0xff);
    TakeString(pRoot, "message", pOffer->Message, sizeof pOffer->Message, nullptr);
    json_t* pPackages = Member(pRoot, "availablePackages");
    if (json_is_array(pPackages)) {
        // The record has room for five packages; further ones are ignored.
        for (size_t i = 0; i < json_array_size(pPackages) && i < 5; ++i) {
            json_t* pPackage = json_array_get(pPackages, i);
            SystemUpdatePackage_t& Entry = pOffer->Packages[i];
            TakeString(pPackage, "packageDesc", Entry.Description, sizeof Entry.Description, nullptr);
            TakeString(pPackage, "packageVersion", Entry.Version, sizeof Entry.Version, nullptr);
            if (JsonGetString("packageFileName", pPackage) != nullptr) {
                TakeString(pPackage, "packageFileName", Entry.FileName, sizeof Entry.FileName, nullptr);
                // The count reaches up to the last package with a file name, so it keeps gaps.
                // With file names in entries 0 and 2 only, it is 3 and entry 1 has an empty
                // FileName. Whoever walks the list has to expect that.
                pOffer->PackageCount = uint8_t(i + 1);
            }
        }
    }
    json_decref(pRoot);
    return Result;
}

// Returns true when at least one element has "HwMgrFPGA" as a string. The text in it is not
// compared, so its presence alone means stop. A root that is not an array gives false.
bool ReadServiceStop(const char* pText) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_array(pRoot)) {
        printf("JUTL_ERROR: JSON Root in JsonParseStop() is not an array.\n");
        json_decref(pRoot);
        return false;
    }
    bool Stop = false;
    size_t Index;
    json_t* pElement;
    json_array_foreach(pRoot, Index, pElement) {
        if (json_is_string(Member(pElement, "HwMgrFPGA"))) Stop = true;
    }
    json_decref(pRoot);
    return Stop;
}

bool ReadSoloAudio(const char* pText) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    json_t* pSolo = Member(pRoot, "SoloAudio");
    // Stays false when the member is missing or not a boolean, so a bad message switches solo off
    // for a caller that applies the result.
    bool Solo = false;
    if (!json_is_boolean(pSolo)) {
        printf(BRX_ERROR_TAG
               "Solo Audio not found in Parse Web Recall. Will set the default as false for Solo Audio.\n");
    } else {
        Solo = json_is_true(pSolo);
    }
    json_decref(pRoot);
    return Solo;
}

// Gives two independent results. The return value is the "SourceSelect" flag, not success; the
// record is written only when group, programme and preset are all there. To notice a missing name,
// the caller has to prepare pRecall beforehand.
bool ReadWebRecall(const char* pText, PresetRecall_s* pRecall) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    const bool SourceSelect = json_is_true(Member(pRoot, "SourceSelect"));
    json_t* pName = Member(pRoot, "Name");
    const char* pGroup = JsonGetString("Group", pName);
    const char* pProgram = JsonGetString("Program", pName);
    const char* pPreset = JsonGetString("Preset", pName);
    if (pGroup != nullptr && pProgram != nullptr && pPreset != nullptr) {
        // Clearing the record supplies the NUL bytes after shorter names, because CopyName adds
        // none. It also sets the members not read here, such as Id, to zero.
        memset(pRecall, 0, sizeof *pRecall);
        // Full names fill the 22 bytes without a terminator.
        CopyName(pRecall->Group, pGroup);
        CopyName(pRecall->Program, pProgram);
        CopyName(pRecall->Preset, pPreset);
    }
    // Must come after the copies: the three name pointers point into this tree.
    json_decref(pRoot);
    return SourceSelect;
}

// Reads the tone settings and, apart from them, the "Display" value. Outputs are untouched when
// false is returned.
bool ReadToneInfo(const char* pText, ToneControl_s* pTone, int* pDisplay) {
    if (pText == nullptr) {
        printf(ZQT_ERROR "Tone Control Info object is null.\n");
        return false;
    }
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_object(pRoot)) {
        printf(ZQT_ERROR "Tone Control is not a JSON Object\n");
        json_decref(pRoot);
        return false;
    }
    *pDisplay = int(JsonGetInt("Display", pRoot));
    pTone->BassDb = int32_t(JsonGetInt("BassDb", pRoot));
    pTone->TrebleDb = int32_t(JsonGetInt("TrebleDb", pRoot));
    pTone->DelayMs = int32_t(JsonGetInt("DelayMs", pRoot));
    pTone->AlwaysOn = JsonGetBoolean("AlwaysOn", pRoot);
    pTone->LowCutOn = JsonGetBoolean("LowCutOn", pRoot);
    pTone->Save = JsonGetBoolean("Save", pRoot);
    // Unlike the numbers and flags, this field keeps its previous text when the member is missing.
    TakeString(pRoot, "SpeakerMute", pTone->SpeakerMute, sizeof pTone->SpeakerMute, nullptr);
    // The origin is stored in the record, not used to refuse the message as the loudness readers
    // do; acting on it is left to the caller.
    pTone->OriginFromFP = JsonGetBoolean("OriginFromFP", pRoot);
    json_decref(pRoot);
    return true;
}

// Returns false for messages that carry "OriginFromFP": true, so the panel does not react to its
// own cluster choice when it comes back. *pClusterId is then left unchanged.
bool ReadLoudnessCluster(const char* pText, int32_t* pClusterId) {
    if (pText == nullptr) {
        printf(ZQT_ERROR "Loudness Cluster Info object is null.\n");
        return false;
    }
    json_t* pRoot = JsonConvertStringToObject(pText);
    const bool Hand = !FromPanel(pRoot);
    if (Hand) *pClusterId = int32_t(JsonGetInt("ClusterId", pRoot));
    json_decref(pRoot);
    return Hand;
}

// Reads the same member as ReadLoudnessCluster but without the origin test, so here a message sent
// by the panel is accepted as well.
bool ReadLoudnessClusterId(const char* pText, int32_t* pClusterId) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr) {
        printf(ZQT_ERROR "Loudness Info is not a JSON Object\n");
        printf(ZQT_ERROR "Page Info object is null.\n");
        return false;
    }
    if (!json_is_object(pRoot)) printf(ZQT_ERROR "Loudness Info is not a JSON Object\n");
    *pClusterId = int32_t(JsonGetInt("ClusterId", pRoot));
    json_decref(pRoot);
    return true;
}

// Translates a command word into its position in Words and hands it over only for messages that
// did not start at this panel.
bool ReadLoudnessCommand(const char* pText, int* pCode) {
    if (pText == nullptr) {
        printf(ZQT_ERROR "Loudness Command Info object is null.\n");
        return false;
    }
    // The order is part of the interface, because the index is the code the caller gets: "Stop"
    // gives 2 and "Start" gives 4. Add new words at the end and raise the loop bound with them.
    static const char* const Words[] = {"Play", "Pause", "Stop", "Reset", "Start"};
    json_t* pRoot = JsonConvertStringToObject(pText);
    const char* pCommand = JsonGetString("Command", pRoot);
    int Code = 0;
    if (pCommand == nullptr) {
        printf(ZQT_ERROR "Loudness Command Not found.\n");
    } else {
        for (int i = 0; i < 5; ++i) {
            // The comparison is exact, including upper and lower case.
            if (strcmp(pCommand, Words[i]) == 0) Code = i;
        }
    }
    // A panel message and a missing command both end with false and leave *pCode alone.
    const bool Hand = pCommand != nullptr && !FromPanel(pRoot);
    if (Hand) *pCode = Code;
    json_decref(pRoot);
    return Hand;
}

bool ReadLoudnessConfig(const char* pText, LoudnessConfig_t* pConfig) {
    if (pText == nullptr) {
        printf(ZQT_ERROR "Loudness Configuration Info object is null.\n");
        return false;
    }
    // The parsing itself is shared code in RelayText; only the null check and its printed line
    // belong to this reader.
    return RelayText::ReadLoudnessConfig(pText, pConfig);
}

// Clears the record before any check, so after a false return the caller holds an empty status,
// not the previous one.
bool ReadDecoderStatus(const char* pText, DecoderStatus_t* pStatus) {
    memset(pStatus, 0, sizeof *pStatus);
    if (pText == nullptr) {
        printf(ZQT_ERROR "Parsing Dolby Decoder Status. Json is null.\n");
        return false;
    }
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_object(pRoot)) {
        printf(ZQT_ERROR "Dolby Decoder Status is not a JSON Object\n");
        json_decref(pRoot);
        return false;
    }
    TakeString(pRoot, "DecoderState", pStatus->DecoderState, sizeof pStatus->DecoderState, nullptr);
    TakeString(pRoot, "BitstreamType", pStatus->BitstreamType, sizeof pStatus->BitstreamType, nullptr);
    pStatus->AssocAudioPresent = JsonGetBoolean("AssocAudioPresent", pRoot);
    json_t* pCount = Member(pRoot, "NumEPrograms");
    // Keeps the low 8 bits, and 0 from the clearing above when the count is missing or not an
    // integer.
    if (json_is_integer(pCount)) pStatus->NumEPrograms = uint8_t(json_integer_value(pCount) & 0xff);
    json_decref(pRoot);
    return true;
}

// Takes a mute list and its index range from a meter board. The range is only handed back as sent;
// it does not choose which entries are copied. Entry i of "MuteArray" goes to pMutes[i].
bool ReadPeerMute(const char* pText, uint8_t pMutes[16], int* pStart, int* pEnd) {
    if (pText == nullptr) return false;
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_object(pRoot)) printf(ZQT_ERROR "Mute Set is not a JSON Array\n");
    *pStart = int(JsonGetInt("StartIndex", pRoot));
    *pEnd = int(JsonGetInt("EndIndex", pRoot));
    json_t* pArray = JsonGetArray("MuteArray", pRoot);
    if (json_is_array(pArray)) {
        // Stops after 16 entries, the size of pMutes. A shorter list leaves the remaining channels
        // as they were.
        for (size_t i = 0; i < json_array_size(pArray) && i < 16; ++i) {
            json_t* pValue = json_array_get(pArray, i);
            // An entry that is not an integer is skipped without shifting the others: [1, "x", 0]
            // sets channels 0 and 2 and leaves channel 1 alone.
            if (json_is_integer(pValue)) pMutes[i] = uint8_t(json_integer_value(pValue) & 0xff);
        }
    }
    json_decref(pRoot);
    return true;
}

namespace {
// The two solo requests differ only in their keys and lines.
struct SoloKeys {
    // The first two are the JSON keys, the rest the lines printed when something is wrong.
    const char* pId;
    const char* pSolo;
    const char* pNotObject;
    const char* pNull;
    const char* pNoId;
    const char* pNoSolo;
};

// Reads the id and the flag common to both solo requests. On success it returns the parsed root so
// that the caller can read more members, and the caller must then release it. On failure it
// returns null, has already released the tree and has written neither output.
json_t* ReadSolo(const char* pText, const SoloKeys& Keys, int* pId, bool* pSolo) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr) {
        printf(ZQT_ERROR "%s\n", Keys.pNotObject);
        printf(ZQT_ERROR "%s\n", Keys.pNull);
        return nullptr;
    }
    if (!json_is_object(pRoot)) printf(ZQT_ERROR "%s\n", Keys.pNotObject);
    const int Id = int(JsonGetInt(Keys.pId, pRoot));
    json_t* pFlag = Member(pRoot, Keys.pSolo);
    // Both problems are reported before giving up, so one message can print two lines. An id of 0
    // is valid; only negative ones are refused.
    if (Id < 0) printf(ZQT_ERROR "%s\n", Keys.pNoId);
    if (!json_is_boolean(pFlag)) printf(ZQT_ERROR "%s\n", Keys.pNoSolo);
    if (Id < 0 || !json_is_boolean(pFlag)) {
        json_decref(pRoot);
        return nullptr;
    }
    *pId = Id;
    *pSolo = json_is_true(pFlag);
    return pRoot;
}
}  // namespace

// Reads a solo request for one channel. Route and meter number are extras taken from the root that
// ReadSolo leaves open; they are not checked and do not affect the result.
bool ReadChannelSolo(const char* pText, int* pChannel, bool* pSolo, int* pRoute, int* pMeter) {
    static const SoloKeys Keys = {"ChannelId",
                                  "ChannelSolo",
                                  "Solo Channel is not a JSON Object",
                                  "Channel object is null.",
                                  "Channel ID not found.",
                                  "Channel object contained no soloed object."};
    // Static keys are built once, and ReadSolo only borrows them during the call.
    json_t* pRoot = ReadSolo(pText, Keys, pChannel, pSolo);
    if (pRoot == nullptr) return false;
    *pRoute = int(JsonGetInt("RouteInfo", pRoot));
    *pMeter = int(JsonGetInt("MeterNumber", pRoot));
    json_decref(pRoot);
    return true;
}

bool ReadClusterSolo(const char* pText, int* pCluster, bool* pSolo) {
    static const SoloKeys Keys = {"ClusterId",
                                  "ClusterSolo",
                                  "Solo Cluster is not a JSON Object",
                                  "Cluster object is null.",
                                  "Cluster ID not found.",
                                  "Cluster object contained no soloed object."};
    json_t* pRoot = ReadSolo(pText, Keys, pCluster, pSolo);
    if (pRoot == nullptr) return false;
    // Nothing more is read from the root, but ReadSolo passed it on, so it has to be released
    // here.
    json_decref(pRoot);
    return true;
}

}  // namespace MenuText
