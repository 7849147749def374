/*
 * Applies a whole preset: it reads one JSON document into a PresetSettings_s and sets the clock,
 * routes, trims, delays, clusters, mutes, speakers, reference levels and Dolby decoder from it.
 * ParsePresetInit must run first, since ParsePreset refuses work without its singletons. A faulty
 * route or clock type is reported and replaced by mute or the internal clock, and the rest still
 * counts. Channel checks depend on static state, namely the card type from the versions code and
 * the MADI type from the preset itself, so the MADI type is read before the meters.
 */
#include "PresetParser.h"

#include <Platform/OutsideText.h>
#include <Platform/UnitAssert.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "AudioClock.h"
#include "Devices.h"
#include "DolbyDetect.h"
#include "FpgaDolbyDetect.h"
#include "JsonParseUtils.h"
#include "Loudness.h"
#include "MeterStates.h"
#include "MixChanSet.h"
#include "ParseRef.h"
#include "ParseSpeaker.h"
#include "VersionsOther.h"

static MadiType_e MadiType = MADI_INPUT_NONE;
// Stays 0 until a known card type arrives, and at 0 every AoIP channel is refused, because valid
// channels start at 1.
static uint16_t AoipChannelLimit = 0;
static AoipCardType_e AoipType = ACT_NOT_PRESENT;
static SystemClockType_e SystemClockType = SCT_INTERNAL;
static uint8_t SystemClockPair = 1;
static bool AesIsSystemClock = false;

static cDevices* pDevices = nullptr;
static cMeterStates* pMeterStates = nullptr;
static cLoudness* pLoudness = nullptr;
static cMixChanSet* pMixChanSet = nullptr;

// The card type arrives with the versions at the device set's start-up.
[[maybe_unused]] static const bool CardTypeListens =
    (VersionsSetCardTypeListener(ParsePresetSetAoipType), true);

// Fetches the singletons ParsePreset works on; until this has run, a preset is reported and
// dropped.
void ParsePresetInit() {
    pDevices = cDevices::GetInstance();
    pMeterStates = cMeterStates::GetInstance();
    pLoudness = cLoudness::GetInstance();
    pMixChanSet = cMixChanSet::GetInstance();
    UNIT_ASSERT(nullptr != pMeterStates);
}

// Sets which AoIP channels later presets may use: 1 to 64 with ACT_DANTE, 1 to 256 with
// ACT_RAVENNA. Routes already applied are not checked again.
void ParsePresetSetAoipType(AoipCardType_e Type) {
    AoipType = Type;
    switch (Type) {
        case ACT_DANTE:
            AoipChannelLimit = 64;
            break;
        case ACT_RAVENNA:
            AoipChannelLimit = 256;
            break;
        case ACT_NOT_PRESENT:
            AoipChannelLimit = 0;
            break;
        default:
            printf("PRESET ERR: Unrecognized AOIP type: %d\n", static_cast<int>(Type));
            AoipChannelLimit = 0;
            break;
    }
}

// Looks for a table word anywhere in the text, with case mattering, and the first row that fits
// wins, so row order decides when a text contains two words: one with both "Analog" and "Madi"
// gives SIT_ANALOG. Null and unknown texts fall back to mute.
SysInputTypes_e ParseSystemInputTypeFromString(const char* pText) {
    static const struct {
        const char* pWord;
        SysInputTypes_e Type;
    } Words[] = {{"None", SIT_MUTE},     {"Internal", SIT_MUTE}, {"Analog", SIT_ANALOG},
                 {"Aes", SIT_AES},       {"Madi", SIT_MADI},     {"Aoip", SIT_AOIP},
                 {"Cat1100", SIT_DOLBY}, {"Sfp-1", SIT_SDI_A},   {"Sfp-2", SIT_SDI_B}};
    if (pText == nullptr) {
        printf("PRESET ERR: Input type was NULL.  Using MUTE instead.\n");
        return SIT_MUTE;
    }
    for (const auto& W : Words)
        if (strstr(pText, W.pWord) != nullptr) return W.Type;
    printf("PRESET ERR: Unrecognized input type: %s.  Mute will be used.\n",
           OutsideText::Quote(pText).c_str());
    return SIT_MUTE;
}

// Names must match whole, because "Left" is also the start of "LeftSurround". "RightSurround"
// gives OPA_RIGHT and speaker 6. "None" is a known name and gives OPA_BOTH with speaker 0, unlike
// a null or unknown text, which gives OPA_NONE. pSpeakerType may be null.
OutputAssignments_e ParseOutputAssignmentString(const char* pText, uint32_t* pSpeakerType) {
    static const struct {
        const char* pName;
        OutputAssignments_e Output;
        uint32_t Speaker;
    } Names[] = {{"Left", OPA_LEFT, 1},
                 {"Right", OPA_RIGHT, 2},
                 {"Center", OPA_BOTH, 3},
                 {"LowFrequencyEffects", OPA_BOTH, 4},
                 {"LeftSurround", OPA_LEFT, 5},
                 {"RightSurround", OPA_RIGHT, 6},
                 {"BackSurroundLeft", OPA_LEFT, 7},
                 {"BackSurroundRight", OPA_RIGHT, 8},
                 {"MonoSurround", OPA_BOTH, 9},
                 {"None", OPA_BOTH, 0}};
    if (pSpeakerType) *pSpeakerType = 0;
    if (pText == nullptr) return OPA_NONE;
    for (const auto& N : Names) {
        if (strcmp(pText, N.pName) == 0) {
            if (pSpeakerType) *pSpeakerType = N.Speaker;
            return N.Output;
        }
    }
    printf("PRESET ERR: Output assignment string is unrecognized: %s\n", OutsideText::Quote(pText).c_str());
    return OPA_NONE;
}

// Highest valid 1-based channel of an input type; -1 when the type has none.
static long long ChannelLimit(SysInputTypes_e Type) {
    switch (Type) {
        case SIT_MADI:
            if (MadiType == MADI_INPUT_COAX || MadiType == MADI_INPUT_OPTICAL) return 64;
            printf(
                "PRESET ERR: Madi input type is NONE or not recognized, but MADI channels are assigned.\n");
            // A limit of 0 lies below the lowest channel, 1, so every MADI channel fails the
            // check.
            return 0;
        case SIT_SDI_A:
        case SIT_SDI_B:
            return 16;
        case SIT_AOIP:
            return AoipChannelLimit;
        case SIT_DOLBY:
            return 10;
        case SIT_AES:
        case SIT_ANALOG:
            return 8;
        case SIT_MUTE:
        case SIT_NUM_TYPES:
            return 255;
        default:
            printf("PRESET ERR: Unknown type in preset parser: %d\n", static_cast<int>(Type));
            return 255;
    }
}

bool ChannelNumberIsValid(SysInputTypes_e Type, long long Channel) {
    // Mute, and values from SIT_NUM_TYPES up, may use channel 0; real inputs count from 1. For
    // AES, 1 to 8 pass while 0 and 9 fail.
    long long Low = (Type == SIT_MUTE || Type == SIT_NUM_TYPES || Type > SIT_NUM_TYPES) ? 0 : 1;
    long long Limit = ChannelLimit(Type);
    if (Channel >= Low && Channel <= Limit) return true;
    printf("PRESET ERR: Channel Out of Range:\n");
    printf("PRESET ERR:  - Input type:     %2d\n", static_cast<int>(Type));
    printf("PRESET ERR:  - Limit:          %2lld\n", Limit);
    printf("PRESET ERR:  - Channel Number: %2lld\n", Channel);
    return false;
}

static void ReadMadiType(json_t* pRoot, PresetSettings_s* pS) {
    const char* pText = JsonGetString("MadiExpectedType", pRoot);
    pS->MadiType = MADI_INPUT_NONE;
    if (pText == nullptr || strcmp(pText, "None") == 0) return;
    if (strcmp(pText, "Optical") == 0)
        pS->MadiType = MADI_INPUT_OPTICAL;
    else if (strcmp(pText, "Coax") == 0)
        pS->MadiType = MADI_INPUT_COAX;
    else
        printf("PRESET ERR: Unrecognized MADI input type: %s\n", OutsideText::Quote(pText).c_str());
}

static void ReadSystemClock(json_t* pRoot, PresetSettings_s* pS) {
    // The internal clock on channel 0 is the starting point, so an early return or an illegal type
    // leaves that choice in place.
    pS->ClockType = SCT_INTERNAL;
    pS->ClockChannel = 0;
    SystemClockPair = 1;
    AesIsSystemClock = false;
    json_t* pClock = JsonGetObject("SystemClockSource", pRoot);
    const char* pType = JsonGetString("Type", pClock);
    if (pType == nullptr) {
        printf("PRESET ERR: Preset did not contain a system clock source.  Internal will be used.\n");
        return;
    }
    SysInputTypes_e Type = ParseSystemInputTypeFromString(pType);
    switch (Type) {
        case SIT_MADI:
            pS->ClockType = SCT_MADI;
            break;
        case SIT_SDI_A:
            pS->ClockType = SCT_SDI_A;
            break;
        case SIT_SDI_B:
            pS->ClockType = SCT_SDI_B;
            break;
        case SIT_AOIP:
            pS->ClockType = SCT_AOIP;
            break;
        case SIT_MUTE:
            pS->ClockType = SCT_INTERNAL;
            break;
        case SIT_AES: {
            long long Pair = JsonGetInt("Pair", pClock);
            // The pair that holds the 1-based channel: 5 is in pair 3.
            if (Pair == 0) Pair = (JsonGetInt("Channel", pClock) + 1) / 2;
            AesIsSystemClock = true;
            pS->ClockType = SCT_AES;
            if (Pair >= 1 && Pair <= 4) {
                SystemClockPair = static_cast<uint8_t>(Pair);
                // ClockChannel is the 0-based first channel of the pair: pair 3 gives 4. A pair
                // outside 1 to 4 keeps channel 0, but the clock type stays AES.
                pS->ClockChannel = static_cast<uint8_t>((Pair - 1) * 2);
            } else {
                printf("PRESET ERR: AES system clock pair is not present or invalid. Using AES input 1.\n");
            }
            break;
        }
        default:
            printf("PRESET ERR: Illegal system clock type: %d. Internal will be used.\n",
                   static_cast<int>(Type));
            break;
    }
}

static void ReadMeter(json_t* pMember, PresetRoute_s* pR) {
    *pR = PresetRoute_s{false, SIT_MUTE, 0, OPA_NONE, 0, false, 0.0f, 0};
    // A meter absent from the set keeps these defaults, and ParsePreset routes it as mute with
    // OPA_NONE.
    if (pMember == nullptr) return;
    pR->Present = true;
    json_t* pSource = JsonGetObject("Source", pMember);
    SysInputTypes_e Type = SIT_MUTE;
    long long Channel = 0;
    bool Valid = false;
    if (pSource != nullptr) {
        Type = ParseSystemInputTypeFromString(JsonGetString("Type", pSource));
        Channel = JsonGetInt("Channel", pSource);
        Valid = ChannelNumberIsValid(Type, Channel);
    }
    if (!Valid) {
        printf("PRESET ERR: Unable to parse meter source.\n");
        Type = SIT_MUTE;
        // Channel 1 rather than 0 lets the reading go on: a bad source is muted, but the meter's
        // speaker, trim and delay still apply.
        Channel = 1;
    }
    pR->Type = Type;
    pR->Channel = static_cast<uint16_t>(Channel);
    pR->Output = ParseOutputAssignmentString(JsonGetString("Speaker", pMember), &pR->SpeakerType);
    // Channel 0 gets this far only with a mute source. The meter then has no output, and
    // ParsePreset leaves its trim and delay alone.
    if (Channel == 0) {
        pR->Output = OPA_NONE;
        return;
    }
    long long Trim = JsonGetInt("VolumeDb", pMember);
    long long Delay = JsonGetInt("DelayMs", pMember);
    bool OutOfRange = false;
    // Values beyond a limit are pulled back to it, so a delay of -5 is stored as 0. One report
    // covers both trim and delay.
    if (Trim > PRESET_TRIM_MAX_DB || Trim < PRESET_TRIM_MIN_DB) {
        OutOfRange = true;
        Trim = Trim > 0 ? static_cast<long long>(PRESET_TRIM_MAX_DB)
                        : static_cast<long long>(PRESET_TRIM_MIN_DB);
    }
    if (Delay > PRESET_DELAY_MAX_MS || Delay < 0) {
        OutOfRange = true;
        Delay = Delay > 0 ? PRESET_DELAY_MAX_MS : 0;
    }
    if (OutOfRange) printf("PRESET ERR: Some value was out of range in the preset meter sub message.\n");
    pR->SetsTrimAndDelay = true;
    pR->TrimDb = static_cast<float>(Trim);
    pR->DelayMs = static_cast<uint8_t>(Delay);
}

// Returns true on error, after reporting the problems it finds, and then leaves pFirst and pLast
// untouched. A first meter of 3 with 4 meters gives a last meter of 6.
bool ReadClusterMeters(json_t* pCluster, const char* pTag, int* pFirst, int* pLast, bool* pMuted) {
    const long long First = JsonGetInt("FirstMeter", pCluster);
    const long long Num = JsonGetInt("NumberOfMeters", pCluster);
    bool Error = false;
    *pMuted = true;
    if (First < 1) {
        printf("%sCluster object contained no first meter object.\n", pTag);
        Error = true;
    }
    if (Num < 1) {
        printf("%sCluster object contained no Number of meters object.\n", pTag);
        Error = true;
    }
    if (JsonGetBooleanAndError("MuteOnPresetRecall", pCluster, pMuted)) {
        printf("%sCluster object contained no mute object.\n", pTag);
        *pMuted = true;
        Error = true;
    }
    if (First > PRESET_NUM_METERS) {
        printf("%sCluster object contained invalid first meter: %lld\n", pTag, First);
        Error = true;
    }
    // The last meter exists only for a first meter and a count of 1 or more:
    // with either below 1 its sum overflows.
    if (First < 1 || Num < 1) return true;
    // The test comes before the sum because signed overflow is undefined; a huge count becomes
    // LLONG_MAX and fails the limit check below.
    const long long Last = (Num > LLONG_MAX - First) ? LLONG_MAX : First + Num - 1;
    if (Last > PRESET_NUM_METERS) {
        printf("%sCluster object contained invalid number of meters.  Last meter is %lld.\n", pTag, Last);
        Error = true;
    }
    if (Error) return true;
    *pFirst = static_cast<int>(First);
    *pLast = static_cast<int>(Last);
    return false;
}

// Begins with all 16 mute bits set and clears those of meters in clusters that ask for no mute, so
// a meter in no valid cluster is recalled muted. If the only cluster is meters 3 to 6 without
// mute, bits 2 to 5 clear and RecallMutes is 0xFFC3.
static void ReadClusters(json_t* pRoot, PresetSettings_s* pS) {
    pS->RecallMutes = 0xFFFF;
    for (auto& N : pS->ClusterNumbers) N = 0;
    json_t* pClusters = JsonGetArray("Clusters", pRoot);
    if (pClusters == nullptr) {
        printf("PRESET ERR: Preset contained no cluster data.  All channels muted.\n");
        return;
    }
    size_t Count = json_array_size(pClusters);
    if (Count == 0) {
        printf("PRESET ERR: Cluster array is empty.  All channels muted.\n");
        return;
    }
    for (size_t Index = 0; Index < Count; Index++) {
        long long k = static_cast<long long>(Index) + 1;
        if (k > PRESET_MAX_CLUSTERS) {
            printf("PRESET ERR: Preset contains %zu clusters; those after the %dth are ignored.\n", Count,
                   PRESET_MAX_CLUSTERS);
            break;
        }
        json_t* pCluster = json_array_get(pClusters, Index);
        int First = 0, Last = 0;
        bool Muted = true;
        // A rejected cluster is skipped but still uses up its number: if the first is bad, the
        // second remains number 2.
        if (ReadClusterMeters(pCluster, "PRESET ERR: ", &First, &Last, &Muted)) continue;
        for (int m = First; m <= Last; m++) {
            // Where clusters overlap, the later number wins, while a mute bit once cleared is not
            // set again.
            pS->ClusterNumbers[m - 1] = static_cast<uint8_t>(k);
            if (!Muted) pS->RecallMutes = static_cast<uint16_t>(pS->RecallMutes & ~(1u << (m - 1)));
        }
    }
}

// Gives -1 for an absent key, so that the caller can leave the setting alone, 1 for the text
// "Enabled", and 0 for anything else, even the JSON value true.
static int ReadEnable(json_t* pObject, const char* pKey) {
    json_t* pValue = json_object_get(pObject, pKey);
    if (pValue == nullptr) return -1;
    return json_is_string(pValue) && strcmp(json_string_value(pValue), "Enabled") == 0 ? 1 : 0;
}

// A bad pair keeps the source and uses index 0, while an invalid type leaves the source at mute.
// Pair 3 is stored as index 2; SDI allows pairs 1 to 8, AES 1 to 4.
static void ReadDolbySetup(json_t* pRoot, PresetSettings_s* pS) {
    pS->DolbyInput = SIT_MUTE;
    pS->DolbyPairIndex = 0;
    json_t* pSetup = JsonGetObject("DolbySetup", pRoot);
    const char* pType = JsonGetString("Type", pSetup);
    SysInputTypes_e Type = pType ? ParseSystemInputTypeFromString(pType) : SIT_MUTE;
    long long Limit = 0;
    switch (Type) {
        case SIT_SDI_A:
        case SIT_SDI_B:
            Limit = 8;
            break;
        case SIT_AES:
            Limit = 4;
            break;
        case SIT_MUTE:
            return;
        default:
            printf("JUTL_ERROR: Invalid Dolby decoder source type: %d\n", static_cast<int>(Type));
            return;
    }
    pS->DolbyInput = Type;
    long long Pair = JsonGetInt("Pair", pSetup);
    if (Pair > Limit)
        printf("JUTL_ERROR: Dolby input pair %lld is invalid. Limit is %lld.\n", Pair, Limit);
    else if (Pair < 1)
        printf("JUTL_ERROR: Dolby input pair %lld is invalid. Starts at 1.\n", Pair);
    else
        pS->DolbyPairIndex = static_cast<uint8_t>(Pair - 1);
}

static void ReadRoutes(json_t* pRoot, PresetSettings_s* pS) {
    ReadMadiType(pRoot, pS);
    MadiType = pS->MadiType;  // the channel limits below depend on it
    ReadSystemClock(pRoot, pS);
    SystemClockType = pS->ClockType;
    json_t* pMeterSet = JsonGetObject("MeterSet", pRoot);
    pS->HasMeterSet = pMeterSet != nullptr;
    pS->DolbyChannels = 0;
    if (!pS->HasMeterSet) printf("PRESET ERR: Preset contained no meter set.  All routes muted.\n");
    for (int n = 1; n <= PRESET_NUM_METERS; n++) {
        char Key[4];
        snprintf(Key, sizeof(Key), "%d", n);
        ReadMeter(pS->HasMeterSet ? JsonGetObject(Key, pMeterSet) : nullptr, &pS->Routes[n - 1]);
        // Bit n-1 marks a meter fed by the decoder: meter 3 adds 4.
        if (pS->Routes[n - 1].Present && pS->Routes[n - 1].Type == SIT_DOLBY)
            pS->DolbyChannels |= 1u << (n - 1);
    }
    ReadClusters(pRoot, pS);
    pS->pSpeakerOptions = JsonGetObject("SpeakerOptions", pRoot);
    pS->pHwConfiguration = JsonGetObject("HwConfiguration", pRoot);
}

// Read after the speaker and reference sections are applied, so that its
// diagnostics follow theirs.
static void ReadDecoder(json_t* pRoot, PresetSettings_s* pS) {
    json_t* pDetect = JsonGetObject("DolbyDetection", pRoot);
    pS->NonAudioDetect = ReadEnable(pDetect, "NonAudio");
    pS->PaDetect = ReadEnable(pDetect, "PaHeader");
    ReadDolbySetup(pRoot, pS);
}

void PresetReadSettings(json_t* pRoot, PresetSettings_s* pS) {
    ReadRoutes(pRoot, pS);
    ReadDecoder(pRoot, pS);
}

void ParsePreset(const char* pText) {
    if (pDevices == nullptr || pMeterStates == nullptr) {
        printf("PRESET ERR: Got a preset before FPGA or device class was set up.\n");
        return;
    }
    json_t* pRoot = pText ? JsonConvertStringToObject(pText) : nullptr;
    if (pRoot == nullptr || !json_is_object(pRoot)) {
        // Static, so the last reported text survives between calls and a bad preset sent over and
        // over is printed once per change.
        static OutsideText::cOncePerChange Report;
        const std::string Quoted = OutsideText::Quote(pText);
        if (Report.ShouldReport(Quoted))
            printf("PRESET ERR: Preset string could not be parsed.\n\n%s\n\n", Quoted.c_str());
        json_decref(pRoot);
        return;
    }
    // No setting has been changed up to here, so an unparsable preset leaves the current setup
    // alone. From here on the old meter and loudness state is cleared, and the loudness command
    // waits until the end of this function.
    pDevices->InDolbyZoomMode = false;
    pMeterStates->Reset();
    pLoudness->mOriginFromFp4Cmd = pLoudness->mOriginFromFp4Conf = pLoudness->mOriginFromFp4Prog = false;
    pLoudness->mLuCmd = LU_CMD_WAIT4CONF;
    pLoudness->ResetMeterConf();

    PresetSettings_s S;
    ReadRoutes(pRoot, &S);

    if (cFpgaMadi::GetInstance()->CoaxOrOpticalSet(S.MadiType))
        cAudioClock::GetInstance()->MatrixUpdateNeeded = true;
    cAudioClock::GetInstance()->SetAudioClock(S.ClockType, S.ClockChannel);

    pMeterStates->mlDolbyChannels = S.DolbyChannels;
    for (int d = 0; d < PRESET_NUM_METERS; d++) {
        const PresetRoute_s& R = S.Routes[d];
        if (R.Present) {
            // Loudness counts meters from 1, the mix channel set and the devices from 0.
            pLoudness->SetChannelNumbers(d + 1, R.Channel);
            pLoudness->SetSpeakerType(d + 1, static_cast<int>(R.SpeakerType));
            if (R.SetsTrimAndDelay) {
                pMixChanSet->SetChannelTrim(static_cast<uint8_t>(d), R.TrimDb);
                pMixChanSet->SetChannelDelay(static_cast<uint8_t>(d), R.DelayMs);
            }
        }
        // Routes take 0-based channels: 1 becomes 0, and 256, the highest limit, becomes 255 and
        // still fits a byte. Channel 0 is held at 0 instead of wrapping.
        uint8_t Channel = static_cast<uint8_t>(R.Channel > 0 ? R.Channel - 1 : 0);
        // Done for absent meters too, so that a route from the preceding preset does not live on.
        pDevices->SetDesiredRoute(static_cast<uint8_t>(d), R.Type, Channel, R.Output);
    }
    for (int m = 0; m < PRESET_NUM_METERS; m++)
        if (S.ClusterNumbers[m] != 0) pLoudness->SetClusterNumbers(m + 1, S.ClusterNumbers[m]);
    cDolbyDetect::GetInstance()->SetClusterNumbers(S.ClusterNumbers);
    pMixChanSet->SetUserMutes(S.RecallMutes);

    if (S.pSpeakerOptions) ParseSpeakerObject(S.pSpeakerOptions);
    if (S.pHwConfiguration) ParseRefObject(S.pHwConfiguration);

    ReadDecoder(pRoot, &S);
    // A value of -1 means the preset did not mention the detector, and its enable state is kept.
    if (S.NonAudioDetect >= 0)
        cFpgaDolbyDetect::GetInstance()->SetNonAudioDetectEnable(S.NonAudioDetect == 1);
    if (S.PaDetect >= 0) cFpgaDolbyDetect::GetInstance()->SetPaDetectEnable(S.PaDetect == 1);
    pDevices->SetDolbyInput(GetDitFromSit(S.DolbyInput), S.DolbyPairIndex);

    json_decref(pRoot);
    pLoudness->mOriginFromFp4Cmd = pLoudness->mOriginFromFp4Conf = pLoudness->mOriginFromFp4Prog = false;
    pLoudness->AutoSelectValidPrograms();
    // Comes last, so the command leaves its waiting state only once routes, clusters and programs
    // are set.
    pLoudness->mLuCmd = LU_CMD_PROCESS_PROGRAM;
}
