/*
 * Builds the decoder's JSON messages and sends them on one publisher socket. The control layer
 * reaches these functions through a status sink installed at start-up. Most messages are built in
 * one step and kept as text, then sent from that text, so they can be repeated at any time and
 * survive until the socket is bound. Binding arms a single resend of the kept texts, and the
 * version has its own limited series of sends. All of this state is file-wide and has no locking,
 * so the calls belong on one thread.
 */
#include "PublishDecodingStatus.h"

#include <Platform/UnitAssert.h>
#include <jansson.h>

#include <cstdio>
#include <cstring>

#include "Emblems/EmblemList.h"
#include "Meta.h"
#include "NetworkUtils.h"
#include "Protocol.h"
#include "State.h"
#include "StatusSink.h"
#include "ZmqGuard.h"
#include "ZmqUtils.h"

#define DOLBY_ERR "DOLBY_ERR : "

namespace {
// Null before the bind and again after PublishStatusDestroy; Send checks for this.
zsock_t* pStatusPub = nullptr;
// The last successfully built messages. An empty text means there is nothing to send yet, and a
// failed build leaves the previous one in place.
std::string StateText;
std::string StatusText;
std::string ClusterText;
std::string MetadataText;
std::string VersionText;
// Says whether LastState holds a real report; without it a first report of 0 would look unchanged
// and be dropped. HaveStatus does the same for LastStatus.
bool HaveState = false;
uint32_t LastState = 0;
bool HaveStatus = false;
DecodingStatus_s LastStatus = {0, 0, 0, false};
uint32_t VersionSends = 0;
bool ResendAfterBind = false;
// -1 matches neither 0 nor 1, so the first version message always prints the module details.
int LastPrintedInstalled = -1;

// A run of neighbouring meters shown under one name. Meters count from 1, so {7, 2} covers meters
// 7 and 8.
struct Cluster_s {
    uint8_t FirstMeter;
    uint8_t NumMeters;
    bool MuteOnPresetRecall;
    const char* pName;
};

// One layout: a speaker for each of ten meters, and the clusters that group them. Only the first
// NumClusters entries are filled, and that count is kept by hand. In the tables below the clusters
// run from meter 1 to 10 without a gap; Assign is indexed from 0, so meter 9 is Assign[8].
struct Mode_s {
    uint8_t Assign[10];
    uint8_t NumClusters;
    Cluster_s Clusters[10];
};

// Indexed by the enum that follows, so the two must stay in the same order.
const char* const kAssignTexts[] = {
    "Left",         "Right",         "Center",           "LowFrequencyEffects",
    "LeftSurround", "RightSurround", "BackSurroundLeft", "BackSurroundRight",
    "MonoSurround", "None"};
enum { L = 0, R = 1, C = 2, LFE = 3, LS = 4, RS = 5, BL = 6, BR = 7, MS = 8, N = 9 };

// The downmix pair on meters 9 and 10, which is not muted on a preset recall.
#define DMX \
    { 9, 2, false, "Downmix" }
// Fills K unused meters from meter F on: NA(3, 6) covers meters 3 to 8.
#define NA(F, K) \
    { F, K, true, "No Audio" }

// Indexed by the low three bits of Acmod in SetClusterD.
const Mode_s kDModes[8] = {
    {{C, C, N, N, N, N, N, N, C, C}, 4, {{1, 1, true, "Mono 1"}, {2, 1, true, "Mono 2"}, NA(3, 6), DMX}},
    {{N, N, C, N, N, N, N, N, N, N}, 3, {NA(1, 2), {3, 1, false, "Mono"}, NA(4, 7)}},
    {{L, R, N, N, N, N, N, N, L, R}, 3, {{1, 2, true, "Stereo"}, NA(3, 6), DMX}},
    {{L, R, C, LFE, N, N, N, N, L, R}, 3, {{1, 4, true, "3/0"}, NA(5, 4), DMX}},
    {{L, R, N, LFE, L, R, N, N, L, R}, 3, {{1, 6, true, "2/1"}, NA(7, 2), DMX}},
    {{L, R, N, LFE, L, R, N, N, L, R}, 3, {{1, 6, true, "3/1"}, NA(7, 2), DMX}},
    {{L, R, N, LFE, L, R, N, N, L, R}, 3, {{1, 6, true, "2/2"}, NA(7, 2), DMX}},
    {{L, R, C, LFE, LS, RS, N, N, L, R}, 3, {{1, 6, true, "5.1"}, NA(7, 2), DMX}},
};

// Indexed by the programme configuration, 0 to 23. Not const, because SetClusterE rewrites the
// last two Assign entries of the chosen row before each use. It also searches the names for "P1"
// to "P8" and "Mono", so changing a name can change the downmix assignment.
Mode_s DolbyEModes[24] = {
    {{L, R, C, LFE, LS, RS, L, R, L, R}, 3, {{1, 6, true, "P1 5.1"}, {7, 2, true, "P2 Stereo"}, DMX}},
    {{L, R, C, LFE, LS, RS, C, C, L, R},
     4,
     {{1, 6, true, "P1 5.1"}, {7, 1, true, "P2 Mono"}, {8, 1, true, "P3 Mono"}, DMX}},
    {{L, R, C, MS, C, MS, L, R, L, R}, 3, {{1, 4, true, "P1 Quad"}, {5, 4, true, "P2 Quad"}, DMX}},
    {{L, R, C, MS, L, R, L, R, L, R},
     4,
     {{1, 4, true, "P1 Quad"}, {5, 2, true, "P3 Stereo"}, {7, 2, true, "P2 Stereo"}, DMX}},
    {{L, R, C, MS, C, C, L, R, L, R},
     5,
     {{1, 4, true, "P1 Quad"},
      {5, 1, true, "P3 Mono"},
      {6, 1, true, "P4 Mono"},
      {7, 2, true, "P2 Stereo"},
      DMX}},
    {{L, R, C, MS, C, C, C, C, L, R},
     6,
     {{1, 4, true, "P1 Quad"},
      {5, 1, true, "P4 Mono"},
      {6, 1, true, "P5 Mono"},
      {7, 1, true, "P2 Mono"},
      {8, 1, true, "P3 Mono"},
      DMX}},
    {{L, R, L, R, L, R, L, R, L, R},
     5,
     {{1, 2, true, "P1 Stereo"},
      {3, 2, true, "P3 Stereo"},
      {5, 2, true, "P4 Stereo"},
      {7, 2, true, "P2 Stereo"},
      DMX}},
    {{L, R, L, R, C, C, L, R, L, R},
     6,
     {{1, 2, true, "P1 Stereo"},
      {3, 2, true, "P3 Stereo"},
      {5, 1, true, "P4 Mono"},
      {6, 1, true, "P5 Mono"},
      {7, 2, true, "P2 Stereo"},
      DMX}},
    {{L, R, C, C, C, C, L, R, L, R},
     7,
     {{1, 2, true, "P1 Stereo"},
      {3, 1, true, "P3 Mono"},
      {4, 1, true, "P4 Mono"},
      {5, 1, true, "P5 Mono"},
      {6, 1, true, "P6 Mono"},
      {7, 2, true, "P2 Stereo"},
      DMX}},
    {{L, R, C, C, C, C, C, C, L, R},
     8,
     {{1, 2, true, "P1 Stereo"},
      {3, 1, true, "P4 Mono"},
      {4, 1, true, "P5 Mono"},
      {5, 1, true, "P6 Mono"},
      {6, 1, true, "P7 Mono"},
      {7, 1, true, "P2 Mono"},
      {8, 1, true, "P3 Mono"},
      DMX}},
    {{C, C, C, C, C, C, C, C, C, C},
     10,
     {{1, 1, true, "P1 Mono"},
      {2, 1, true, "P2 Mono"},
      {3, 1, true, "P3 Mono"},
      {4, 1, true, "P4 Mono"},
      {5, 1, true, "P5 Mono"},
      {6, 1, true, "P6 Mono"},
      {7, 1, true, "P7 Mono"},
      {8, 1, true, "P8 Mono"},
      {9, 1, false, "Downmix"},
      NA(10, 1)}},
    {{L, R, C, LFE, LS, RS, N, N, L, R}, 3, {{1, 6, true, "P1 5.1"}, NA(7, 2), DMX}},
    {{L, R, C, MS, N, N, L, R, L, R}, 4, {{1, 4, true, "P1 Quad"}, NA(5, 2), {7, 2, true, "P2 Stereo"}, DMX}},
    {{L, R, C, MS, N, N, C, C, L, R},
     5,
     {{1, 4, true, "P1 Quad"}, NA(5, 2), {7, 1, true, "P2 Mono"}, {8, 1, true, "P3 Mono"}, DMX}},
    {{L, R, L, R, N, N, L, R, L, R},
     5,
     {{1, 2, true, "P1 Stereo"}, {3, 2, true, "P3 Stereo"}, NA(5, 2), {7, 2, true, "P2 Stereo"}, DMX}},
    {{L, R, C, C, N, N, C, C, L, R},
     6,
     {{1, 2, true, "P1 Stereo"},
      {3, 1, true, "P3 Mono"},
      {4, 1, true, "P4 Mono"},
      NA(5, 2),
      {7, 2, true, "P2 Stereo"},
      DMX}},
    {{L, R, C, MS, N, N, C, C, L, R},
     7,
     {{1, 2, true, "P1 Stereo"},
      {3, 1, true, "P4 Mono"},
      {4, 1, true, "P5 Mono"},
      NA(5, 2),
      {7, 1, true, "P2 Mono"},
      {8, 1, true, "P3 Mono"},
      DMX}},
    {{C, C, C, C, C, C, N, N, L, R},
     8,
     {{1, 1, true, "P1 Mono"},
      {2, 1, true, "P2 Mono"},
      {3, 1, true, "P3 Mono"},
      {4, 1, true, "P4 Mono"},
      {5, 1, true, "P5 Mono"},
      {6, 1, true, "P6 Mono"},
      NA(7, 2),
      DMX}},
    {{L, R, C, MS, N, N, N, N, L, R}, 3, {{1, 4, true, "P1 Quad"}, NA(5, 4), DMX}},
    {{L, R, N, N, N, N, L, R, L, R},
     4,
     {{1, 2, true, "P1 Stereo"}, NA(3, 4), {7, 2, true, "P2 Stereo"}, DMX}},
    {{L, R, N, N, N, N, C, C, L, R},
     5,
     {{1, 2, true, "P1 Stereo"}, NA(3, 4), {7, 1, true, "P2 Mono"}, {8, 1, true, "P3 Mono"}, DMX}},
    {{C, C, C, C, N, N, N, N, L, R},
     6,
     {{1, 1, true, "P1 Mono"},
      {2, 1, true, "P2 Mono"},
      {3, 1, true, "P3 Mono"},
      {4, 1, true, "P4 Mono"},
      NA(5, 4),
      DMX}},
    {{L, R, C, LFE, LS, RS, BL, BR, L, R}, 2, {{1, 8, true, "P1 7.1 Sur"}, DMX}},
    {{L, R, C, LFE, LS, RS, C, C, L, R}, 2, {{1, 8, true, "P1 7.1 Scrn"}, DMX}},
};

const Mode_s kPcmMode = {{L, R, N, N, N, N, N, N, L, R}, 3, {{1, 2, true, "PCM"}, NA(3, 6), DMX}};

// Returns true on failure, like Dump. An unbound socket is not a failure, so callers print no
// error for it.
bool Send(const char* pTopic, const std::string& Text) {
    // Not bound yet (eth0 has no address): nobody can hear it, the text is kept.
    if (pStatusPub == nullptr) return false;
    // Two frames, topic first, because ZeroMQ subscriptions match on the start of the first frame.
    zmsg_t* pMsg = zmsg_new();
    zmsg_addmem(pMsg, pTopic, std::strlen(pTopic));
    zmsg_addmem(pMsg, Text.data(), Text.size());
    return zmsg_send(&pMsg, pStatusPub) != 0;
}

// Dumps and releases the object; false on success.
bool Dump(json_t* pRoot, size_t Flags, std::string* pText) {
    // json_pack returns null when it fails, so callers can pass its result straight in and check
    // for errors only once.
    if (pRoot == nullptr) return true;
    char* pDump = json_dumps(pRoot, JSON_COMPACT | Flags);
    // The reference is released whether or not the dump worked; callers must not touch the object
    // afterwards.
    json_decref(pRoot);
    if (pDump == nullptr) return true;
    pText->assign(pDump);
    free(pDump);
    return false;
}

// Builds the message for one layout, keeps it in ClusterText and sends it, even when the layout is
// the same as before.
void BuildAndSendCluster(const Mode_s& Mode) {
    json_t* pRoot = json_object();
    json_t* pClusters = json_array();
    json_t* pSpeakers = json_array();
    bool Failed = pRoot == nullptr || pClusters == nullptr || pSpeakers == nullptr;
    // Failed stops both loops at the first error, and the || chain skips the remaining steps of
    // that cluster.
    for (uint8_t I = 0; !Failed && I < Mode.NumClusters; ++I) {
        const Cluster_s& Cl = Mode.Clusters[I];
        json_t* pCluster = json_object();
        Failed =
            pCluster == nullptr || json_object_set_new(pCluster, "Name", json_string(Cl.pName)) != 0 ||
            json_object_set_new(pCluster, "MuteOnPresetRecall", json_boolean(Cl.MuteOnPresetRecall)) != 0 ||
            json_object_set_new(pCluster, "FirstMeter", json_integer(Cl.FirstMeter)) != 0 ||
            json_object_set_new(pCluster, "NumberOfMeters", json_integer(Cl.NumMeters)) != 0 ||
            json_object_set_new(pCluster, "Type", json_string("Custom")) != 0 ||
            json_array_append_new(pClusters, pCluster) != 0;
    }
    // The message lists 16 speakers but a layout has ten, so entries 10 to 15 are sent as "None".
    for (int I = 0; !Failed && I < 16; ++I)
        Failed =
            json_array_append_new(
                pSpeakers, json_string(kAssignTexts[I < 10 ? Mode.Assign[I] : static_cast<uint8_t>(N)])) != 0;
    if (!Failed)
        Failed = json_object_set_new(pRoot, "Clusters", pClusters) != 0 ||
                 json_object_set_new(pRoot, "Speaker", pSpeakers) != 0;
    else {
        // The arrays have not been attached to the root at this point, so releasing the root alone
        // would not free them.
        json_decref(pClusters);
        json_decref(pSpeakers);
    }
    std::string Text;
    if (Failed || Dump(pRoot, 0, &Text)) {
        // Dump has already released the root if it was the one that failed; a second release here
        // is only for failures before it.
        if (Failed) json_decref(pRoot);
        std::printf(DOLBY_ERR "Dolby cluster message construction FAILED.\n");
        return;
    }
    ClusterText = Text;
    PublishCluster();
}
}  // namespace

// These return the live texts, not copies: the content changes with the next build and is cleared
// by PublishStatusDestroy.
const std::string& GetStateText() { return StateText; }
const std::string& GetStatusText() { return StatusText; }
const std::string& GetClusterText() { return ClusterText; }
const std::string& GetMetadataText() { return MetadataText; }
const std::string& GetVersionText() { return VersionText; }

void PublishStatusCreate(const char* pEth0Address) {
    char Endpoint[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pEth0Address, kDecoderStatusPort);
    PublishStatusCreateAt(Endpoint);
}

void PublishStatusCreateAt(const char* pEndpoint) {
    pStatusPub = ZmqCreatePublisher();
    UNIT_ASSERT(pStatusPub != nullptr);
    // Done before the bind, so before any subscriber can connect to the endpoint.
    ZmqGuardInstall(pStatusPub);
    // The endpoint goes in as an argument because zsock_bind takes a format string. It returns the
    // port number for TCP, 0 for other transports and -1 on failure, hence the test for >= 0.
    int Rc = zsock_bind(pStatusPub, "%s", pEndpoint);
    UNIT_ASSERT(Rc >= 0);
    // Attempts are counted even while there is no socket, so each bind starts the series again and
    // subscribers can get the full number.
    VersionSends = 0;
    ResendAfterBind = true;
}

// Does nothing until a bind has armed it. The version is left out because PublishVersionMessage
// repeats it anyway.
void PublishResendAfterBind() {
    if (!ResendAfterBind) return;
    ResendAfterBind = false;
    PublishDecoderState();
    PublishMetadata();
    PublishDecoderStatus();
    PublishCluster();
}

void PublishStatusDestroy() {
    MetadataText.clear();
    ClusterText.clear();
    StateText.clear();
    // Also sets the pointer to null, so a later Send does nothing instead of using a dead socket.
    zsock_destroy(&pStatusPub);
    VersionText.clear();
    StatusText.clear();
    // Makes the next report count as new even if its values are the same; otherwise the cleared
    // texts would stay empty.
    HaveState = HaveStatus = false;
}

// Rebuilds the text only when the state changes and does not send it; that takes a call to
// PublishDecoderState.
void UpdateDecoderState(uint32_t ReportedState) {
    if (HaveState && ReportedState == LastState) return;
    const char* pText = "Unknown";
    // DRS_UNKNOWN is the highest value that has a text; anything above is reported and sent as
    // "Unknown".
    if (ReportedState > DRS_UNKNOWN)
        std::printf(DOLBY_ERR "Unknown decoder state: %d\n", static_cast<int>(ReportedState));
    else
        pText = GetStringFromDrs(ReportedState);
    std::string Text;
    if (Dump(json_pack("{s:s}", "DecoderState", pText), 0, &Text)) {
        std::printf(DOLBY_ERR "Dolby state message construction FAILED.\n");
        return;
    }
    StateText = Text;
    // Remembered only after a successful build, so a failed one is tried again at the next report
    // of the same state.
    HaveState = true;
    LastState = ReportedState;
}

void PublishDecoderState() {
    if (StateText.empty()) return;
    if (Send(Wire::Decoder::OutputValidTopic, StateText)) std::printf(DOLBY_ERR "Status publish FAILED.\n");
}

// The values are 0, 1, 2 and 4, so 3 gives "Unknown" like any other number.
const char* GetBitstreamTypeString(uint32_t Type) {
    switch (Type) {
        case 0:
            return "PCM";
        case 1:
            return "E";
        case 2:
            return "D";
        case 4:
            return "DPlus";
        default:
            return "Unknown";
    }
}

// Unlike UpdateDecoderState, this sends at once, but only when one of the four fields differs from
// the last status built.
void UpdateDecoderStatus(const DecodingStatus_s& Status) {
    // A field added to the status must be compared here as well, or a change in it alone is never
    // sent.
    if (HaveStatus && Status.ReportedState == LastStatus.ReportedState &&
        Status.StreamType == LastStatus.StreamType && Status.NumEPrograms == LastStatus.NumEPrograms &&
        Status.AssocAudioPresent == LastStatus.AssocAudioPresent)
        return;
    const char* pState =
        Status.ReportedState > DRS_UNKNOWN ? "Unknown" : GetStringFromDrs(Status.ReportedState);
    std::string Text;
    if (Dump(json_pack("{s:s, s:s, s:i, s:b}", "DecoderState", pState, "BitstreamType",
                       GetBitstreamTypeString(Status.StreamType), "NumEPrograms", Status.NumEPrograms,
                       "AssocAudioPresent", Status.AssocAudioPresent ? 1 : 0),
             0, &Text)) {
        std::printf(DOLBY_ERR "Creating decoder status message.\n");
        return;
    }
    StatusText = Text;
    LastStatus = Status;
    HaveStatus = true;
    PublishDecoderStatus();
}

void PublishDecoderStatus() {
    if (StatusText.empty()) return;
    if (Send(Wire::Decoder::DecodingStatusTopic, StatusText))
        std::printf(DOLBY_ERR "Could not send Decoder Status message.\n");
}

// The mask keeps the index inside the eight rows: 9 picks row 1.
void SetClusterD(uint32_t Acmod) { BuildAndSendCluster(kDModes[Acmod & 7]); }

// Picks the layout for a programme configuration and sets its downmix meters to suit the selected
// programme, counted from 0. Beyond 23 it reports the value and uses row 0.
void SetClusterE(uint32_t Config, uint32_t ProgramIndex) {
    if (Config > 23) {
        std::printf(DOLBY_ERR "Program config out of range: %d\n", static_cast<int>(Config));
        Config = 0;
    }
    Mode_s& Mode = DolbyEModes[Config];
    // The downmix meters follow the decoded programme.
    char Wanted[4];
    // The mask limits the number to 1 to 8, so the text is two characters and fits the buffer with
    // its terminator.
    std::snprintf(Wanted, sizeof(Wanted), "P%u", (ProgramIndex & 7) + 1);
    bool Mono = false;
    // The first cluster carrying the programme's name decides. Configuration 1 with index 1 looks
    // for "P2", finds "P2 Mono" and makes the downmix mono; configuration 0 finds "P2 Stereo". A
    // programme that is not in the layout counts as stereo.
    for (uint8_t I = 0; I < Mode.NumClusters; ++I) {
        if (std::strstr(Mode.Clusters[I].pName, Wanted) != nullptr) {
            Mono = std::strstr(Mode.Clusters[I].pName, "Mono") != nullptr;
            break;
        }
    }
    // Mono puts Center on meter 9 and "None" on meter 10. Both entries are written every time, so
    // nothing is left over from an earlier programme.
    Mode.Assign[8] = Mono ? C : L;
    Mode.Assign[9] = Mono ? N : R;
    BuildAndSendCluster(Mode);
}

void SetClusterPcm() { BuildAndSendCluster(kPcmMode); }

void PublishCluster() {
    if (ClusterText.empty()) return;
    if (Send(Wire::Decoder::ClusterTopic, ClusterText)) std::printf(DOLBY_ERR "Cluster publish FAILED.\n");
}

// The count is not kept as text, so one reported before the bind is not sent later.
void PublishNewCrc(uint32_t Count) {
    std::string Text;
    if (Dump(json_pack("{s:i}", "Count", static_cast<int>(Count)), 0, &Text)) {
        std::printf(DOLBY_ERR "Dolby CRC message construction FAILED.\n");
        return;
    }
    if (Send(Wire::Decoder::CrcTopic, Text)) std::printf(DOLBY_ERR "Status publish FAILED.\n");
}

// Builds one JSON object from the emblems, with the description as key and the value as text, then
// keeps and sends it. If two emblems share a description, the later value replaces the earlier
// one.
void UpdateMetadataMessage(const cEmblemList* pList) {
    UNIT_ASSERT(pList != nullptr);
    json_t* pRoot = json_object();
    if (pRoot == nullptr) {
        std::printf(DOLBY_ERR "Dolby metadata message construction FAILED.\n");
        return;
    }
    for (auto It = pList->GetBegin(); It != pList->GetEnd(); ++It) {
        const char* pDescr = It->second->GetDescrString();
        const char* pValue = It->second->GetValueString();
        if (pDescr == nullptr || pValue == nullptr) {
            std::printf(DOLBY_ERR "Emblem returned null string Descr: %s; Value: %s.\n",
                        pDescr ? pDescr : "(null)", pValue ? pValue : "(null)");
            if (pDescr == nullptr) pDescr = "BAD EMBLEM";
            pValue = kEmblemNotAvailable;
        }
        // Fails too when the value is not valid UTF-8, as json_string then returns null. The whole
        // message is dropped and the previous metadata text stays.
        if (json_object_set_new(pRoot, pDescr, json_string(pValue)) != 0) {
            std::printf(DOLBY_ERR "Mdata message construction failed at %s / %s\n", pDescr, pValue);
            json_decref(pRoot);
            return;
        }
    }
    std::string Text;
    // Keeps the members in the order of the emblem list.
    if (Dump(pRoot, JSON_PRESERVE_ORDER, &Text)) {
        std::printf(DOLBY_ERR "Dolby metadata message construction FAILED.\n");
        return;
    }
    MetadataText = Text;
    PublishMetadata();
}

void PublishMetadata() {
    // While the decoder is not operating the text is only held back, and a later call can still
    // send it.
    if (MetadataText.empty() || !cState::GetInstance()->DecoderIsOperating()) return;
    if (Send(Wire::Decoder::MetadataTopic, MetadataText)) std::printf(DOLBY_ERR "Metadata publish FAILED.\n");
}

void CreateVersionMessage(const DolbyModuleInfo_s& Info) {
    std::string Text;
    if (Dump(json_pack("{s:b, s:s, s:s, s:s, s:s, s:s}", "Decoder Installed", 1, "Decoder Name",
                       Info.DecoderName, "Firmware Version", Info.FirmwareVersion, "PCB Version",
                       Info.PcbVersion, "Build Number", Info.BuildNumber, "Serial Number", Info.SerialNumber),
             JSON_PRESERVE_ORDER, &Text)) {
        std::printf(DOLBY_ERR "Unable to create version message.\n");
    } else {
        VersionText = Text;
    }
    // Prints the details only when the installed flag changes, not on each call.
    if (LastPrintedInstalled != (Info.DecoderInstalled ? 1 : 0)) {
        LastPrintedInstalled = Info.DecoderInstalled ? 1 : 0;
        std::printf("\n Decoder Info :: \n");
        std::printf(" - %18s: %s\n", "Decoder Installed", Info.DecoderInstalled ? "true" : "false");
        if (Info.DecoderInstalled) {
            std::printf(" - %18s: %s\n", "Decoder Name", Info.DecoderName);
            std::printf(" - %18s: %s\n", "Firmware Version", Info.FirmwareVersion);
            std::printf(" - %18s: %s\n", "Build Number", Info.BuildNumber);
            std::printf(" - %18s: %s\n", "Serial Number", Info.SerialNumber);
            std::printf(" - %18s: %s\n\n", "PCB Version", Info.PcbVersion);
        }
    }
}

void PublishVersionMessage() {
    // Calls before the first version text exists do not use up any of the sends.
    if (VersionText.empty() || VersionSends >= kVersionSends) return;
    ++VersionSends;
    if (Send(Wire::Decoder::VersionTopic, VersionText)) {
        std::printf(DOLBY_ERR "Cat. 1100 Hardware Information.\n");
        std::printf(DOLBY_ERR " - Result: %d.\n", -1);
    }
}

namespace {
// This publisher is the control layer's sink from the start, so that what is
// decided before its socket is bound (eth0 may get its address late) is kept
// and goes out once it is.
struct InstallSink {
    // Runs during static initialization, before main. The object is defined after the texts above,
    // so they are already constructed when the sink can first be called. The functions are matched
    // to the sink by position.
    InstallSink() {
        DecoderSetStatusSink({UpdateDecoderState, PublishDecoderState, UpdateDecoderStatus, SetClusterD,
                              SetClusterE, SetClusterPcm, PublishNewCrc, UpdateMetadataMessage,
                              CreateVersionMessage});
    }
} const kInstallSink;
}  // namespace
