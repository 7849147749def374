#pragma once
// What the unit's programs, the simulated board and the stand-ins agree on:
// ports, the topics of the binary messages and their frame layouts. Each
// program keeps its own record of a message; the record is checked against
// these sizes where it is packed or read. The Python side holds the same
// values in Standins/common/contracts.py, checked against this header.

#include <cstddef>
#include <cstdint>

namespace Wire {

// The main board's address on the unit's internal network; its ports are in
// Ports below.
constexpr const char* MainBoardAddress = "169.254.44.72";

// "MeterData": topic, then peak int16[16], average int16[16], phase word
// uint32, all little-endian.
namespace MeterData {
constexpr const char* Topic = "MeterData";
constexpr size_t Channels = 16;
constexpr size_t PeakBytes = Channels * sizeof(int16_t);
constexpr size_t AverageBytes = Channels * sizeof(int16_t);
constexpr size_t PhaseBytes = sizeof(uint32_t);
constexpr size_t Frames = 4;  // with the topic
}  // namespace MeterData

// "LoudnessDspData": topic, true peak uint16, loudness sample uint64.
namespace LoudnessDspData {
constexpr const char* Topic = "LoudnessDspData";
constexpr size_t TruePeakBytes = sizeof(uint16_t);
constexpr size_t SampleBytes = sizeof(uint64_t);
constexpr size_t Frames = 3;
}  // namespace LoudnessDspData

// "LoudnessData": topic, then eight int16 values in this order; readers
// take the first two bytes of each value frame.
namespace LoudnessData {
constexpr const char* Topic = "LoudnessData";
constexpr size_t ValueBytes = sizeof(int16_t);
constexpr size_t Values = 8;
constexpr size_t Frames = 1 + Values;
constexpr const char* Names[Values] = {"max_momentary", "momentary", "short_term", "integrated",
                                       "range",         "programme", "max_peak",   "peak"};
}  // namespace LoudnessData

// ======== Ports as the endpoint helpers take them ========
// One entry a port: the number, and the text the endpoint helpers take,
// checked against it.
struct tPort {
    int Number;
    const char* pText;
};

constexpr bool PortTextMatches(const tPort& Port) {
    int Value = 0;
    const char* p = Port.pText;
    if (*p == '\0') return false;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        Value = Value * 10 + (*p - '0');
    }
    return Value == Port.Number;
}

namespace Ports {
constexpr tPort Meter{5558, "5558"};            // rackd's "MeterData"
constexpr tPort Peer{5591, "5591"};             // each meter board's own publisher
constexpr tPort MenuLink{5575, "5575"};         // the menu program to the meter boards
constexpr tPort MenuRequest{5560, "5560"};      // the touch screens to the web/API server
constexpr tPort Web{9987, "9987"};              // the web/API server
constexpr tPort LoudnessSample{4444, "4444"};   // rackd to the loudness calculation
constexpr tPort LoudnessReading{4454, "4454"};  // the loudness calculation's readings
constexpr tPort Decoder{5600, "5600"};          // the decoder manager
constexpr tPort PanelMute{5559, "5559"};        // the menu's "MuteStatus", "AudioOptions" to rackd
constexpr tPort EncoderState{5573, "5573"};     // rackd's rotary encoder
constexpr tPort HardwareStatus{5601, "5601"};   // rackd's Dolby detection and "Versions"
constexpr tPort Vitals{5602, "5602"};           // rackd's "Vitals"
constexpr tPort FanControl{5603, "5603"};       // "FanCommand" to rackd
constexpr tPort Identity{5610, "5610"};         // the identity daemon's "PromInfo"
constexpr tPort Discovery{9999, "9999"};        // unit discovery, UDP

constexpr tPort All[] = {Meter,      Peer,           MenuLink,        MenuRequest,
                         Web,        LoudnessSample, LoudnessReading, Decoder,
                         PanelMute,  EncoderState,   HardwareStatus,  Vitals,
                         FanControl, Identity,       Discovery};
constexpr bool AllMatch() {
    for (const tPort& Port : All)
        if (!PortTextMatches(Port)) return false;
    return true;
}
static_assert(AllMatch(), "a port's text differs from its number");
}  // namespace Ports

// ======== Every program: the device library's messaging helpers ========
namespace Messaging {
constexpr const char* IpcFolder = "/run/shm/zmq";
// The process monitor: heartbeats in, "SysStatus" out.
constexpr const char* HeartbeatEndpoint = "ipc:///run/shm/zmq/HbBeats";
constexpr const char* MonitorStatusEndpoint = "ipc:///run/shm/zmq/HbStatus";
constexpr const char* HeartbeatTopic = "HbMon";
constexpr const char* SysStatusTopic = "SysStatus";
// The web/API server's stop request, on its port.
constexpr const char* ServiceStopTopic = "ServiceStop";
}  // namespace Messaging

// ======== The web/API server's topics, on Ports::Web and ipc SysCntl ========
// The touch screens send some of them back to it on Ports::MenuRequest.
namespace WebServer {
constexpr const char* ControlEndpointName = "SysCntl";
constexpr const char* SysInfoTopic = "SysInfo";
constexpr const char* SysConfigTopic = "SysConfig";
constexpr const char* SysConfigOptionsTopic = "SysConfigOptions";
constexpr const char* SysWordsTopic = "SysWords";
constexpr const char* ServiceStartTopic = "ServiceStart";
constexpr const char* PresetConfigurationTopic = "PresetConfiguration";
constexpr const char* HwMgrConfigTopic = "HwMgrConfig";
constexpr const char* AvailablePresetsTopic = "AvailablePresets";
constexpr const char* SpeakersTopic = "Speakers";
constexpr const char* ApiMuteClusterTopic = "ApiMuteCluster";
constexpr const char* ApiSoloClusterTopic = "ApiSoloCluster";
constexpr const char* ApiSoloChannelTopic = "ApiSoloChannel";
constexpr const char* SystemUpdateTopic = "SystemUpdate";
constexpr const char* LoudnessClusterTopic = "LoudnessCluster";
constexpr const char* SetLoudnessConfigurationTopic = "SetLoudnessConfiguration";
constexpr const char* SetLoudnessClusterTopic = "SetLoudnessCluster";
constexpr const char* HwConfigurationTopic = "HwConfiguration";
// Also what rackd forwards on Ports::LoudnessSample and the loudness
// calculation publishes on Ports::LoudnessReading.
constexpr const char* LoudnessCmdTopic = "LoudnessCmd";
}  // namespace WebServer

// ======== The hardware manager (rackd) ========
namespace HardwareManager {
constexpr const char* VersionsEndpoint = "ipc:///run/shm/zmq/rackd";      // "Versions" out
constexpr const char* CommandEndpoint = "ipc:///run/shm/zmq/HwCmd";       // bound: commands in
constexpr const char* GpiStatusEndpoint = "ipc:///run/shm/zmq/xGpiStat";  // "GpiStatus" out
constexpr const char* GpoCommandEndpoint = "ipc:///run/shm/zmq/xGpoCmd";  // "GpoCommand" in
constexpr const char* VolumeEndpoint = "ipc:///run/shm/zmq/FpVolume";     // the display manager's
constexpr const char* LoudnessSampleAddress = "127.0.0.1";                // on Ports::LoudnessSample
// In: on CommandEndpoint, GpoCommandEndpoint and Ports::FanControl.
constexpr const char* AesTerminationTopic = "AesTerm";
constexpr const char* AsrcTopic = "ASRC";
constexpr const char* GpoCommandTopic = "GpoCommand";
constexpr const char* FanCommandTopic = "FanCommand";
// Out: on VersionsEndpoint and Ports::HardwareStatus, Ports::Vitals,
// Ports::EncoderState, GpiStatusEndpoint and Ports::LoudnessSample.
constexpr const char* VersionsTopic = "Versions";
constexpr const char* DolbyDetectedTopic = "DolbyDetected";
constexpr const char* DolbyValidDataTopic = "DolbyValidData";
constexpr const char* VitalsTopic = "Vitals";
constexpr const char* EncoderStateTopic = "EncoderState";
constexpr const char* GpiStatusTopic = "GpiStatus";
constexpr const char* LoudnessConfigurationTopic = "LoudnessConfiguration";
}  // namespace HardwareManager

// ======== The decoder manager (decoderd) ========
namespace Decoder {
// In: the hardware manager's commands, bound here.
constexpr const char* CommandEndpoint = "ipc:///run/shm/zmq/DolbyCommand";
constexpr const char* ClocksValidTopic = "DolbyClocksValid";
constexpr const char* EnabledTopic = "DecoderEnabled";
constexpr const char* PresentTopic = "DecoderPresent";
constexpr const char* CommandTopic = "DolbyCommand";
// In: the touch screens (through the menu program's relay too).
constexpr const char* FpControlTopic = "DolbyFpControl";
// Out, on Ports::Decoder.
constexpr const char* OutputValidTopic = "DolbyOutputValid";
constexpr const char* DecodingStatusTopic = "DolbyDecodingStatus";
constexpr const char* ClusterTopic = "DolbyZoomCluster";
constexpr const char* CrcTopic = "DolbyCrc";
constexpr const char* MetadataTopic = "DolbyMeta";
constexpr const char* VersionTopic = "DecoderVersion";
}  // namespace Decoder

// ======== The identity daemon (promd) and its readers (Discovery) ========
namespace Identity {
constexpr const char* StatusEndpoint = "ipc:///run/shm/zmq/PromStat";
constexpr const char* CommandEndpoint = "ipc:///run/shm/zmq/PromCmd";
constexpr const char* InfoTopic = "PromInfo";
constexpr const char* SetTopic = "Set Prom";
}  // namespace Identity

// ======== The front panel's display manager (lcdpaneld) ========
namespace DisplayManager {
// Its endpoints, by name in Messaging::IpcFolder.
constexpr const char* HeartbeatName = "HbBeats";
constexpr const char* MonitorStatusName = "HbStatus";
constexpr const char* PushButtonName = "FpPushButton";
constexpr const char* VolumeName = "FpVolume";
constexpr const char* MeterName = "Meter";
constexpr const char* CommandsName = "DisplayCmds";   // bound: to the display controller
constexpr const char* StatusName = "DisplayManager";  // bound: its own publisher
constexpr const char* GatewayPublisherName = "qOR_HALVIK_PUB";
constexpr const char* GatewayRequestName = "qOR_KVN_HALVIK";  // bound
// In.
constexpr const char* PotTopic = "PbPot";
constexpr const char* PageTopic = "PbPage";
constexpr const char* VolumeTopic = "FpVolume";
// Out, to the display controller.
constexpr const char* ClearTopic = "DispCmdClear";
constexpr const char* TextTopic = "DispCmdText";
constexpr const char* WordsTopic = "DispCmdWords";
constexpr const char* MuteTopic = "DispCmdMute";
constexpr const char* MeterTopic = "DispCmdMeter";
constexpr const char* MasterTopic = "DispCmdMaster";
constexpr const char* DimTopic = "DispCmdDim";
// Out, on its own publisher (and "MuteStatus" of Panels).
constexpr const char* MenuItemTopic = "FpMenuItem";
constexpr const char* GatewayItemTopic = "HalvikItem";
}  // namespace DisplayManager

// The endpoint names above are the same endpoints as the full ones.
constexpr bool IsIpcEndpointOf(const char* pEndpoint, const char* pName) {
    const char* pPrefix = "ipc://";
    for (; *pPrefix != '\0'; ++pPrefix, ++pEndpoint)
        if (*pEndpoint != *pPrefix) return false;
    for (const char* pFolder = Messaging::IpcFolder; *pFolder != '\0'; ++pFolder, ++pEndpoint)
        if (*pEndpoint != *pFolder) return false;
    if (*pEndpoint++ != '/') return false;
    for (; *pName != '\0'; ++pName, ++pEndpoint)
        if (*pEndpoint != *pName) return false;
    return *pEndpoint == '\0';
}
static_assert(IsIpcEndpointOf(Messaging::HeartbeatEndpoint, DisplayManager::HeartbeatName));
static_assert(IsIpcEndpointOf(Messaging::MonitorStatusEndpoint, DisplayManager::MonitorStatusName));

// ======== The touch screens (frontpanel framework, panelmenu, panelmeter) ========
namespace Panels {
// The meter boards' addresses (each board's peer publisher is on Ports::Peer).
constexpr const char* Meter1Address = "169.254.2.3";
constexpr const char* Meter2Address = "169.254.2.4";
// The menu program to the web/API server (Ports::MenuRequest) and the mute
// publisher (Ports::PanelMute).
constexpr const char* PresetRecallTopic = "PresetRecall";
constexpr const char* SourceSelectTopic = "SourceSelect";
constexpr const char* SetLoudnessClusterTopic = "FpSetLoudnessCluster";
constexpr const char* LoudnessCommandTopic = "FpLoudnessCmd";
constexpr const char* SetLoudnessConfigurationTopic = "FpSetLoudnessConfiguration";
constexpr const char* MuteStatusTopic = "MuteStatus";
constexpr const char* AudioOptionsTopic = "AudioOptions";
// The menu program to the meter boards (Ports::MenuLink), besides what it relays.
constexpr const char* PageTopic = "Page";
constexpr const char* DolbyZoomPairTopic = "DolbyZoomPair";
constexpr const char* WebHwConfigTopic = "WebHwConfigFromMenu";
// Between the meter boards and the menu program (Ports::Peer).
constexpr const char* PeerMuteTopic = "PeerMute";
constexpr const char* PeerToneTopic = "PeerTone";
constexpr const char* PeerFlatTopic = "PeerFlat";
constexpr const char* PeerDolbyPairTopic = "PeerDBPair";
constexpr const char* PeerPageModuleTopic = "PeerPageModule";
constexpr const char* SoloChannelTopic = "SoloChannel";
constexpr const char* SoloClusterTopic = "SoloCluster";
constexpr const char* MuteClusterTopic = "MuteCluster";
constexpr const char* EventLoudnessClusterTopic = "EventLoudnessCluster";
constexpr const char* SetLoudPeerClusterTopic = "FpSetLoudPeerCluster";
// The address manager's report to the web/API server.
constexpr const char* IpManagementTopic = "IpMgmtFp";
}  // namespace Panels

// ======== The factory test console (benchtest) ========
namespace Bench {
// Endpoint names in Messaging::IpcFolder it may watch.
constexpr const char* GpiStatusName = "xGpiStat";
constexpr const char* GpoCommandName = "xGpoCmd";
constexpr const char* HardwareManagerName = "rackd";
constexpr const char* HardwareCommandName = "HwCmd";
constexpr const char* DecoderCommandName = "DolbyCommand";
constexpr const char* IdentityStatusName = "PromStat";
constexpr const char* IdentityCommandName = "PromCmd";
}  // namespace Bench
static_assert(IsIpcEndpointOf(HardwareManager::CommandEndpoint, Bench::HardwareCommandName));
static_assert(IsIpcEndpointOf(HardwareManager::GpoCommandEndpoint, Bench::GpoCommandName));
static_assert(IsIpcEndpointOf(HardwareManager::GpiStatusEndpoint, Bench::GpiStatusName));
static_assert(IsIpcEndpointOf(HardwareManager::VersionsEndpoint, Bench::HardwareManagerName));
static_assert(IsIpcEndpointOf(HardwareManager::VolumeEndpoint, DisplayManager::VolumeName));
static_assert(IsIpcEndpointOf(Decoder::CommandEndpoint, Bench::DecoderCommandName));
static_assert(IsIpcEndpointOf(Identity::StatusEndpoint, Bench::IdentityStatusName));
static_assert(IsIpcEndpointOf(Identity::CommandEndpoint, Bench::IdentityCommandName));

}  // namespace Wire
