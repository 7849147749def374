// Any text as one of the menu link's relayed settings (the first byte picks
// which: tone, flat tone, loudness cluster, loudness "Next", loudness
// configuration, recall or source selection, Dolby metadata, CRC count, API
// solo channel or cluster).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "RelayText.h"

namespace {
void CheckTerminated(const char* pField, size_t Size) {
    if (strnlen(pField, Size) >= Size) __builtin_trap();
}

// A false return leaves the record as it was.
template <typename T>
void CheckUntouched(const T& Record) {
    // Compares raw bytes, padding included, so the caller must have filled the whole record with
    // 0x5A by memset and not assigned to it since.
    const auto* p = reinterpret_cast<const unsigned char*>(&Record);
    for (size_t i = 0; i < sizeof Record; ++i) {
        if (p[i] != 0x5A) __builtin_trap();
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    if (Size == 0) return 0;
    const std::string Text(reinterpret_cast<const char*>(pData + 1), Size - 1);
    const char* pText = Text.c_str();
    // Remainders 9 and 10 both reach the default: a first byte of 20 gives 20 % 11 = 9.
    switch (pData[0] % 11) {
        case 0: {
            ToneControl_s Tone;
            memset(&Tone, 0x5A, sizeof Tone);
            int Display = -7;
            // The top bit of the byte that picked this case doubles as the reader's flag: 11 and
            // 132 both have remainder 0, but only 132 (0x84) has the bit set.
            if (RelayText::ReadToneSettings(pText, (pData[0] & 0x80) != 0, &Tone, &Display)) {
                CheckTerminated(Tone.SpeakerMute, sizeof Tone.SpeakerMute);
                // With the flag off, an accepted tone must come out with OriginFromFP clear.
                if ((pData[0] & 0x80) == 0 && Tone.OriginFromFP) __builtin_trap();
            } else {
                CheckUntouched(Tone);
                // A refused text must leave Display alone as well as the record.
                if (Display != -7) __builtin_trap();
            }
            break;
        }
        case 1: {
            bool SetFlat = true;
            // Only a null text is refused.
            if (!RelayText::ReadFlatTone(pText, &SetFlat)) __builtin_trap();
            break;
        }
        case 2: {
            int32_t Id = -7;
            // Only a refusal is checked, where Id must keep its -7; an accepted Id may be any
            // number.
            if (!RelayText::ReadLoudnessClusterId(pText, "null", &Id) && Id != -7) __builtin_trap();
            break;
        }
        case 3: {
            bool Next = false;
            RelayText::ReadLoudnessNext(pText, &Next);
            break;
        }
        case 4: {
            LoudnessConfig_t Config;
            // Zeroes and not the 0x5A filler, because the names are checked whatever the reader
            // returned and a field it skipped must still count as terminated.
            memset(&Config, 0, sizeof Config);
            RelayText::ReadLoudnessConfig(pText, &Config);
            CheckTerminated(Config.LoudnessStandard, sizeof Config.LoudnessStandard);
            CheckTerminated(Config.Alarm, sizeof Config.Alarm);
            CheckTerminated(Config.Mode, sizeof Config.Mode);
            CheckTerminated(Config.LoudnessWindow, sizeof Config.LoudnessWindow);
            break;
        }
        case 5: {
            PresetRecall_s Recall;
            SourceSelect_s Source;
            memset(&Recall, 0x5A, sizeof Recall);
            memset(&Source, 0x5A, sizeof Source);
            const RelayText::Recall Kind = RelayText::ReadWebRecall(pText, &Recall, &Source);
            // Checked for every Kind: since the record starts as filler without a zero byte, the
            // reader must write the three names and set Id to 0 even when the text is no preset
            // recall.
            CheckTerminated(Recall.Group, sizeof Recall.Group);
            CheckTerminated(Recall.Program, sizeof Recall.Program);
            CheckTerminated(Recall.Preset, sizeof Recall.Preset);
            if (Recall.Id != 0) __builtin_trap();
            if (Kind == RelayText::Recall::Source) {
                CheckTerminated(Source.SourceType, sizeof Source.SourceType);
                CheckTerminated(Source.MadiExpectedType, sizeof Source.MadiExpectedType);
            } else {
                // Source may be written only when Kind says so.
                CheckUntouched(Source);
            }
            RelayText::ReadSoloAudio(pText);
            break;
        }
        case 6: {
            std::vector<std::pair<std::string, std::string>> Members;
            const bool Read = RelayText::ReadDolbyMetaData(pText, &Members);
            // A refusal must not leave half a list behind.
            if (!Read && !Members.empty()) __builtin_trap();
            for (const auto& M : Members) {
                if (M.second == "Not Available") __builtin_trap();
            }
            break;
        }
        case 7: {
            int Count = -7;
            // -7 is wrong after success and required after failure: an accepted count must be 0 or
            // more.
            if (RelayText::ReadDolbyCrcCount(pText, &Count) ? Count < 0 : Count != -7) __builtin_trap();
            break;
        }
        case 8: {
            int Channel = -7;
            if (RelayText::ReadApiSoloChannel(pText, &Channel) ? Channel < 0 : Channel != -7)
                __builtin_trap();
            break;
        }
        default: {
            std::string Name = "untouched";
            // An accepted name is not checked; a refused text must leave the old one.
            if (!RelayText::ReadApiSoloCluster(pText, &Name) && Name != "untouched") __builtin_trap();
            break;
        }
    }
    return 0;
}
