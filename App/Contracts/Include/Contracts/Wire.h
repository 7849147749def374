#pragma once
// What the unit's programs, the simulated board and the stand-ins agree on:
// ports, the topics of the binary messages and their frame layouts. Each
// program keeps its own record of a message; the record is checked against
// these sizes where it is packed or read. The Python side holds the same
// values in Standins/common/contracts.py, checked against this header.

#include <cstddef>
#include <cstdint>

namespace Wire {

// Ports of the main board (and, for PeerPort, of each meter board).
constexpr int MeterPort = 5558;
constexpr int PeerPort = 5591;
constexpr int MenuLinkPort = 5575;
constexpr int MenuRequestPort = 5560;
constexpr int WebPort = 9987;
constexpr int LoudnessSamplePort = 4444;
constexpr int LoudnessReadingPort = 4454;
constexpr int DecoderPort = 5600;

constexpr const char* MainBoardAddress = "169.254.44.72";

// Further ports the stand-ins and the tests reach as well.
constexpr int MuteStatusPort = 5559;  // the menu application's publisher to rackd
constexpr int EncoderPort = 5573;
constexpr int VersionsPort = 5601;
constexpr int VitalsPort = 5602;
constexpr int FanPort = 5603;  // the factory console's fan commands
constexpr int IdentityPort = 5610;
constexpr int DiscoveryPort = 9999;  // UDP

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

// ---- rackd's endpoints and topics --------------------------------------
namespace Rackd {

// A port as the text the endpoint helpers take ("5558").
template <int Port>
struct PortText {
    static_assert(Port >= 1000 && Port <= 9999, "four digits");
    static constexpr char Value[5] = {
        static_cast<char>('0' + Port / 1000), static_cast<char>('0' + Port / 100 % 10),
        static_cast<char>('0' + Port / 10 % 10), static_cast<char>('0' + Port % 10), '\0'};
};

// Ports on the main board's address beside those above.
constexpr int DisplayControlPort = 5559;  // "AudioOptions", "MuteStatus" in
constexpr int DolbyDetectPort = 5601;     // "DolbyDetected", "DolbyValidData", "Versions" out
constexpr int VitalsPort = 5602;          // "Vitals" out
constexpr int FanCommandPort = 5603;      // "FanCommand" in
constexpr int EncoderPort = 5573;         // "EncoderState" out
constexpr const char* LoudnessSampleEndpoint = "tcp://127.0.0.1:4444";

// ipc endpoints.
constexpr const char* UnitStatusEndpoint = "ipc:///run/shm/zmq/HbStatus";
constexpr const char* VersionsEndpoint = "ipc:///run/shm/zmq/rackd";
constexpr const char* HwCommandEndpoint = "ipc:///run/shm/zmq/HwCmd";
constexpr const char* GpiStatusEndpoint = "ipc:///run/shm/zmq/xGpiStat";
constexpr const char* GpoCommandEndpoint = "ipc:///run/shm/zmq/xGpoCmd";
constexpr const char* VolumeEndpoint = "ipc:///run/shm/zmq/FpVolume";
constexpr const char* DolbyCommandEndpoint = "ipc:///run/shm/zmq/DolbyCommand";

// Topics rackd reads.
namespace In {
constexpr const char* SysStatus = "SysStatus";
constexpr const char* ServiceStop = "ServiceStop";
constexpr const char* PresetConfiguration = "PresetConfiguration";
constexpr const char* SetLoudnessCluster = "SetLoudnessCluster";
constexpr const char* LoudnessCmd = "LoudnessCmd";
constexpr const char* SetLoudnessConfiguration = "SetLoudnessConfiguration";
constexpr const char* HwConfiguration = "HwConfiguration";
constexpr const char* Speakers = "Speakers";
constexpr const char* AudioOptions = "AudioOptions";
constexpr const char* MuteStatus = "MuteStatus";
constexpr const char* FanCommand = "FanCommand";
constexpr const char* FpVolume = "FpVolume";
constexpr const char* DolbyOutputValid = "DolbyOutputValid";
constexpr const char* DolbyZoomCluster = "DolbyZoomCluster";
constexpr const char* DolbyZoomPair = "DolbyZoomPair";
constexpr const char* AesTerm = "AesTerm";
constexpr const char* Asrc = "ASRC";
constexpr const char* GpoCommand = "GpoCommand";
}  // namespace In

// Topics rackd sends.
namespace Out {
constexpr const char* Versions = "Versions";
constexpr const char* Vitals = "Vitals";
constexpr const char* DolbyDetected = "DolbyDetected";
constexpr const char* DolbyValidData = "DolbyValidData";
constexpr const char* EncoderState = "EncoderState";
constexpr const char* GpiStatus = "GpiStatus";
constexpr const char* LoudnessCluster = "LoudnessCluster";
constexpr const char* LoudnessCmd = "LoudnessCmd";
constexpr const char* LoudnessConfiguration = "LoudnessConfiguration";
// To the decoder manager on DolbyCommandEndpoint.
constexpr const char* DecoderPresent = "DecoderPresent";
constexpr const char* DolbyClocksValid = "DolbyClocksValid";
constexpr const char* DecoderEnabled = "DecoderEnabled";
}  // namespace Out

}  // namespace Rackd

// ======== Ports as the endpoint helpers take them ========
// The programs pass ports as texts; each text is checked against its number.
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
constexpr tPort Meter{MeterPort, "5558"};
constexpr tPort Peer{PeerPort, "5591"};
constexpr tPort MenuLink{MenuLinkPort, "5575"};
constexpr tPort MenuRequest{MenuRequestPort, "5560"};
constexpr tPort Web{WebPort, "9987"};
constexpr tPort LoudnessSample{LoudnessSamplePort, "4444"};
constexpr tPort LoudnessReading{LoudnessReadingPort, "4454"};
constexpr tPort Decoder{DecoderPort, "5600"};
constexpr tPort PanelMute{5559, "5559"};       // the menu's mute publisher, read by the right display
constexpr tPort EncoderState{5573, "5573"};    // the hardware manager's rotary encoder
constexpr tPort HardwareStatus{5601, "5601"};  // the hardware manager's status
constexpr tPort Vitals{5602, "5602"};          // the hardware manager's vitals
constexpr tPort FanControl{5603, "5603"};      // fan commands to the hardware manager
constexpr tPort Identity{5610, "5610"};        // the identity daemon's "PromInfo"
constexpr tPort Discovery{9999, "9999"};       // unit discovery, UDP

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
}  // namespace WebServer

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
constexpr const char* ControlName = WebServer::ControlEndpointName;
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
// Read from the hardware manager and the loudness calculation.
constexpr const char* DolbyDetectedTopic = "DolbyDetected";  // on Ports::HardwareStatus
constexpr const char* EncoderStateTopic = "EncoderState";    // on Ports::EncoderState
constexpr const char* LoudnessCmdTopic = "LoudnessCmd";      // on Ports::LoudnessReading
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
constexpr const char* HardwareCommandEndpoint = "ipc:///run/shm/zmq/HwCmd";
constexpr const char* GpoCommandEndpoint = "ipc:///run/shm/zmq/xGpoCmd";
constexpr const char* GpiStatusEndpoint = "ipc:///run/shm/zmq/xGpiStat";
// Endpoint names in Messaging::IpcFolder it may watch.
constexpr const char* GpiStatusName = "xGpiStat";
constexpr const char* GpoCommandName = "xGpoCmd";
constexpr const char* HardwareManagerName = "rackd";
constexpr const char* HardwareCommandName = "HwCmd";
constexpr const char* DecoderCommandName = "DolbyCommand";
constexpr const char* IdentityStatusName = "PromStat";
constexpr const char* IdentityCommandName = "PromCmd";
// Commands to the hardware manager and the external outputs.
constexpr const char* AesTerminationTopic = "AesTerm";
constexpr const char* AsrcTopic = "ASRC";
constexpr const char* GpoCommandTopic = "GpoCommand";
constexpr const char* FanCommandTopic = "FanCommand";  // on Ports::FanControl
// What it watches besides the binary streams.
constexpr const char* GpiStatusTopic = "GpiStatus";
constexpr const char* VitalsTopic = "Vitals";
constexpr const char* LoudnessConfigurationTopic = "LoudnessConfiguration";
}  // namespace Bench
static_assert(IsIpcEndpointOf(Bench::HardwareCommandEndpoint, Bench::HardwareCommandName));
static_assert(IsIpcEndpointOf(Bench::GpoCommandEndpoint, Bench::GpoCommandName));
static_assert(IsIpcEndpointOf(Bench::GpiStatusEndpoint, Bench::GpiStatusName));
static_assert(IsIpcEndpointOf(Decoder::CommandEndpoint, Bench::DecoderCommandName));
static_assert(IsIpcEndpointOf(Identity::StatusEndpoint, Bench::IdentityStatusName));
static_assert(IsIpcEndpointOf(Identity::CommandEndpoint, Bench::IdentityCommandName));

}  // namespace Wire
