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

}  // namespace Wire
