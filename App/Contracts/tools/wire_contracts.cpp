// Prints the wire contracts as JSON, so the Python side can be checked
// against the header it must agree with.
#include <cstdio>
#include <cstring>

#include "Contracts/Wire.h"
#include "ProgramContracts.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--programs") == 0) {
        PrintProgramContracts();
        return 0;
    }
    std::printf(
        "{\"ports\": {\"meters\": %d, \"peer\": %d, \"menu_link\": %d, \"menu_requests\": %d, \"web\": %d,",
        Wire::MeterPort, Wire::PeerPort, Wire::MenuLinkPort, Wire::MenuRequestPort, Wire::WebPort);
    std::printf(" \"loudness_samples\": %d, \"loudness_readings\": %d, \"decoder\": %d},\n",
                Wire::LoudnessSamplePort, Wire::LoudnessReadingPort, Wire::DecoderPort);
    std::printf(" \"main_address\": \"%s\",\n", Wire::MainBoardAddress);
    std::printf(" \"more_ports\": {\"mute_status\": %d, \"encoder\": %d, \"versions\": %d, \"vitals\": %d,",
                Wire::MuteStatusPort, Wire::EncoderPort, Wire::VersionsPort, Wire::VitalsPort);
    std::printf(" \"fans\": %d, \"identity\": %d, \"discovery\": %d},\n", Wire::FanPort, Wire::IdentityPort,
                Wire::DiscoveryPort);
    std::printf(" \"frames\": {\"%s\": [%zu, %zu, %zu],\n", Wire::MeterData::Topic,
                Wire::MeterData::PeakBytes, Wire::MeterData::AverageBytes, Wire::MeterData::PhaseBytes);
    std::printf("  \"%s\": [%zu, %zu],\n", Wire::LoudnessDspData::Topic, Wire::LoudnessDspData::TruePeakBytes,
                Wire::LoudnessDspData::SampleBytes);
    std::printf("  \"%s\": [", Wire::LoudnessData::Topic);
    for (size_t i = 0; i < Wire::LoudnessData::Values; ++i) {
        std::printf("%s%zu", i ? ", " : "", Wire::LoudnessData::ValueBytes);
    }
    std::printf("]},\n \"names\": {\"%s\": [", Wire::LoudnessData::Topic);
    for (size_t i = 0; i < Wire::LoudnessData::Values; ++i) {
        std::printf("%s\"%s\"", i ? ", " : "", Wire::LoudnessData::Names[i]);
    }
    std::printf("]}}\n");
    return 0;
}
