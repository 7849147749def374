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

}  // namespace Wire
