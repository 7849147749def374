// Prints the wire contracts as JSON, so the Python side can be checked
// against the header it must agree with.
#include <cstdio>
#include <cstring>

#include "Contracts/Wire.h"
#include "ProgramContracts.h"

// Writes one of two separate documents and returns 0 for both. Any first argument other than
// --programs is ignored and gives the ports and frames.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--programs") == 0) {
        PrintProgramContracts();
        return 0;
    }
    std::printf("{\"ports\": {");
    PrintPorts();
    std::printf("},\n \"main_address\": \"%s\",\n", Wire::MainBoardAddress);
    // Sizes follow the order of the frames after the topic, which is itself not counted: 32, 32
    // and 4 bytes for the meter data.
    std::printf(" \"frames\": {\"%s\": [%zu, %zu, %zu],\n", Wire::MeterData::Topic,
                Wire::MeterData::PeakBytes, Wire::MeterData::AverageBytes, Wire::MeterData::PhaseBytes);
    std::printf("  \"%s\": [%zu, %zu],\n", Wire::LoudnessDspData::Topic, Wire::LoudnessDspData::TruePeakBytes,
                Wire::LoudnessDspData::SampleBytes);
    std::printf("  \"%s\": [", Wire::LoudnessData::Topic);
    for (size_t i = 0; i < Wire::LoudnessData::Values; ++i) {
        std::printf("%s%zu", i ? ", " : "", Wire::LoudnessData::ValueBytes);
    }
    // Closes the array and "frames", so "names" becomes a member of the outer object.
    std::printf("]},\n \"names\": {\"%s\": [", Wire::LoudnessData::Topic);
    for (size_t i = 0; i < Wire::LoudnessData::Values; ++i) {
        std::printf("%s\"%s\"", i ? ", " : "", Wire::LoudnessData::Names[i]);
    }
    std::printf("]}}\n");
    return 0;
}
