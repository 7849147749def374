// The ports, and the programs' endpoint and topic texts, as JSON for the check
// of the Python side (wire_contracts, wire_contracts --programs).
#include "ProgramContracts.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "Contracts/Wire.h"

namespace {
using tNamed = std::pair<const char*, const char*>;

// A text with the name it has in the header.
#define TEXT(Family, Name) \
    tNamed { #Name, Wire::Family::Name }
// Wire::Ports is spelled in full because PrintPorts names its own array Ports, which would hide a
// shorter spelling. The entry keeps the whole tPort: PORT(Meter) gives "Meter" with number 5558
// and text "5558".
#define PORT(Name) \
    std::pair<const char*, Wire::tPort> { #Name, Wire::Ports::Name }

// One entry a namespace of the header, in the order it is printed. The quoted family name is typed
// by hand while TEXT takes the namespace itself, so a rename has to be made in both. No count is
// checked here, unlike the ports: a text added to the header reaches the Python check only once it
// is listed. Names must be unique within a family, since they become JSON keys, but may recur
// across families: CommandEndpoint stands in HardwareManager, Decoder and Identity.
const std::vector<std::pair<const char*, std::vector<tNamed>>> Families = {
    {"Messaging",
     {TEXT(Messaging, IpcFolder), TEXT(Messaging, HeartbeatEndpoint), TEXT(Messaging, MonitorStatusEndpoint),
      TEXT(Messaging, HeartbeatTopic), TEXT(Messaging, SysStatusTopic), TEXT(Messaging, ServiceStopTopic)}},
    {"WebServer",
     {TEXT(WebServer, ControlEndpointName), TEXT(WebServer, SysInfoTopic), TEXT(WebServer, SysConfigTopic),
      TEXT(WebServer, SysConfigOptionsTopic), TEXT(WebServer, SysWordsTopic),
      TEXT(WebServer, ServiceStartTopic), TEXT(WebServer, PresetConfigurationTopic),
      TEXT(WebServer, HwMgrConfigTopic), TEXT(WebServer, AvailablePresetsTopic),
      TEXT(WebServer, SpeakersTopic), TEXT(WebServer, ApiMuteClusterTopic),
      TEXT(WebServer, ApiSoloClusterTopic), TEXT(WebServer, ApiSoloChannelTopic),
      TEXT(WebServer, SystemUpdateTopic), TEXT(WebServer, LoudnessClusterTopic),
      TEXT(WebServer, SetLoudnessConfigurationTopic), TEXT(WebServer, SetLoudnessClusterTopic),
      TEXT(WebServer, HwConfigurationTopic), TEXT(WebServer, LoudnessCmdTopic)}},
    {"HardwareManager",
     {TEXT(HardwareManager, VersionsEndpoint), TEXT(HardwareManager, CommandEndpoint),
      TEXT(HardwareManager, GpiStatusEndpoint), TEXT(HardwareManager, GpoCommandEndpoint),
      TEXT(HardwareManager, VolumeEndpoint), TEXT(HardwareManager, LoudnessSampleAddress),
      TEXT(HardwareManager, AesTerminationTopic), TEXT(HardwareManager, AsrcTopic),
      TEXT(HardwareManager, GpoCommandTopic), TEXT(HardwareManager, FanCommandTopic),
      TEXT(HardwareManager, VersionsTopic), TEXT(HardwareManager, DolbyDetectedTopic),
      TEXT(HardwareManager, DolbyValidDataTopic), TEXT(HardwareManager, VitalsTopic),
      TEXT(HardwareManager, EncoderStateTopic), TEXT(HardwareManager, GpiStatusTopic),
      TEXT(HardwareManager, LoudnessConfigurationTopic)}},
    {"Decoder",
     {TEXT(Decoder, CommandEndpoint), TEXT(Decoder, ClocksValidTopic), TEXT(Decoder, EnabledTopic),
      TEXT(Decoder, PresentTopic), TEXT(Decoder, CommandTopic), TEXT(Decoder, FpControlTopic),
      TEXT(Decoder, OutputValidTopic), TEXT(Decoder, DecodingStatusTopic), TEXT(Decoder, ClusterTopic),
      TEXT(Decoder, CrcTopic), TEXT(Decoder, MetadataTopic), TEXT(Decoder, VersionTopic)}},
    {"Identity",
     {TEXT(Identity, StatusEndpoint), TEXT(Identity, CommandEndpoint), TEXT(Identity, InfoTopic),
      TEXT(Identity, SetTopic)}},
    {"DisplayManager", {TEXT(DisplayManager, HeartbeatName),      TEXT(DisplayManager, MonitorStatusName),
                        TEXT(DisplayManager, PushButtonName),     TEXT(DisplayManager, VolumeName),
                        TEXT(DisplayManager, MeterName),          TEXT(DisplayManager, CommandsName),
                        TEXT(DisplayManager, StatusName),         TEXT(DisplayManager, GatewayPublisherName),
                        TEXT(DisplayManager, GatewayRequestName), TEXT(DisplayManager, PotTopic),
                        TEXT(DisplayManager, PageTopic),          TEXT(DisplayManager, VolumeTopic),
                        TEXT(DisplayManager, ClearTopic),         TEXT(DisplayManager, TextTopic),
                        TEXT(DisplayManager, WordsTopic),         TEXT(DisplayManager, MuteTopic),
                        TEXT(DisplayManager, MeterTopic),         TEXT(DisplayManager, MasterTopic),
                        TEXT(DisplayManager, DimTopic),           TEXT(DisplayManager, MenuItemTopic),
                        TEXT(DisplayManager, GatewayItemTopic)}},
    {"Panels",
     {TEXT(Panels, Meter1Address),
      TEXT(Panels, Meter2Address),
      TEXT(Panels, PresetRecallTopic),
      TEXT(Panels, SourceSelectTopic),
      TEXT(Panels, SetLoudnessClusterTopic),
      TEXT(Panels, LoudnessCommandTopic),
      TEXT(Panels, SetLoudnessConfigurationTopic),
      TEXT(Panels, MuteStatusTopic),
      TEXT(Panels, AudioOptionsTopic),
      TEXT(Panels, PageTopic),
      TEXT(Panels, DolbyZoomPairTopic),
      TEXT(Panels, WebHwConfigTopic),
      TEXT(Panels, PeerMuteTopic),
      TEXT(Panels, PeerToneTopic),
      TEXT(Panels, PeerFlatTopic),
      TEXT(Panels, PeerDolbyPairTopic),
      TEXT(Panels, PeerPageModuleTopic),
      TEXT(Panels, SoloChannelTopic),
      TEXT(Panels, SoloClusterTopic),
      TEXT(Panels, MuteClusterTopic),
      TEXT(Panels, EventLoudnessClusterTopic),
      TEXT(Panels, SetLoudPeerClusterTopic),
      TEXT(Panels, IpManagementTopic)}},
    {"Bench",
     {TEXT(Bench, GpiStatusName), TEXT(Bench, GpoCommandName), TEXT(Bench, HardwareManagerName),
      TEXT(Bench, HardwareCommandName), TEXT(Bench, DecoderCommandName), TEXT(Bench, IdentityStatusName),
      TEXT(Bench, IdentityCommandName)}},
};

// Texts of the header are plain: no quote, backslash or control character.
void PrintNamed(const char* pName, const char* pText, bool First) {
    // The separator goes in front of an entry, so the caller needs to know only which entry is
    // first, not which is last. Nothing is escaped, so a text with a quote in it would break the
    // JSON.
    std::printf("%s\"%s\": \"%s\"", First ? "" : ", ", pName, pText);
}
}  // namespace

// Writes bare members without the braces around them or a line end, such as "Meter": 5558, "Peer":
// 5591. The caller must open the object before the call and close it after, as main does.
void PrintPorts() {
    const std::pair<const char*, Wire::tPort> Ports[] = {
        PORT(Meter),      PORT(Peer),           PORT(MenuLink),        PORT(MenuRequest),
        PORT(Web),        PORT(LoudnessSample), PORT(LoudnessReading), PORT(Decoder),
        PORT(PanelMute),  PORT(EncoderState),   PORT(HardwareStatus),  PORT(Vitals),
        PORT(FanControl), PORT(Identity),       PORT(Discovery)};
    // Only the counts are compared, 15 on each side. A port added to the header's All stops the
    // build until it is listed above too; one left out of All goes unnoticed here.
    static_assert(sizeof(Ports) / sizeof(Ports[0]) == sizeof(Wire::Ports::All) / sizeof(Wire::Ports::All[0]),
                  "every port is printed");
    // JSON allows no comma after the last member, so each entry but the first brings its own in
    // front.
    bool First = true;
    for (const auto& Port : Ports) {
        // The number alone is enough: the header already fails to compile if a port's text differs
        // from it.
        std::printf("%s\"%s\": %d", First ? "" : ", ", Port.first, Port.second.Number);
        First = false;
    }
}

// Walks the table with two nested loops and writes a complete JSON document, braces and line end
// included, so it must not be mixed with PrintPorts output. Each text ends up under texts, then
// family, then name: "Decoder" holds "CrcTopic": "DolbyCrc".
void PrintProgramContracts() {
    std::printf("{\"texts\": {");
    bool FirstFamily = true;
    for (const auto& Family : Families) {
        // The comma belongs to the family before and comes ahead of the line break, so each family
        // starts its own line.
        std::printf("%s\n  \"%s\": {", FirstFamily ? "" : ",", Family.first);
        // Set anew for each family; kept across families, it would put a comma right after the
        // opening brace of the second one.
        bool FirstText = true;
        for (const tNamed& Text : Family.second) {
            PrintNamed(Text.first, Text.second, FirstText);
            FirstText = false;
        }
        // Closes this family only; "texts" stays open for the next one.
        std::printf("}");
        FirstFamily = false;
    }
    // The first brace closes "texts", the second the document.
    std::printf("}}\n");
}
