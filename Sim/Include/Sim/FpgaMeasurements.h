#pragma once
// What the FPGA measures from its signal model: peak and average levels per
// mixer channel, the ring of phase sums per channel pair, the ring of
// K-weighted loudness sums and true peaks, and the input status registers.
// Rings advance by one 100 ms block of the (virtual or real) clock.

#include <cstddef>
#include <cstdint>

namespace Sim {

class FpgaChip;
struct MixerChannelResult;

// Scale of the loudness sums: squares of 24-bit K-weighted samples over a
// block of 4800 samples, so a full-scale mean square is 4800 * 2^46.
constexpr double FPGA_LOUDNESS_FULL_SCALE = 4800.0 * 70368744177664.0;
constexpr uint64_t FPGA_BLOCK_NS = 100000000;

// |H(f)|^2 of the K-weighting filter at 48 kHz.
double KWeightingPowerGain(double FrequencyHz);

// The measured register's value; false for registers it does not model.
bool FpgaMeasuredRegisterRead(const FpgaChip& Chip, size_t Register, uint8_t* pValue);

}  // namespace Sim
