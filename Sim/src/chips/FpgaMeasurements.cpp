// Levels, phase and loudness rings and input status of the FPGA model.
#include "Sim/FpgaMeasurements.h"

#include <cmath>
#include <complex>
#include <map>
#include <mutex>

#include "Contracts/FpgaRegs.h"
#include "Sim/AudioChips.h"
#include "Sim/SimModels.h"

namespace Sim {
namespace {

constexpr size_t REG_GLOBAL_STATUS = FpgaRegs::GlobalStatus;
constexpr size_t REG_PLL_STATUS = FpgaRegs::PllStatus;
constexpr size_t REG_FORMAT_A = FpgaRegs::SdiFormatA;
constexpr size_t REG_FORMAT_B = FpgaRegs::SdiFormatB;
constexpr size_t REG_TRUE_PEAK = FpgaRegs::LoudnessPeak;
constexpr size_t REG_PHASE_WR = FpgaRegs::PhaseWritePointer;
constexpr size_t REG_LOUD_SUM = FpgaRegs::LoudnessSum;
constexpr size_t REG_LOUD_WR = FpgaRegs::LoudnessWritePointer;
constexpr size_t REG_LOUD_SELECT = FpgaRegs::LoudnessSelect;
constexpr size_t REG_METER_SELECT = FpgaRegs::MeterSelect;
constexpr size_t REG_METER_DATA = FpgaRegs::MeterData;
constexpr size_t REG_PHASE_SELECT = FpgaRegs::PhaseSelect;
constexpr size_t REG_PHASE_DATA = FpgaRegs::PhaseData;

constexpr int PHASE_ENTRIES = 120;
constexpr int PHASE_BLOCK = 24;
constexpr int LOUD_ENTRIES = 256;
constexpr int LOUD_BLOCK = 16;
constexpr double FULL_SCALE_16 = 32767.0;
// Phase sums: squares of 16-bit samples over the block, shifted down 16 bits.
constexpr double PHASE_SCALE = 4800.0 * FULL_SCALE_16 * FULL_SCALE_16 / 65536.0;
// A 1080-line format at 25 frames a second, mode and frame locked.

struct Rings {
    uint64_t Owner = 0;  // serial of the chip the history belongs to
    uint64_t LastBlock = 0;
    bool Started = false;
    int PhaseWrite = PHASE_ENTRIES - 1;  // last entry written
    int LoudWrite = LOUD_ENTRIES - 1;
    uint32_t Phase[PHASE_ENTRIES] = {};
    uint64_t Loudness[LOUD_ENTRIES] = {};
    uint16_t TruePeak[LOUD_ENTRIES] = {};
};

std::mutex RingsLock;
std::map<const FpgaChip*, Rings>& AllRings() {
    static std::map<const FpgaChip*, Rings> Map;
    return Map;
}

// The largest of a 100 ms block of white noise sits about 4 RMS above zero.
constexpr double NOISE_CREST = 4.0;

// Peak amplitude of the tone (full scale 1.0) a mixer channel carries.
double ToneAmplitude(const MixerChannelResult& R) {
    if (!R.Audible || R.LevelDb <= -200.0) return 0.0;
    return std::pow(10.0, R.LevelDb / 20.0);
}

double NoiseRms(const MixerChannelResult& R) {
    if (!R.Audible || R.NoiseDb <= -200.0) return 0.0;
    return std::pow(10.0, R.NoiseDb / 20.0);
}

// Tone and noise are uncorrelated: their mean squares add.
double MeanSquare(const MixerChannelResult& R) {
    double a = ToneAmplitude(R), n = NoiseRms(R);
    return a * a / 2.0 + n * n;
}

double Peak(const MixerChannelResult& R) { return ToneAmplitude(R) + NOISE_CREST * NoiseRms(R); }

// Mean of |H(f)|^2 of the K-weighting over the band: its gain for white noise.
double KWeightingWhiteNoiseGain() {
    static const double Gain = [] {
        constexpr int Steps = 2400;
        double Sum = 0.0;
        for (int i = 0; i < Steps; i++) Sum += KWeightingPowerGain((i + 0.5) * 24000.0 / Steps);
        return Sum / Steps;
    }();
    return Gain;
}

// Mean of the product of two mixer channels' samples: the tones' part when
// they share a frequency, and the noise's when both carry the same input.
double CrossMean(const MixerChannelResult& A, const MixerChannelResult& B) {
    double Cross = 0.0;
    double a = ToneAmplitude(A), b = ToneAmplitude(B);
    if (a > 0 && b > 0 && A.Source.FrequencyHz == B.Source.FrequencyHz) {
        double Delta = (B.Source.PhaseDeg - A.Source.PhaseDeg) * M_PI / 180.0;
        Cross += a * b / 2.0 * std::cos(Delta);
    }
    if (A.Bank == B.Bank && A.Channel == B.Channel) Cross += NoiseRms(A) * NoiseRms(B);
    return Cross;
}

uint16_t Linear16(double Amplitude) {
    double v = std::round(Amplitude * FULL_SCALE_16);
    return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

uint32_t Clamp32(double v) {
    return static_cast<uint32_t>(v < 0 ? 0 : (v > 4294967295.0 ? 4294967295.0 : v));
}

void WriteBlock(const FpgaChip& Chip, Rings& R) {
    MixerChannelResult Ch[FPGA_CHANNELS];
    for (int d = 0; d < FPGA_CHANNELS; d++) Ch[d] = Chip.MixerChannel(d);
    int Base = (R.PhaseWrite + 1) % PHASE_ENTRIES;
    for (int p = 0; p < FPGA_CHANNELS / 2; p++) {
        const MixerChannelResult& A = Ch[2 * p];
        const MixerChannelResult& B = Ch[2 * p + 1];
        R.Phase[Base + 3 * p] = Clamp32(MeanSquare(A) * PHASE_SCALE);
        int32_t AxB = static_cast<int32_t>(std::lround(CrossMean(A, B) * PHASE_SCALE));
        R.Phase[Base + 3 * p + 1] = static_cast<uint32_t>(AxB);
        R.Phase[Base + 3 * p + 2] = Clamp32(MeanSquare(B) * PHASE_SCALE);
    }
    R.PhaseWrite = (Base + PHASE_BLOCK - 1) % PHASE_ENTRIES;
    for (int d = 0; d < FPGA_CHANNELS; d++) {
        int Entry = (R.LoudWrite + 1 + d) % LOUD_ENTRIES;
        double a = ToneAmplitude(Ch[d]), n = NoiseRms(Ch[d]);
        double Weighted =
            a * a / 2.0 * KWeightingPowerGain(Ch[d].Source.FrequencyHz) + n * n * KWeightingWhiteNoiseGain();
        R.Loudness[Entry] = static_cast<uint64_t>(Weighted * FPGA_LOUDNESS_FULL_SCALE);
        R.TruePeak[Entry] = Linear16(Peak(Ch[d]));
    }
    R.LoudWrite = (R.LoudWrite + LOUD_BLOCK) % LOUD_ENTRIES;
}

// Writes the blocks that came due since the last look (a ring's worth at most).
Rings& Advance(const FpgaChip& Chip) {
    Rings& R = AllRings()[&Chip];
    uint64_t Block = Clock::NowNs() / FPGA_BLOCK_NS;
    // A new chip (even at a freed one's address), or a clock set back, starts over.
    if (!R.Started || R.Owner != Chip.Serial() || Block < R.LastBlock) {
        R = Rings();
        R.Started = true;
        R.Owner = Chip.Serial();
        R.LastBlock = Block;
        // The rings hold history from the start, as they do after power-up.
        for (int b = 0; b < LOUD_ENTRIES / LOUD_BLOCK; b++) WriteBlock(Chip, R);
        return R;
    }
    uint64_t Due = Block > R.LastBlock ? Block - R.LastBlock : 0;
    if (Due > LOUD_ENTRIES / LOUD_BLOCK) Due = LOUD_ENTRIES / LOUD_BLOCK;
    for (uint64_t i = 0; i < Due; i++) WriteBlock(Chip, R);
    if (Block > R.LastBlock) R.LastBlock = Block;
    return R;
}

bool AnyPresent(const FpgaChip& Chip, int Bank) {
    for (int c = 0; c < FPGA_CHANNELS; c++)
        if (Chip.Input(Bank, c).Present) return true;
    return false;
}

uint8_t GlobalStatus(const FpgaChip& Chip) {
    uint8_t Status = 0;  // both SFP cages hold plain modules
    if (!AnyPresent(Chip, FPGA_BANK_SDI_A)) Status |= 0x04;
    if (!AnyPresent(Chip, FPGA_BANK_SDI_B)) Status |= 0x08;
    // Bit 5: a MADI stream; bit 7: none on the coaxial input, bit 6: none on the optical one.
    if (AnyPresent(Chip, FPGA_BANK_MADI)) Status |= Chip.MadiOnOptical() ? 0xA0 : 0x60;
    return Status;
}

uint8_t Byte(uint64_t Value, int FromTop, int Width) {
    return static_cast<uint8_t>(Value >> (8 * (Width - 1 - FromTop)));
}

// The board description's "encoder": {"steps": N} is the total of steps the
// front panel's encoder was turned; each change turns the FPGA's counter by
// the difference.
void FollowEncoder(const json_t* pDescription) {
    static long LastSteps = 0;
    const json_t* pSteps = json_object_get(json_object_get(pDescription, "encoder"), "steps");
    if (!json_is_integer(pSteps)) return;
    long Steps = static_cast<long>(json_integer_value(pSteps));
    auto pFpga = BoardFpga();
    if (pFpga == nullptr || Steps == LastSteps) return;
    long Turn = Steps - LastSteps;
    LastSteps = Steps;
    pFpga->AddEncoderSteps(static_cast<int>(Turn < -100000 ? -100000 : (Turn > 100000 ? 100000 : Turn)));
}

}  // namespace

double KWeightingPowerGain(double FrequencyHz) {
    static const double Shelf[2][3] = {{1.53512485958697, -2.69169618940638, 1.19839281085285},
                                       {1.0, -1.69065929318241, 0.73248077421585}};
    static const double HighPass[2][3] = {{1.0, -2.0, 1.0}, {1.0, -1.99004745483398, 0.99007225036621}};
    std::complex<double> z = std::polar(1.0, -2.0 * M_PI * FrequencyHz / 48000.0);
    double Gain = 1.0;
    for (const auto* Stage : {Shelf, HighPass}) {
        std::complex<double> Num = Stage[0][0] + Stage[0][1] * z + Stage[0][2] * z * z;
        std::complex<double> Den = Stage[1][0] + Stage[1][1] * z + Stage[1][2] * z * z;
        Gain *= std::norm(Num / Den);
    }
    return Gain;
}

bool FpgaMeasuredRegisterRead(const FpgaChip& Chip, size_t Register, uint8_t* pValue) {
    static const int EncoderListener = AddDescriptionListener(FollowEncoder);
    (void)EncoderListener;
    switch (Register) {
        case REG_GLOBAL_STATUS:
            *pValue = GlobalStatus(Chip);
            return true;
        case REG_PLL_STATUS:
            *pValue = Chip.PllStatus();
            return true;
        case REG_FORMAT_A:
        case REG_FORMAT_A + 1:
        case REG_FORMAT_B:
        case REG_FORMAT_B + 1: {
            const int Bank = Register < REG_FORMAT_B ? FPGA_BANK_SDI_A : FPGA_BANK_SDI_B;
            bool Msb = (Register & 1) == 0;
            *pValue = AnyPresent(Chip, Bank) ? Chip.SdiFormatByte(Bank, Msb) : (Msb ? 0x00 : 0xFF);
            return true;
        }
        default:
            break;
    }
    if (Register >= REG_METER_DATA && Register < REG_METER_DATA + 4) {
        MixerChannelResult R = Chip.MixerChannel(Chip.Get(REG_METER_SELECT) % FPGA_CHANNELS);
        // Average (RMS) first, then peak.
        uint16_t Value =
            Register < REG_METER_DATA + 2 ? Linear16(std::sqrt(MeanSquare(R))) : Linear16(Peak(R));
        *pValue = Byte(Value, static_cast<int>((Register - REG_METER_DATA) % 2), 2);
        return true;
    }
    bool Phase = Register == REG_PHASE_WR || (Register >= REG_PHASE_DATA && Register < REG_PHASE_DATA + 4);
    bool Loud = Register == REG_LOUD_WR || (Register >= REG_LOUD_SUM && Register < REG_LOUD_SUM + 8) ||
                Register == REG_TRUE_PEAK || Register == REG_TRUE_PEAK + 1;
    if (!Phase && !Loud) return false;
    std::lock_guard<std::mutex> Guard(RingsLock);
    Rings& R = Advance(Chip);
    if (Register == REG_PHASE_WR) {
        *pValue = static_cast<uint8_t>(R.PhaseWrite);
    } else if (Register >= REG_PHASE_DATA && Register < REG_PHASE_DATA + 4) {
        uint32_t Entry = R.Phase[Chip.Get(REG_PHASE_SELECT) % PHASE_ENTRIES];
        *pValue = Byte(Entry, static_cast<int>(Register - REG_PHASE_DATA), 4);
    } else if (Register == REG_LOUD_WR) {
        *pValue = static_cast<uint8_t>(R.LoudWrite);
    } else if (Register >= REG_LOUD_SUM && Register < REG_LOUD_SUM + 8) {
        *pValue = Byte(R.Loudness[Chip.Get(REG_LOUD_SELECT)], static_cast<int>(Register - REG_LOUD_SUM), 8);
    } else {
        *pValue = Byte(R.TruePeak[Chip.Get(REG_LOUD_SELECT)], static_cast<int>(Register - REG_TRUE_PEAK), 2);
    }
    return true;
}

}  // namespace Sim
