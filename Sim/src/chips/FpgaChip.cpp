// The FPGA on SPI bus 2, chip select 0, with a signal model of its inputs.
#include <atomic>
#include <cmath>
#include <cstring>

#include "Contracts/FpgaRegs.h"
#include "Sim/AudioChips.h"
#include "Sim/FpgaMeasurements.h"

namespace Sim {

namespace {

constexpr size_t REG_GLOBAL_CONTROL = FpgaRegs::GlobalControl;
constexpr size_t REG_ROUTER = FpgaRegs::OutputRouter;
constexpr size_t REG_AUDIO_CONTROL = FpgaRegs::AudioControl;
constexpr uint8_t AOIP_LOCKED_BIT = 0x08;
constexpr uint8_t RESYNC_BIT = 0x01;
constexpr size_t REG_CLOCK_SELECT = FpgaRegs::ClockSelect;
constexpr size_t REG_AES_CONTROL = FpgaRegs::AesControl;
constexpr size_t REG_DIE_TEMP = FpgaRegs::DieTemperature;
constexpr size_t REG_XLR_CONTROL = FpgaRegs::BsControl;
constexpr size_t REG_BANK_SELECT = FpgaRegs::BankSelect;
constexpr size_t REG_BANK_WINDOW = FpgaRegs::BankWindow;
constexpr size_t REG_DELAY_MAP = FpgaRegs::DelayMap;
constexpr size_t REG_DELAY_DATA = FpgaRegs::DelayData;
constexpr size_t REG_TRIM_MAP = FpgaRegs::TrimMap;
constexpr size_t REG_TRIM_DATA = FpgaRegs::TrimData;
constexpr size_t REG_ENCODER = FpgaRegs::Encoder;
constexpr size_t REG_REFERENCE = FpgaRegs::ReferenceLevel;
constexpr size_t REG_MASTER_LEFT = FpgaRegs::MasterLeft;
constexpr size_t REG_MASTER_RIGHT = FpgaRegs::MasterRight;
// Gain coefficients are fixed-point numbers in which 16384 is a gain of 1.
constexpr double UNITY = 16384.0;
// Used in place of minus infinity. Code that adds up levels must leave out values that are not
// above it.
constexpr double SILENT_DB = -200.0;

// Indexed by bank number. The names are also the keys under "inputs" in the description, so a
// rename changes both the input format and the published state.
const char* const BankNames[FPGA_NUM_BANKS] = {"none", "madi",  "sdi_a", "sdi_b",
                                               "aoip", "dolby", "aes",   "analog"};
// Indexed by the router's 2-bit field, in which bit 0 feeds the right output and bit 1 the left.
const char* const OutputNames[4] = {"none", "right", "left", "both"};

void ReadSignal(const json_t* pObject, InputSignal* pSignal) {
    // Only fields that are present and of the right type are copied; the rest of the signal stays
    // as it was. ApplyInputs relies on this to lay bank and channel settings over the defaults.
    if (!json_is_object(pObject)) return;
    const json_t* p = json_object_get(pObject, "present");
    if (json_is_boolean(p)) pSignal->Present = json_is_true(p);
    p = json_object_get(pObject, "silent");
    if (json_is_boolean(p)) pSignal->Silent = json_is_true(p);
    p = json_object_get(pObject, "level_db");
    if (json_is_number(p)) pSignal->LevelDb = json_number_value(p);
    p = json_object_get(pObject, "frequency_hz");
    if (json_is_number(p)) pSignal->FrequencyHz = json_number_value(p);
    p = json_object_get(pObject, "phase_deg");
    if (json_is_number(p)) pSignal->PhaseDeg = json_number_value(p);
    p = json_object_get(pObject, "noise_db");
    if (json_is_number(p)) pSignal->NoiseDb = json_number_value(p);
    p = json_object_get(pObject, "dolby");
    if (json_is_string(p)) {
        const std::string Kind = json_string_value(p);
        // An unknown name gives 0, as null does below, whereas a missing key keeps the inherited
        // kind.
        pSignal->Bitstream = Kind == "E" ? 1 : (Kind == "DD" ? 2 : (Kind == "DD+" ? 3 : 0));
    } else if (json_is_null(p)) {
        pSignal->Bitstream = 0;
    }
}

constexpr size_t REG_DOLBY_SOURCE = FpgaRegs::DolbySource;
constexpr size_t REG_MADI_SELECTS = FpgaRegs::MadiSelects;
constexpr size_t REG_AOIP_GROUP_ADDRESS = FpgaRegs::AoipGroupAddress;
constexpr size_t REG_AOIP_GROUP_DATA = FpgaRegs::AoipGroupData;
constexpr size_t REG_BS_DETECT_SDI_A = FpgaRegs::BsDetectSdiA;
constexpr size_t REG_BS_DETECT_SDI_B = FpgaRegs::BsDetectSdiB;
constexpr size_t REG_BS_DETECT_AES = FpgaRegs::BsDetectAes;
constexpr size_t REG_BS_CONTROL = FpgaRegs::BsControl;
constexpr uint8_t BS_PA_NA_ENABLES = 0x0C;

// The detection and auto-mute bypass registers of a bank.
size_t DetectRegister(int Bank) {
    // The bypass register follows directly after the returned one, so callers add 1 for it. Banks
    // other than the two SDI ones all get the AES register.
    return Bank == FPGA_BANK_SDI_A ? REG_BS_DETECT_SDI_A
                                   : (Bank == FPGA_BANK_SDI_B ? REG_BS_DETECT_SDI_B : REG_BS_DETECT_AES);
}

std::atomic<uint64_t> StateSequence{0};

// Registers the state document shows as they stand.
bool ShownInState(size_t Register) {
    // Everything the routes and the Dolby section read: MADI port select,
    // router, audio control, clocks, decoder source, MADI selects, the
    // detection and bypass registers.
    return (Register >= 0x02 && Register <= REG_DOLBY_SOURCE) ||
           (Register >= REG_MADI_SELECTS && Register < REG_MADI_SELECTS + FPGA_CHANNELS) ||
           (Register >= REG_BS_DETECT_SDI_A && Register <= REG_BS_DETECT_AES + 1) ||
           Register == REG_XLR_CONTROL || (Register >= REG_REFERENCE && Register < REG_MASTER_RIGHT + 2);
}

double GainDb(uint16_t Coefficient) {
    // Zero has no logarithm and gets the silent level. A coefficient of 8192 gives 20 * log10(0.5)
    // = -6.02 dB.
    return Coefficient == 0 ? SILENT_DB : 20.0 * std::log10(Coefficient / UNITY);
}

}  // namespace

// One counter serves the whole process, so numbers taken by different chips can be put in order.
// The first one is 1.
uint64_t NextStateSequence() { return ++StateSequence; }

std::shared_ptr<FpgaChip> BoardFpga() {
    // The result is null when the chip at that place is not an FpgaChip, so callers must test it.
    return std::dynamic_pointer_cast<FpgaChip>(Board::Instance().GetSpiChip(2, 0));
}

// Gives each FpgaChip object its own number, even when a new one takes the memory address of an
// old one.
static std::atomic<uint64_t> NextFpgaSerial{1};

FpgaChip::FpgaChip(const json_t* pDescription)
    : SpiRegisterFileChip(FpgaRegs::Count, FpgaRegs::ReadFlag), SerialNumber(NextFpgaSerial++) {
    // A mux value of 15 is past the last bank, so MixerChannel finds no source for a channel until
    // the program routes it.
    std::memset(Banks, 15, sizeof(Banks));
    std::memset(Trims, 0, sizeof(Trims));
    std::memset(Delays, 0, sizeof(Delays));
    Regs[FpgaRegs::Version] = 0xA3;
    Regs[FpgaRegs::Version + 1] = 0x52;
    SetDieTemperature(45.0);
    SetReadOnly(FpgaRegs::Version);
    SetReadOnly(FpgaRegs::Version + 1);
    SetReadOnly(REG_DIE_TEMP);
    // Channel d feeds mixer channel d until the selects are written.
    for (int d = 0; d < FPGA_CHANNELS; d++) {
        Regs[REG_MADI_SELECTS + d] = static_cast<uint8_t>(d);
        // These selects count from 1, so a stored 1 means channel 0 and a stored 0 means no
        // channel.
        AoipSelects[d] = static_cast<uint8_t>(d + 1);
    }
    // PA and NA detection are on after reset.
    Regs[REG_BS_CONTROL] = BS_PA_NA_ENABLES;
    // The description comes last because its values have to override the defaults set above.
    if (pDescription != nullptr) UpdateFromJson(pDescription);
}

void FpgaChip::SetDieTemperature(double Celsius) {
    // Inverts Celsius = raw * 0.98433 - 21.16. For 45.0 this is 66.16 / 0.98433 = 67.2, stored as
    // 67. Results outside one byte are clamped on the next line.
    double Raw = std::lround((Celsius + 21.16) / 0.98433);
    Regs[REG_DIE_TEMP] = static_cast<uint8_t>(Raw < 0 ? 0 : (Raw > 255 ? 255 : Raw));
}

bool FpgaChip::UpdateFromJson(const json_t* pDescription) {
    long Version = JsonMember(pDescription, "version", -2);
    // The version is one number with its high byte stored first: 41810 is 0xA352. The default of
    // -2 leaves the registers alone.
    if (Version >= 0) {
        Regs[FpgaRegs::Version] = static_cast<uint8_t>(Version >> 8);
        Regs[FpgaRegs::Version + 1] = static_cast<uint8_t>(Version);
    }
    const json_t* pTemp = json_object_get(pDescription, "die_temp_c");
    if (json_is_number(pTemp)) SetDieTemperature(json_number_value(pTemp));
    long Raw = JsonMember(pDescription, "die_temp_raw", -2);
    // Applied after the Celsius value, so the raw one wins when both are given.
    if (Raw >= 0 && Raw <= 255) Regs[REG_DIE_TEMP] = static_cast<uint8_t>(Raw);
    // Runs even when there is no "inputs" object, and all signals then go back to their defaults.
    ApplyInputs(json_object_get(pDescription, "inputs"));
    StateDirty = true;
    // Published at once, since no SPI transfer may follow to do it.
    PublishState();
    return false;
}

void FpgaChip::ApplyInputs(const json_t* pInputs) {
    const json_t* pPort = json_object_get(json_object_get(pInputs, "madi"), "port");
    // A missing port, or a name other than "optical", counts as coaxial.
    MadiOptical = json_is_string(pPort) && std::string(json_string_value(pPort)) == "optical";
    for (int i = 0; i < 2; i++) {
        const json_t* pSdi = json_object_get(pInputs, i == 0 ? "sdi_a" : "sdi_b");
        const long Format = JsonMember(pSdi, "format", 0);
        const long Rate = JsonMember(pSdi, "rate", 5);
        const bool Locked = !json_is_false(json_object_get(pSdi, "locked"));
        // The lock bits and flags fill the first byte. The second packs format and rate into its
        // two halves, so format 2 with rate 5 gives 0x25.
        SdiFormat[i][0] = static_cast<uint8_t>(
            (Locked ? 0x90 : 0x00) | (json_is_true(json_object_get(pSdi, "fractional")) ? 0x02 : 0) |
            (json_is_true(json_object_get(pSdi, "progressive")) ? 0x01 : 0));
        SdiFormat[i][1] = static_cast<uint8_t>((Format & 0x0F) << 4 | (Rate & 0x0F));
        SdiPllLocked[i] = !json_is_false(json_object_get(pSdi, "pll_locked"));
    }
    InputSignal Default;
    ReadSignal(json_object_get(pInputs, "default"), &Default);
    for (int Bank = FPGA_BANK_MADI; Bank < FPGA_NUM_BANKS; Bank++) {
        const json_t* pBank = json_object_get(pInputs, BankNames[Bank]);
        // Settings come in layers: the common default, then the bank, then the channel. Each layer
        // replaces only the fields it names.
        InputSignal BankSignal = Default;
        ReadSignal(pBank, &BankSignal);
        const json_t* pChannels = json_object_get(pBank, "channels");
        for (int Channel = 0; Channel < FPGA_CHANNELS; Channel++) {
            InputSignal Signal = BankSignal;
            // The second channel of a pair lags by the pair's phase relation.
            if ((Channel & 1) == 0) Signal.PhaseDeg = 0.0;
            // Read after the phase reset above, so a phase given for an even channel itself still
            // counts.
            ReadSignal(json_object_get(pChannels, std::to_string(Channel).c_str()), &Signal);
            Inputs[Bank][Channel] = Signal;
        }
    }
}

const InputSignal& FpgaChip::Input(int Bank, int Channel) const { return Inputs[Bank][Channel]; }

void FpgaChip::SetInput(int Bank, int Channel, const InputSignal& Signal) {
    Inputs[Bank][Channel] = Signal;
    // Input changes arrive outside an SPI transfer, so the state is rebuilt here directly.
    StateDirty = true;
    PublishState();
}

bool FpgaChip::AesPairPresent(int Pair) const {
    if (Pair < 0 || Pair > 3) return false;
    // Pair 2, for example, is channels 4 and 5, and both must be present.
    return Inputs[FPGA_BANK_AES][2 * Pair].Present && Inputs[FPGA_BANK_AES][2 * Pair + 1].Present;
}

bool FpgaChip::SelectedClockPresent() const {
    // MADI, SDI and audio-over-IP clocks are judged by channel 0 of their bank, AES by the pair
    // that the AES control register picks. Setting 7 depends on no input, and unlisted settings
    // have no clock.
    switch (Regs[REG_CLOCK_SELECT]) {
        case 0:
            return Inputs[FPGA_BANK_MADI][0].Present;
        case 1:
            return Inputs[FPGA_BANK_SDI_A][0].Present;
        case 2:
            return AesPairPresent(Regs[REG_AES_CONTROL] & 0x03);
        case 3:
            return Inputs[FPGA_BANK_AOIP][0].Present;
        case 4:
            return Inputs[FPGA_BANK_SDI_B][0].Present;
        case 7:
            return true;
        default:
            return false;
    }
}

uint16_t FpgaChip::TrimCoefficient(int Channel) const {
    // Two bytes per channel, high byte first: channel 3 is in Trims[6] and Trims[7].
    return static_cast<uint16_t>(Trims[2 * Channel] << 8 | Trims[2 * Channel + 1]);
}

uint16_t FpgaChip::MasterGainLeft() const {
    return static_cast<uint16_t>(Regs[REG_MASTER_LEFT] << 8 | Regs[REG_MASTER_LEFT + 1]);
}

uint16_t FpgaChip::MasterGainRight() const {
    return static_cast<uint16_t>(Regs[REG_MASTER_RIGHT] << 8 | Regs[REG_MASTER_RIGHT + 1]);
}

uint16_t FpgaChip::ReferenceCoefficient() const {
    return static_cast<uint16_t>(Regs[REG_REFERENCE] << 8 | Regs[REG_REFERENCE + 1]);
}

bool FpgaChip::AoipLocked() const {
    if (!Inputs[FPGA_BANK_AOIP][0].Present) return false;
    auto pCard = Board::Instance().I2c<Sx1509Chip>(1, 0x3F);
    // Lock also depends on two port expanders: bits 12..10 of the one at 0x3F must read 0 or 1,
    // and the one at 0x3E must drive pin 15 high. If either chip is missing there is no lock.
    if (pCard == nullptr || ((pCard->InputLevels() >> 10) & 7u) > 1) return false;
    auto pEnable = Board::Instance().I2c<Sx1509Chip>(1, 0x3E);
    return pEnable != nullptr && pEnable->OutputLevel(15);
}

uint32_t FpgaChip::OutputRouter() const {
    // The low byte comes first here, unlike in the gain registers. Each mixer channel takes two
    // bits, so a value of 0x09 sends channel 0 to the right and channel 1 to the left.
    return static_cast<uint32_t>(Regs[REG_ROUTER]) | static_cast<uint32_t>(Regs[REG_ROUTER + 1]) << 8 |
           static_cast<uint32_t>(Regs[REG_ROUTER + 2]) << 16 |
           static_cast<uint32_t>(Regs[REG_ROUTER + 3]) << 24;
}

MixerChannelResult FpgaChip::MixerChannel(int MixerIndex) const {
    // The result is filled in step by step and returned early where the path breaks. Gain, delay
    // and output are therefore reported even for a channel with no source.
    MixerChannelResult R;
    R.Coefficient = TrimCoefficient(MixerIndex);
    R.DelayMs = Delays[MixerIndex];
    R.Output = static_cast<int>((OutputRouter() >> (2 * MixerIndex)) & 3u);
    // The master bank holds the source bank's number less one: 0 selects MADI, which is bank 1.
    const int Mux = Banks[FPGA_BANK_MASTER][MixerIndex];
    if (Mux > FPGA_BANK_ANALOG - 1) return R;
    const int Bank = Mux + 1;
    // MADI and audio-over-IP take the channel their select registers give
    // (audio-over-IP counts from 1).
    int Channel = Banks[Bank][MixerIndex];
    if (Bank == FPGA_BANK_MADI) Channel = Regs[REG_MADI_SELECTS + MixerIndex];
    // A select of 0 becomes -1 here, which the next check turns into no source.
    if (Bank == FPGA_BANK_AOIP) Channel = AoipSelects[MixerIndex] - 1;
    if (Channel < 0) return R;
    if (Channel >= FPGA_CHANNELS) return R;
    R.Bank = Bank;
    R.Channel = Channel;
    // R.Source is a copy, so clearing Present further down leaves the stored input as it was.
    R.Source = Inputs[Bank][Channel];
    if (Bank == FPGA_BANK_SDI_A || Bank == FPGA_BANK_SDI_B || Bank == FPGA_BANK_AES) {
        // Channels 4 and 5 share bit 2, so both give 0x04.
        const uint8_t Pair = static_cast<uint8_t>(1u << (Channel / 2));
        // A pair is muted while it carries a bit stream and its bypass bit is clear.
        R.AutoMuted = (BitstreamPairs(Bank) & Pair) != 0 && (Regs[DetectRegister(Bank) + 1] & Pair) == 0;
    }
    // MADI is heard on the input (coaxial or optical) the FPGA selects.
    if (Bank == FPGA_BANK_MADI && MadiOptical != MadiOpticalSelected()) R.Source.Present = false;
    // The decoder's outputs carry audio only while it is fed a bit stream.
    if (Bank == FPGA_BANK_DOLBY && !DecoderFed()) R.Source.Present = false;
    // Buffers held in resynchronisation (register 0x08 bit 0) pass nothing.
    if (R.AutoMuted || (Regs[REG_AUDIO_CONTROL] & RESYNC_BIT) != 0) return R;
    // Tone and noise are independent: a silent source that has noise can still be heard.
    const bool Tone = !R.Source.Silent;
    const bool Noise = R.Source.NoiseDb > SILENT_DB;
    R.Audible = R.Source.Present && (Tone || Noise) && R.Coefficient > 0;
    if (!R.Audible) return R;
    // Decibels add, so a -20 dB source with a coefficient of 8192 comes out at -26.02 dB.
    if (Tone) R.LevelDb = R.Source.LevelDb + GainDb(R.Coefficient);
    if (Noise) R.NoiseDb = R.Source.NoiseDb + GainDb(R.Coefficient);
    return R;
}

uint8_t FpgaChip::SdiFormatByte(int Bank, bool Msb) const {
    const int i = Bank == FPGA_BANK_SDI_B ? 1 : 0;
    return SdiFormat[i][Msb ? 0 : 1];
}

uint8_t FpgaChip::PllStatus() const {
    // Each input has one bit for locked and another for unlocked: 0x11 when both are locked, 0x22
    // when neither is.
    return static_cast<uint8_t>((SdiPllLocked[0] ? 0x01 : 0x02) | (SdiPllLocked[1] ? 0x10 : 0x20));
}

uint8_t FpgaChip::BitstreamPairs(int Bank) const {
    // One of the two enable bits is enough; detection stops only when both are clear.
    if ((Regs[REG_BS_CONTROL] & BS_PA_NA_ENABLES) == 0) return 0;
    if (Bank != FPGA_BANK_SDI_A && Bank != FPGA_BANK_SDI_B && Bank != FPGA_BANK_AES) return 0;
    // Bit p stands for channels 2p and 2p + 1. A stream on either channel marks the pair, but only
    // if that channel's signal is present.
    const int Pairs = Bank == FPGA_BANK_AES ? 4 : 8;
    uint8_t Bits = 0;
    for (int p = 0; p < Pairs; p++) {
        const InputSignal& A = Inputs[Bank][2 * p];
        const InputSignal& B = Inputs[Bank][2 * p + 1];
        if ((A.Present && A.Bitstream != 0) || (B.Present && B.Bitstream != 0))
            Bits = static_cast<uint8_t>(Bits | (1u << p));
    }
    return Bits;
}

bool FpgaChip::DecoderFed() const {
    const uint8_t Source = Regs[REG_DOLBY_SOURCE];
    // Bit 7 must be set for the decoder to run. Bit 6 then chooses SDI, with bit 5 for input B and
    // bits 2..0 for the pair, or else AES with the pair in bits 4..3. So 0xE2 is SDI B pair 2 and
    // 0x98 is AES pair 3.
    if ((Source & 0x80) == 0) return false;
    if (Source & 0x40) {
        const int Bank = (Source & 0x20) ? FPGA_BANK_SDI_B : FPGA_BANK_SDI_A;
        return (BitstreamPairs(Bank) & (1u << (Source & 0x07))) != 0;
    }
    return (BitstreamPairs(FPGA_BANK_AES) & (1u << ((Source >> 3) & 0x03))) != 0;
}

double FpgaChip::OutputLevelDb(bool Left) const {
    const uint16_t Master = Left ? MasterGainLeft() : MasterGainRight();
    if (Master == 0) return SILENT_DB;
    // Channels are added as powers, not as amplitudes: two tones at -20 dB give 0.01 + 0.01 =
    // 0.02, which is -16.99 dB.
    double Power = 0.0;
    for (int d = 0; d < FPGA_CHANNELS; d++) {
        MixerChannelResult R = MixerChannel(d);
        // Tests this side's bit in the router field, so a channel set to "both" counts in the left
        // and the right sum.
        if (!R.Audible || (R.Output & (Left ? 2 : 1)) == 0) continue;
        // In the tone's peak terms: a sine's peak squared is twice its mean
        // square, so the noise's mean square counts twice.
        if (R.LevelDb > SILENT_DB) Power += std::pow(10.0, R.LevelDb / 10.0);
        if (R.NoiseDb > SILENT_DB) Power += 2.0 * std::pow(10.0, R.NoiseDb / 10.0);
    }
    if (Power <= 0.0) return SILENT_DB;
    // The master gain applies to the finished sum, so it is added once at the end.
    return 10.0 * std::log10(Power) + GainDb(Master);
}

int FpgaChip::Transfer(std::vector<SpiSegment>& Segments) {
    // Register writes made in here only mark the state as dirty. Publishing waits until the
    // transfer is over, so a burst of writes rebuilds the document at most once.
    int Result = SpiRegisterFileChip::Transfer(Segments);
    // The card's lock follows chips outside this one; look at it per cycle.
    if (AoipLocked() != LastAoipLocked) StateDirty = true;
    if (StateDirty) PublishState();
    return Result;
}

void FpgaChip::RegisterWritten(size_t Register, uint8_t Value) {
    if (Register >= REG_BANK_WINDOW && Register < REG_BANK_WINDOW + FPGA_CHANNELS) {
        // The window shows one bank at a time, so the bank select has to be written first. With 5
        // selected, a write to the window's third register sets Banks[5][2].
        uint8_t& Cell = Banks[Regs[REG_BANK_SELECT] & 7][Register - REG_BANK_WINDOW];
        // Writing the value a cell already has does not cause a rebuild.
        StateDirty |= Cell != Value;
        Cell = Value;
        return;
    }
    switch (Register) {
        case REG_GLOBAL_CONTROL:
            // Counted on each write with bit 3 set, even if the value is the same as before.
            if (Value & 0x08) Resets++;
            // Its MADI input select shows in the routes.
            if (Shadow[Register] != Value) {
                // Shadow keeps the last value seen, because Regs already holds the new byte by the
                // time this method runs.
                Shadow[Register] = Value;
                StateDirty = true;
            }
            return;
        case REG_DELAY_DATA: {
            // There is one more delay cell than there are mixer channels, and map values past the
            // last cell wrap.
            uint8_t& Cell = Delays[Regs[REG_DELAY_MAP] % (FPGA_CHANNELS + 1)];
            StateDirty |= Cell != Value;
            Cell = Value;
            return;
        }
        case REG_AOIP_GROUP_DATA: {
            // The group address picks the mixer channel whose select is written, so it must be set
            // before the data.
            uint8_t& Cell = AoipSelects[Regs[REG_AOIP_GROUP_ADDRESS] % FPGA_CHANNELS];
            StateDirty |= Cell != Value;
            Cell = Value;
            return;
        }
        case REG_TRIM_DATA: {
            // The trim map counts bytes, not channels: 6 is the high byte of channel 3 and 7 its
            // low byte. A coefficient therefore takes two map and data writes.
            uint8_t& Cell = Trims[Regs[REG_TRIM_MAP] % (2 * FPGA_CHANNELS)];
            StateDirty |= Cell != Value;
            Cell = Value;
            return;
        }
        default:
            // The state is rebuilt only when a register it shows changed;
            // select and map registers (written every cycle) show nothing.
            if (ShownInState(Register) && Shadow[Register] != Value) {
                Shadow[Register] = Value;
                StateDirty = true;
            }
            return;
    }
}

uint8_t FpgaChip::RegisterRead(size_t Register) {
    uint8_t Measured = 0;
    // Asked first, so a register that the measurement code answers for never gets to the cases
    // below.
    if (FpgaMeasuredRegisterRead(*this, Register, &Measured)) return Measured;
    if (Register >= REG_BANK_WINDOW && Register < REG_BANK_WINDOW + FPGA_CHANNELS)
        return Banks[Regs[REG_BANK_SELECT] & 7][Register - REG_BANK_WINDOW];
    switch (Register) {
        case REG_DELAY_DATA:
            return Delays[Regs[REG_DELAY_MAP] % (FPGA_CHANNELS + 1)];
        case REG_TRIM_DATA:
            return Trims[Regs[REG_TRIM_MAP] % (2 * FPGA_CHANNELS)];
        case REG_AOIP_GROUP_DATA:
            return AoipSelects[Regs[REG_AOIP_GROUP_ADDRESS] % FPGA_CHANNELS];
        case REG_BS_DETECT_SDI_A:
            // Worked out from the inputs on each read, so a byte written to a detection register
            // does not show. The bypass register after it reads back as stored.
            return BitstreamPairs(FPGA_BANK_SDI_A);
        case REG_BS_DETECT_SDI_B:
            return BitstreamPairs(FPGA_BANK_SDI_B);
        case REG_BS_DETECT_AES:
            return BitstreamPairs(FPGA_BANK_AES);
        // Bit 3 reads the card's lock; what was written there is not kept.
        // Only a read with the read flag gets here: a cycle without it is a
        // write and clocks nothing out.
        case REG_AUDIO_CONTROL:
            // The lock is looked up at the moment of the read, so it can be newer than the
            // published state.
            return static_cast<uint8_t>((Regs[Register] & ~AOIP_LOCKED_BIT) |
                                        (AoipLocked() ? AOIP_LOCKED_BIT : 0));
        case REG_ENCODER: {
            // A signed count of steps since the last read.
            int Steps = EncoderCount < -128 ? -128 : (EncoderCount > 127 ? 127 : EncoderCount);
            // Steps that do not fit in a signed byte stay for later reads: 300 steps are read as
            // 127, 127 and 46.
            EncoderCount -= Steps;
            // Negative counts go out in two's complement, so -3 reads as 0xFD.
            return static_cast<uint8_t>(static_cast<int8_t>(Steps));
        }
        default:
            return Regs[Register];
    }
}

void FpgaChip::PublishState() {
    // The whole document is built from the current registers and inputs, so one call covers all
    // changes marked so far.
    StateDirty = false;
    Builds++;
    json_t* pRoot = json_object();
    json_t* pGain = json_object();
    json_object_set_new(pGain, "left", json_integer(MasterGainLeft()));
    json_object_set_new(pGain, "right", json_integer(MasterGainRight()));
    json_object_set_new(pRoot, "master_gain", pGain);
    json_object_set_new(pRoot, "aes_outputs_muted", json_boolean(AesOutputsMuted()));
    // Takes a new number only when the mute state has flipped; other rebuilds repeat the old one.
    if (AesOutputsMuted() != LastAesMuted) {
        LastAesMuted = AesOutputsMuted();
        AesMuteSequence = NextStateSequence();
    }
    json_object_set_new(pRoot, "aes_mute_seq", json_integer(static_cast<json_int_t>(AesMuteSequence)));
    json_object_set_new(pRoot, "xlr_muted", json_boolean(XlrMuted()));
    json_object_set_new(pRoot, "clock_select", json_integer(Regs[REG_CLOCK_SELECT]));
    json_object_set_new(pRoot, "aes_clock_pair", json_integer(Regs[REG_AES_CONTROL] & 0x03));
    json_t* pDolby = json_object();
    json_object_set_new(pDolby, "source", json_integer(Regs[REG_DOLBY_SOURCE]));
    json_object_set_new(pDolby, "clocks", json_boolean((Regs[REG_DOLBY_SOURCE] & 0x80) != 0));
    json_object_set_new(pDolby, "fed", json_boolean(DecoderFed()));
    json_object_set_new(pDolby, "bypass_sdi_a", json_integer(Regs[REG_BS_DETECT_SDI_A + 1]));
    json_object_set_new(pDolby, "bypass_sdi_b", json_integer(Regs[REG_BS_DETECT_SDI_B + 1]));
    json_object_set_new(pDolby, "bypass_aes", json_integer(Regs[REG_BS_DETECT_AES + 1]));
    json_object_set_new(pRoot, "dolby", pDolby);
    // The lock bit is masked out because a program's write to it has no meaning; the real lock is
    // given under "aoip_locked".
    json_object_set_new(pRoot, "audio_control", json_integer(Regs[REG_AUDIO_CONTROL] & ~AOIP_LOCKED_BIT));
    // Remembered so that Transfer can notice when the lock changes without a register write.
    LastAoipLocked = AoipLocked();
    json_object_set_new(pRoot, "aoip_locked", json_boolean(LastAoipLocked));
    json_t* pReference = json_object();
    const uint16_t Reference = ReferenceCoefficient();
    json_object_set_new(pReference, "gain", json_integer(Reference));
    // Multiplying by 100, rounding and dividing again keeps two decimals, so a coefficient of 8192
    // shows as -6.02.
    json_object_set_new(pReference, "gain_db", json_real(std::round(GainDb(Reference) * 100.0) / 100.0));
    json_object_set_new(pRoot, "reference_level", pReference);
    json_object_set_new(pRoot, "clock_present", json_boolean(SelectedClockPresent()));
    json_t* pRoutes = json_array();
    for (int d = 0; d < FPGA_CHANNELS; d++) {
        MixerChannelResult R = MixerChannel(d);
        json_t* pRoute = json_object();
        json_object_set_new(pRoute, "input", json_string(BankNames[R.Bank]));
        json_object_set_new(pRoute, "channel", json_integer(R.Channel));
        // R.Output comes from a 2-bit field, so the index stays within the four names.
        json_object_set_new(pRoute, "output", json_string(OutputNames[R.Output]));
        json_object_set_new(pRoute, "gain", json_integer(R.Coefficient));
        json_object_set_new(pRoute, "delay_ms", json_integer(R.DelayMs));
        json_object_set_new(pRoute, "audible", json_boolean(R.Audible));
        json_object_set_new(pRoute, "auto_muted", json_boolean(R.AutoMuted));
        json_object_set_new(pRoute, "level_db", json_real(std::round(R.LevelDb * 100.0) / 100.0));
        json_object_set_new(pRoute, "noise_db", json_real(std::round(R.NoiseDb * 100.0) / 100.0));
        // The array takes over the route's reference, so pRoute needs no release of its own.
        json_array_append_new(pRoutes, pRoute);
    }
    json_object_set_new(pRoot, "routes", pRoutes);
    // Each side runs MixerChannel again over all the channels, so these levels follow the same
    // rules as the routes listed above.
    json_object_set_new(pRoot, "left_level_db", json_real(std::round(OutputLevelDb(true) * 100.0) / 100.0));
    json_object_set_new(pRoot, "right_level_db", json_real(std::round(OutputLevelDb(false) * 100.0) / 100.0));
    State::Set("fpga", pRoot);
    json_decref(pRoot);
}

}  // namespace Sim
