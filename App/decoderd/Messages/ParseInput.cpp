/*
 * Turns text from other programs into calls on the decoder's state and module side. Bare commands
 * go straight to cState, cMeta and the protocol layer, while JSON control messages and presets are
 * parsed with jansson first. A control message applies its few values at once, whereas a preset
 * rebuilds the shared DS settings and hands them over as a whole. A value that does not fit leaves
 * the current choice alone or falls back, so one bad member does not stop the rest from being
 * read.
 */
#include "ParseInput.h"

#include <Contracts/Wire.h>
#include <Platform/OutsideText.h>
#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

#include "JsonParseUtils.h"
#include "Meta.h"
#include "PublishDecodingStatus.h"
#include "State.h"

#define JUTL_ERR "JUTL_ERROR: "

// Holds the defaults until a preset with a "DolbySetup" object arrives. Control messages do not
// write to it.
DecoderWebSetup_s DS = DefaultDecoderUserSettings;

// Sends the kept texts again without rebuilding them; a text that is still empty is skipped, and
// metadata goes out only while the decoder is operating.
void RepublishStatus() {
    PublishMetadata();
    PublishDecoderStatus();
    PublishCluster();
}

// The hardware manager's words: "True", and any other text means false.
void HandleDolbyCommand(const std::string& Topic, const std::string& Value) {
    // The comparison is exact, so "true" or "TRUE" counts as false.
    const bool True = Value == "True";
    if (Topic == Wire::Decoder::ClocksValidTopic) {
        cState::GetInstance()->SetInputValid(True);
    } else if (Topic == Wire::Decoder::EnabledTopic) {
        cState::GetInstance()->SetDecoderEnabled(True);
    } else if (Topic == Wire::Decoder::PresentTopic) {
        // Absence is recorded in the state and the metadata before the protocol layer is told.
        // Presence is passed to the protocol layer alone.
        if (!True) {
            cState::GetInstance()->SetCardNotPresent();
            cMeta::GetInstance()->SetDecoderIsPresent(false);
        }
        ProtocolSetDecoderIsPresent(True);
    } else if (Topic == Wire::Decoder::CommandTopic) {
        // The value is ignored here: the topic alone triggers the resend.
        RepublishStatus();
    }
}

// "DeProgramSelect": 1 to 8 selects that programme.
static void ReadProgramSelect(json_t* pRoot) {
    json_int_t Program = 0;
    if (JsonGetIntAndError("DeProgramSelect", pRoot, &Program)) return;
    if (Program < 1 || Program > 8) {
        // json_int_t can be wider than the int that %d prints, so far-off values are shown as -1:
        // 9 prints as 9, 5000000000 as -1.
        std::printf(JUTL_ERR "Unexpected Dolby E program number: %d\n",
                    Program < -1000000 || Program > 1000000 ? -1 : static_cast<int>(Program));
        return;
    }
    // Programmes count from 1 in the message and from 0 inside, so 3 becomes index 2.
    SetDesiredEProgramIndex(static_cast<uint32_t>(Program - 1));
}

// Index of Text in the table, or -1.
static int Lookup(const char* pText, const char* const* pTable, int Count) {
    for (int I = 0; I < Count; ++I)
        if (std::strcmp(pText, pTable[I]) == 0) return I;
    return -1;
}

// The position is the number passed on, so "AudioDescription" gives 2; reordering the entries
// changes the setting. Callers pass the count 3 by hand.
static const char* const kMixModes[] = {"Mixed", "MainContent", "AudioDescription"};

void ParseFpControl(const char* pText) {
    UNIT_ASSERT(pText != nullptr);
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr || !json_is_object(pRoot)) {
        // Static, so that it remembers the last bad text between calls and a sender repeating it
        // does not flood the log.
        static OutsideText::cOncePerChange Report;
        const std::string Quoted = OutsideText::Quote(pText);
        if (Report.ShouldReport(Quoted))
            std::printf(JUTL_ERR "Dolby fp control message could not be parsed.\n\n%s\n\n", Quoted.c_str());
        // Covers both cases, as json_decref accepts null and a root that is valid JSON but no
        // object still has to be released.
        json_decref(pRoot);
        return;
    }
    ReadProgramSelect(pRoot);
    json_t* pMix = json_object_get(pRoot, "Dd+MixMode");
    if (json_is_string(pMix)) {
        int Mode = Lookup(json_string_value(pMix), kMixModes, 3);
        if (Mode < 0)
            std::printf(JUTL_ERR "Unexpected string for DdpMixMode: %s\n",
                        OutsideText::Quote(json_string_value(pMix)).c_str());
        else
            SetDpMixType(static_cast<uint32_t>(Mode));
    }
    bool Reset = false;
    // Only an explicit true clears the counter; false or a failed read leaves it alone.
    if (!JsonGetBooleanAndError("CrcReset", pRoot, &Reset) && Reset) cMeta::GetInstance()->ResetCrcCount();
    json_decref(pRoot);
}

// A failed read counts as off, whatever the default settings say.
static uint32_t ReadEnable(json_t* pSection, const char* pKey) {
    bool Enable = false;
    if (JsonGetEnable(pKey, pSection, &Enable)) return 0;
    return Enable ? 1 : 0;
}

// A text member by table: missing gives Missing, an unknown text Bad after the report.
static uint32_t ReadChoice(json_t* pSection, const char* pKey, const char* const* pTable, int Count,
                           uint32_t Missing, uint32_t Bad, const char* pReport) {
    json_t* pMember = json_object_get(pSection, pKey);
    // A member of another JSON type is treated like a missing one, without a report.
    if (!json_is_string(pMember)) return Missing;
    int Index = Lookup(json_string_value(pMember), pTable, Count);
    if (Index >= 0) return static_cast<uint32_t>(Index);
    std::printf(JUTL_ERR "%s%s\n", pReport, OutsideText::Quote(json_string_value(pMember)).c_str());
    return Bad;
}

static void ReadDolbySetup(json_t* pSection) {
    static const char* const kLatency[] = {"2Frames", "Adaptive"};
    static const char* const kEmulation[] = {"None", "DialnormOnly", "LineMode", "RfMode"};
    static const char* const kDownmix[] = {"Auto", "Lt/Rt", "Lo/Ro", "Prologic2"};
    static const struct {
        const char* pKey;
        uint8_t Bit;
    } kMutes[] = {{"Pcm", 1}, {"Dd", 4}, {"Dd+", 8}, {"De", 2}};

    // Starts from the defaults so that nothing carries over from the preset before.
    DS = DefaultDecoderUserSettings;
    // The programme choice is not part of DS; it takes effect here, ahead of SetUserSettings.
    ReadProgramSelect(pSection);
    DS.CrcErrorCount = ReadEnable(pSection, "CrcErrorCount");
    DS.DeOnAirMode = ReadEnable(pSection, "DeOnAirMode");
    DS.ConfidenceDecode = ReadEnable(pSection, "ConfidenceDecode");
    DS.DdpMixMode =
        ReadChoice(pSection, "Dd+MixMode", kMixModes, 3, 0, 0, "Unexpected string for DdpMixMode: ");
    DS.DdpLatencyMode =
        ReadChoice(pSection, "Dd+LatencyMode", kLatency, 2, DefaultDecoderUserSettings.DdpLatencyMode,
                   DefaultDecoderUserSettings.DdpLatencyMode, "Unexpected string for DdpLatency: ");
    // Both fallbacks are 2, the position of "LineMode" in the table.
    DS.EmulationModeMainOut = ReadChoice(pSection, "EmulationModeMainOut", kEmulation, 4, 2, 2,
                                         "Unexpected string for an emulation mode: ");
    DS.EmulationModeDownmixOut = ReadChoice(pSection, "EmulationModeDownmixOut", kEmulation, 4, 2, 2,
                                            "Unexpected string for an emulation mode: ");
    DS.DownmixOutputMixMode = ReadChoice(
        pSection, "DownmixOutputMixMode", kDownmix, 4, DefaultDecoderUserSettings.DownmixOutputMixMode,
        DefaultDecoderUserSettings.DownmixOutputMixMode, "Unexpected string for the downmix mix mode: ");
    DS.StreamMutes = 0;
    json_t* pMutes = json_object_get(pSection, "StreamMutes");
    if (json_is_object(pMutes)) {
        // Each muted stream sets its own bit: "Pcm" and "Dd+" muted give 1 | 8 = 9. "Decode" and
        // "Pass" both leave the bit clear.
        for (const auto& M : kMutes) {
            json_t* pMember = json_object_get(pMutes, M.pKey);
            if (!json_is_string(pMember)) continue;
            const char* pValue = json_string_value(pMember);
            if (std::strcmp(pValue, "Mute") == 0)
                DS.StreamMutes = static_cast<uint8_t>(DS.StreamMutes | M.Bit);
            else if (std::strcmp(pValue, "Decode") != 0 && std::strcmp(pValue, "Pass") != 0)
                std::printf(JUTL_ERR "Unexpected bitstream mute string: %s\n",
                            OutsideText::Quote(pValue).c_str());
        }
    }
}

void ParsePreset(const char* pText) {
    UNIT_ASSERT(pText != nullptr);
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr) {
        static OutsideText::cOncePerChange Report;
        const std::string Quoted = OutsideText::Quote(pText);
        if (Report.ShouldReport(Quoted))
            std::printf(JUTL_ERR "Unable to parse preset message: \n%s\n", Quoted.c_str());
    } else {
        // Valid JSON without a "DolbySetup" object is passed over silently and leaves DS as it
        // was.
        json_t* pSection = json_is_object(pRoot) ? json_object_get(pRoot, "DolbySetup") : nullptr;
        if (json_is_object(pSection)) ReadDolbySetup(pSection);
        json_decref(pRoot);
    }
    // Runs on every path, so after an unreadable message the settings already in DS are handed
    // over again.
    SetUserSettings(DS);
}
