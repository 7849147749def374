#pragma once
// Models of the audio board's chips: the FPGA with its signal model, the
// clock chips, the AES receivers, the sample-rate converter, the DAC, the
// class-D amplifiers and the expanders whose pins the state file shows.

#include <jansson.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Sim/SimBoard.h"
#include "Sim/SimModels.h"

namespace Sim {

// ---- FPGA ---------------------------------------------------------------------
// Banks as the FPGA numbers them behind its matrix window.
enum FpgaBank : int {
    FPGA_BANK_MASTER = 0,
    FPGA_BANK_MADI = 1,
    FPGA_BANK_SDI_A = 2,
    FPGA_BANK_SDI_B = 3,
    FPGA_BANK_AOIP = 4,
    FPGA_BANK_DOLBY = 5,
    FPGA_BANK_AES = 6,
    FPGA_BANK_ANALOG = 7,
    FPGA_NUM_BANKS = 8,
};
constexpr int FPGA_CHANNELS = 16;

// What arrives on one input channel.
struct InputSignal {
    bool Present = true;     // the source is connected (its clock can lock)
    bool Silent = false;     // present but carrying digital silence
    double LevelDb = -20.0;  // dBFS of the tone
    double FrequencyHz = 1000.0;
    double PhaseDeg = 0.0;  // relative to the other channel of its pair
    // RMS dBFS of white noise added to the tone, independent of every other
    // input; -200 (or below) is none. A silent input still carries it.
    double NoiseDb = -200.0;
    // A data burst instead of audio: 0 PCM, 1 Dolby E, 2 Dolby Digital,
    // 3 Dolby Digital Plus ("dolby": "E", "DD", "DD+").
    int Bitstream = 0;
};

// One mixer channel after routing and trim.
struct MixerChannelResult {
    int Bank = 0;  // 0: no input
    int Channel = 0;
    InputSignal Source;
    uint16_t Coefficient = 0;  // trim gain, unity 16384
    uint8_t DelayMs = 0;
    int Output = 0;           // 0 none, 1 right, 2 left, 3 both
    bool Audible = false;     // a present source with a tone or noise, and a gain above 0
    bool AutoMuted = false;   // its pair carries a bit stream and the auto-mute is armed
    double LevelDb = -200.0;  // tone level plus trim gain; -200 without a tone
    double NoiseDb = -200.0;  // noise RMS plus trim gain; -200 without noise
};

class FpgaChip : public SpiRegisterFileChip {
public:
    explicit FpgaChip(const json_t* pDescription = nullptr);
    int Transfer(std::vector<SpiSegment>& Segments) override;
    bool UpdateFromJson(const json_t* pDescription) override;

    // Signal model. Bank is FPGA_BANK_MADI..FPGA_BANK_ANALOG.
    const InputSignal& Input(int Bank, int Channel) const;
    void SetInput(int Bank, int Channel, const InputSignal& Signal);
    // Whether the clock source the FPGA selects (register 0x09, and the AES
    // pair of register 0x0A) is present.
    bool SelectedClockPresent() const;
    bool AesPairPresent(int Pair) const;

    uint8_t BankColumn(int Bank, int Column) const { return Banks[Bank][Column]; }
    uint16_t TrimCoefficient(int Channel) const;
    uint8_t Delay(int Index) const { return Delays[Index]; }
    uint16_t MasterGainLeft() const;
    uint16_t MasterGainRight() const;
    uint32_t OutputRouter() const;
    bool AesOutputsMuted() const { return (Regs[0x0A] & 0x08) != 0; }
    bool XlrMuted() const { return (Regs[0x2C] & 0x80) != 0; }
    int ResetCount() const { return Resets; }
    MixerChannelResult MixerChannel(int MixerIndex) const;
    // Level on the left or right monitor output (after master gain), dBFS;
    // -200 when nothing is heard.
    double OutputLevelDb(bool Left) const;
    void AddEncoderSteps(int Steps) { EncoderCount += Steps; }
    void SetDieTemperature(double Celsius);
    // The audio-over-IP card's stream is locked: a card of a known type is
    // fitted (expander C on bus 1 answers, its major revision straps 0 or 1),
    // it is out of reset (expander B drives its enable pin high) and the
    // stream is present on the audio-over-IP input.
    bool AoipLocked() const;
    uint16_t ReferenceCoefficient() const;
    // Bit p: pair p of the bank carries a bit stream the detector sees.
    uint8_t BitstreamPairs(int Bank) const;
    // The decoder's clocks run and its selected pair carries a bit stream.
    bool DecoderFed() const;
    // The MADI stream arrives on the optical input ("madi": {"port": "optical"}).
    bool MadiOnOptical() const { return MadiOptical; }
    // The SDI receiver's format bytes (registers 0x42/0x43, 0x44/0x45) while a
    // stream is present, from "sdi_a"/"sdi_b": "format", "rate", "progressive",
    // "fractional", "locked"; and the PLL status (0x40) from "pll_locked".
    uint8_t SdiFormatByte(int Bank, bool Msb) const;
    uint8_t PllStatus() const;
    // Register 0x02 bit 4 selects the optical MADI input.
    bool MadiOpticalSelected() const { return (Regs[0x02] & 0x10) != 0; }
    // Tells chips apart over the process, even one built where a freed one was.
    uint64_t Serial() const { return SerialNumber; }
    // How often the state document was built.
    uint64_t StateBuilds() const { return Builds; }

protected:
    void RegisterWritten(size_t Register, uint8_t Value) override;
    uint8_t RegisterRead(size_t Register) override;

private:
    void ApplyInputs(const json_t* pInputs);
    const uint64_t SerialNumber;
    void PublishState();
    uint8_t Banks[FPGA_NUM_BANKS][FPGA_CHANNELS];
    uint8_t Trims[2 * FPGA_CHANNELS];
    uint8_t Delays[FPGA_CHANNELS + 1];
    InputSignal Inputs[FPGA_NUM_BANKS][FPGA_CHANNELS];
    uint8_t Shadow[128] = {};            // register values the state file last saw
    uint8_t AoipSelects[FPGA_CHANNELS];  // 1-based audio-over-IP channel of each mixer channel
    bool MadiOptical = false;
    uint8_t SdiFormat[2][2] = {{0x90, 0x05}, {0x90, 0x05}};  // SDI A, SDI B: MSB, LSB
    bool SdiPllLocked[2] = {true, true};
    int EncoderCount = 0;
    int Resets = 0;
    bool StateDirty = true;
    bool LastAesMuted = false;
    bool LastAoipLocked = false;
    uint64_t AesMuteSequence = 0;
    uint64_t Builds = 0;
};

// The board's FPGA (SPI bus 2, chip select 0); null when none is fitted.
std::shared_ptr<FpgaChip> BoardFpga();

// ---- clock chips --------------------------------------------------------------
// Si5338 clock generator: two register pages (255 selects), status 218.
class Si5338Chip : public RegisterFileChip {
public:
    explicit Si5338Chip(const json_t* pDescription = nullptr);
    bool UpdateFromJson(const json_t* pDescription) override;
    void SetStable(bool IsStable) { Stable = IsStable; }
    uint8_t PageRegister(int Page, size_t Register) const { return Pages[Page][Register]; }
    int SoftResets() const { return Resets; }

protected:
    void RegisterWritten(size_t Register, uint8_t Value) override;
    uint8_t RegisterRead(size_t Register) override;

private:
    uint8_t Pages[2][256];
    bool Stable = true;
    int Resets = 0;
};

// Si5324 clock regenerator: bit 0 of register 130 set while stable.
class Si5324Chip : public RegisterFileChip {
public:
    explicit Si5324Chip(const json_t* pDescription = nullptr);
    bool UpdateFromJson(const json_t* pDescription) override;
    void SetStable(bool IsStable) { Stable = IsStable; }

protected:
    uint8_t RegisterRead(size_t Register) override;

private:
    bool Stable = true;
};

// CS2K clock multiplier: the map byte's bit 7 is auto-increment; bit 7 of
// register 2 reads 1 while unlocked. It locks when enabled, with a ratio, and
// the FPGA's selected clock source present.
class Cs2kChip : public RegisterFileChip {
public:
    explicit Cs2kChip(const json_t* pDescription = nullptr);
    int OnWrite(const uint8_t* pData, size_t NumBytes) override;
    bool UpdateFromJson(const json_t* pDescription) override;
    bool Locked();
    uint32_t Ratio(int Set) const;
    bool ClockOutputEnabled() const { return (Regs[0x02] & 0x01) == 0; }
    bool DeviceEnabled() const { return (Regs[0x03] & 0x01) != 0 && (Regs[0x05] & 0x01) != 0; }
    void SetCanLock(bool Can) { CanLock = Can; }

protected:
    uint8_t RegisterRead(size_t Register) override;

private:
    bool CanLock = true;
};

// ---- audio converters ---------------------------------------------------------
// CS8416 AES receiver n: bit 4 of register 0x0C set while its pair is absent.
class Cs8416Chip : public RegisterFileChip {
public:
    explicit Cs8416Chip(const json_t* pDescription = nullptr);
    bool UpdateFromJson(const json_t* pDescription) override;
    int PairIndex() const { return Pair; }

protected:
    uint8_t RegisterRead(size_t Register) override;

private:
    int Pair = 0;
};

// AK4128 sample-rate converter: bit 2 of register 0 selects bypass.
class Ak4128Chip : public RegisterFileChip {
public:
    explicit Ak4128Chip(const json_t* pDescription = nullptr);
    bool Bypass() const { return (Regs[0] & 0x04) != 0; }
    int ResetPulses() const { return Pulses; }

protected:
    void RegisterWritten(size_t Register, uint8_t Value) override;

private:
    int Pulses = 0;
};

// PCM1690 DAC: writing 0 to the top bits of register 0x40 resets it, after
// which those bits read 1; register 0x44 holds the channel mutes.
class Pcm1690Chip : public RegisterFileChip {
public:
    explicit Pcm1690Chip(const json_t* pDescription = nullptr);
    bool Muted() const { return (Regs[0x44] & 0x0F) != 0; }
    int ResetCount() const { return Resets; }

protected:
    void RegisterWritten(size_t Register, uint8_t Value) override;

private:
    void PublishState();
    int Resets = 0;
    bool LastMuted = true;
    uint64_t MuteSequence = 0;
};

// ---- class-D amplifier ----------------------------------------------------------
// STA323: registers 0x00-0x32, a coefficient memory reached through 0x16
// (address), 0x17-0x25 (data) and 0x26 (control), PLL status in 0x2D bit 7.
class Sta323Chip : public RegisterFileChip {
public:
    explicit Sta323Chip(const json_t* pDescription = nullptr);
    bool UpdateFromJson(const json_t* pDescription) override;
    bool Muted() const { return (Regs[0x06] & 0x01) != 0; }
    uint8_t Tone() const { return Regs[0x11]; }
    uint8_t Attenuation() const { return Regs[0x07]; }
    uint32_t Coefficient(int Address) const { return Coeffs[Address]; }
    void SetPllLocked(bool Locked) { PllLocked = Locked; }

protected:
    void RegisterWritten(size_t Register, uint8_t Value) override;
    uint8_t RegisterRead(size_t Register) override;

private:
    void PublishState();
    uint32_t Coeffs[256];
    bool PllLocked = true;
    std::string StateKey;
    bool LastMuted = false;
    uint64_t MuteSequence = 0;
};

// SX1509 whose output pins the state file shows: the status LED ("led") or
// the external relays ("relays").
//
// "loopback" ({"8": 0, "9": 1}: output pin -> input pin) wires a relay's
// contact to an input, as the relay test connector does: a closed relay
// (output high) pulls its input low. A pin left out is not wired; its input
// shows the level of "inputs" again.
class StateSx1509Chip : public Sx1509Chip {
public:
    StateSx1509Chip(int InterruptGpio, const std::string& Role);
    bool UpdateFromJson(const json_t* pDescription) override;

protected:
    void RegisterWritten(size_t Register, uint8_t Value) override;

private:
    void PublishState();
    void ApplyLoopback();
    std::string Role;
    std::map<unsigned, unsigned> Loopback;  // output pin -> input pin
};

// A process-wide count of state changes, so a test can tell in which order
// outputs were muted or unmuted.
uint64_t NextStateSequence();

// The audio board's chip models, for the board description's registry.
void AddAudioChipFactories(std::map<std::string, I2cChipFactory>& I2c,
                           std::map<std::string, SpiChipFactory>& Spi);

}  // namespace Sim
