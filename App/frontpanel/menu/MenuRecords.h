#pragma once
// Records the menu program passes from its listeners to its pages and relay.
// Texts are NUL-terminated unless said otherwise.

#include <cstdint>
#include <string>
#include <vector>

#include "FpSharedRecords.h"

// Unit information of the web server's "SysInfo".
struct SysInfo_s {
    char Model[32];
    char Serial[7];
    char Mac[18];
    char Version[9];
    char FpgaVersion[9];
    char IpAddress[16];
    char Netmask[16];
    char Dns[16];
    char Gateway[16];
    bool IsDhcp;
};

struct SystemUpdatePackage_t {
    char Description[64];
    char FileName[64];
    char Version[12];
};

// A software-update offer.
struct SystemUpdate_t {
    char VersionText[12];
    float Version;
    uint8_t Passcode;
    char Message[64];
    SystemUpdatePackage_t Packages[5];
    uint8_t PackageCount;
};

struct LoudnessCluster_t {
    int32_t ClusterId;
};

struct FpLoudness_t {
    int32_t ClusterId;
};

// The decoder status shown on the Dolby page.
struct DecoderStatus_t {
    char DecoderState[16];
    char BitstreamType[16];
    uint8_t NumEPrograms;
    bool AssocAudioPresent;
};

struct AudioOptions_t {
    char MonoType[24];
    char SpeakerAssignment[24];
    int32_t MeterNumber;
    int32_t Boost;
    int32_t Dim;
    bool Cut;
    bool PhaseReverse;
};

// One node of the preset tree: root, group, programme or preset.
struct NamedList_t {
    char Name[24];
    int64_t Id;
    std::vector<NamedList_t> Children;
};
using NamedList_s = NamedList_t;
