// Any text as one of the menu program's inputs (the first byte picks which:
// unit information, cluster array, software update, service stop, recall,
// tone, loudness cluster, cluster id, command and configuration, decoder
// status, meter-board mutes and solo actions, available presets).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "MenuMessages.h"
#include "MenuText.h"
#include "PresetCollection.h"

namespace {
void CheckTerminated(const char* pField, size_t Size) {
    // strnlen gives Size when no zero byte is found, so a 4-byte field holding "abc" passes and
    // one filled with "abcd" traps.
    if (strnlen(pField, Size) >= Size) __builtin_trap();
}

// The root is depth 0 and depth 3 the lowest level allowed: a node there must be childless with an
// Id of 0 or more. Ids higher up are not checked. The trap on children at depth 3 also ends the
// recursion.
void CheckTree(const NamedList_t& Node, int Depth) {
    CheckTerminated(Node.Name, sizeof Node.Name);
    if (Depth == 3 && (!Node.Children.empty() || Node.Id < 0)) __builtin_trap();
    for (const NamedList_t& Child : Node.Children) CheckTree(Child, Depth + 1);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    if (Size == 0) return 0;
    // The copy adds the terminator that raw input lacks. Readers given pText see nothing after the
    // first zero byte.
    const std::string Text(reinterpret_cast<const char*>(pData + 1), Size - 1);
    const char* pText = Text.c_str();
    // Cases 0 to 11 take one remainder each and the default takes 12 and 13: a first byte of 27
    // gives 27 % 14 = 13 and so the presets.
    switch (pData[0] % 14) {
        case 0: {
            SysInfo_s Info;
            // The reader's result is not looked at, so the checks also run after a refused text;
            // the zeroes keep a field it never wrote terminated.
            memset(&Info, 0, sizeof Info);
            MenuText::ReadSysInfo(pText, &Info);
            CheckTerminated(Info.Model, sizeof Info.Model);
            CheckTerminated(Info.Serial, sizeof Info.Serial);
            CheckTerminated(Info.Mac, sizeof Info.Mac);
            CheckTerminated(Info.Version, sizeof Info.Version);
            CheckTerminated(Info.FpgaVersion, sizeof Info.FpgaVersion);
            CheckTerminated(Info.IpAddress, sizeof Info.IpAddress);
            CheckTerminated(Info.Netmask, sizeof Info.Netmask);
            CheckTerminated(Info.Dns, sizeof Info.Dns);
            CheckTerminated(Info.Gateway, sizeof Info.Gateway);
            break;
        }
        case 1:
            MenuText::ReadHwMgrConfig(pText);
            break;
        case 2: {
            char Message[64] = {};
            SystemUpdate_t Offer;
            memset(&Offer, 0, sizeof Offer);
            if (MenuText::ReadSystemUpdate(pText, Message, sizeof Message, &Offer) ==
                MenuText::Update::Offer) {
                if (Offer.PackageCount > 5) __builtin_trap();
                // Walks the whole array, not just the first PackageCount entries; unused ones pass
                // because Offer was zeroed.
                for (const SystemUpdatePackage_t& P : Offer.Packages) {
                    CheckTerminated(P.FileName, sizeof P.FileName);
                    CheckTerminated(P.Description, sizeof P.Description);
                    CheckTerminated(P.Version, sizeof P.Version);
                }
                CheckTerminated(Offer.Message, sizeof Offer.Message);
                CheckTerminated(Offer.VersionText, sizeof Offer.VersionText);
            }
            // Must hold for every outcome, not just an offer.
            CheckTerminated(Message, sizeof Message);
            break;
        }
        case 3:
            MenuText::ReadServiceStop(pText);
            break;
        case 4: {
            PresetRecall_s Recall;
            memset(&Recall, 0, sizeof Recall);
            MenuText::ReadSoloAudio(pText);
            MenuText::ReadWebRecall(pText, &Recall);
            char Name[23];
            MenuText::NameText(Recall.Preset, Name);
            // The recorded name goes out again in "PresetRecall".
            if (MenuMessages::PresetRecall(Recall).empty()) __builtin_trap();
            break;
        }
        case 5: {
            ToneControl_s Tone;
            memset(&Tone, 0, sizeof Tone);
            int Display = 0;
            if (MenuText::ReadToneInfo(pText, &Tone, &Display)) {
                CheckTerminated(Tone.SpeakerMute, sizeof Tone.SpeakerMute);
                if (MenuMessages::Speakers(Tone).empty()) __builtin_trap();
            }
            break;
        }
        case 6: {
            int32_t Id = 0;
            MenuText::ReadLoudnessCluster(pText, &Id);
            MenuText::ReadLoudnessClusterId(pText, &Id);
            break;
        }
        case 7: {
            // Starts outside 0 to 4, so an accepted text that left Code unset would trap as well.
            int Code = -1;
            if (MenuText::ReadLoudnessCommand(pText, &Code) && (Code < 0 || Code > 4)) __builtin_trap();
            break;
        }
        case 8: {
            LoudnessConfig_t Config;
            memset(&Config, 0, sizeof Config);
            MenuText::ReadLoudnessConfig(pText, &Config);
            // Runs on the zeroed record too when the text is refused: a message must come out
            // either way.
            if (MenuMessages::LoudnessConfiguration(Config).empty()) __builtin_trap();
            break;
        }
        case 9: {
            // Not zeroed here, so the terminators must come from the type itself or from the
            // reader, on a refused text as well.
            DecoderStatus_t Status;
            MenuText::ReadDecoderStatus(pText, &Status);
            CheckTerminated(Status.DecoderState, sizeof Status.DecoderState);
            CheckTerminated(Status.BitstreamType, sizeof Status.BitstreamType);
            break;
        }
        case 10: {
            uint8_t Mutes[16] = {};
            int Start = 0, End = 0;
            MenuText::ReadPeerMute(pText, Mutes, &Start, &End);
            if (MenuMessages::MuteStatus(Mutes).empty()) __builtin_trap();
            break;
        }
        case 11: {
            int Id = 0, Route = 0, Meter = 0;
            bool Solo = false;
            // Id is judged only after an accepted text. Both readers share it and it starts at 0,
            // so only a reader that stores a negative number can cause a trap.
            if (MenuText::ReadChannelSolo(pText, &Id, &Solo, &Route, &Meter) && Id < 0) __builtin_trap();
            if (MenuText::ReadClusterSolo(pText, &Id, &Solo) && Id < 0) __builtin_trap();
            break;
        }
        default: {
            cPresetCollection Presets;
            // No result is looked at, so the tree must be well formed even when the text does not
            // parse.
            Presets.ParseNew(pText);
            CheckTree(Presets.Tree(), 0);
            break;
        }
    }
    return 0;
}
