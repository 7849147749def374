// The class-D amplifier and the expanders whose outputs the state file shows.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Sim/AudioChips.h"

namespace Sim {

namespace {

constexpr size_t AMP_MUTE = 0x06;
constexpr size_t AMP_COEFF_ADDRESS = 0x16;
constexpr size_t AMP_COEFF_DATA = 0x17;
constexpr size_t AMP_COEFF_CONTROL = 0x26;
constexpr size_t AMP_PLL_STATUS = 0x2D;
constexpr uint32_t LOW_CUT_60_FIRST = 0x805AE1;
constexpr uint32_t LOW_CUT_200_FIRST = 0x812DF3;

// Joins three consecutive registers, high byte first: 0x80, 0x5A, 0xE1 become 0x805AE1. First + 2
// must still be a valid index.
uint32_t Coeff24(const RegisterStore& Regs, size_t First) {
    return static_cast<uint32_t>(Regs[First]) << 16 | static_cast<uint32_t>(Regs[First + 1]) << 8 |
           Regs[First + 2];
}

}  // namespace

// Zeroed coefficients match neither low-cut constant, so the low cut is "none" until a matching
// value is stored at address 40.
Sta323Chip::Sta323Chip(const json_t* pDescription) : RegisterFileChip(256), StateKey("amp") {
    std::memset(Coeffs, 0, sizeof(Coeffs));
    if (pDescription != nullptr) UpdateFromJson(pDescription);
}

// A missing or wrongly typed member keeps its earlier value, so a partial description does not
// reset the lock or the key.
bool Sta323Chip::UpdateFromJson(const json_t* pDescription) {
    const json_t* pLocked = json_object_get(pDescription, "pll_locked");
    if (json_is_boolean(pLocked)) PllLocked = json_is_true(pLocked);
    const json_t* pKey = json_object_get(pDescription, "state_key");
    if (json_is_string(pKey)) StateKey = json_string_value(pKey);
    return RegisterFileChip::UpdateFromJson(pDescription);
}

void Sta323Chip::RegisterWritten(size_t Register, uint8_t Value) {
    // The bits of Value are tested separately and stores come before the read-back, so 0x05 stores
    // one coefficient and then returns that same value in the data registers.
    if (Register == AMP_COEFF_CONTROL) {
        const uint8_t Address = Regs[AMP_COEFF_ADDRESS];
        if (Value & 0x01) Coeffs[Address] = Coeff24(Regs, AMP_COEFF_DATA);
        // Five coefficients take fifteen bytes, registers 0x17 to 0x25, ending just below the
        // control register. The address wraps: a start of 0xFE fills 0xFE, 0xFF, 0, 1 and 2.
        if (Value & 0x02)
            for (size_t i = 0; i < 5; i++)
                Coeffs[(Address + i) & 0xFF] = Coeff24(Regs, AMP_COEFF_DATA + 3 * i);
        if (Value & 0x04) {
            Regs[AMP_COEFF_DATA] = static_cast<uint8_t>(Coeffs[Address] >> 16);
            Regs[AMP_COEFF_DATA + 1] = static_cast<uint8_t>(Coeffs[Address] >> 8);
            Regs[AMP_COEFF_DATA + 2] = static_cast<uint8_t>(Coeffs[Address]);
        }
        // Clears the request bits once the transfer is done, so the control register does not keep
        // showing a pending request.
        Regs[AMP_COEFF_CONTROL] = 0;
    }
    // Publishing has to follow the transfer above, because the low cut is derived from Coeffs.
    if (Register == AMP_MUTE || Register == 0x07 || Register == 0x11 || Register == AMP_COEFF_CONTROL)
        PublishState();
}

// Bit 7 is worked out from PllLocked at read time and replaces the stored bit: a stored 0x00 reads
// as 0x80 while unlocked. The register itself is not changed.
uint8_t Sta323Chip::RegisterRead(size_t Register) {
    if (Register == AMP_PLL_STATUS)
        return static_cast<uint8_t>((Regs[AMP_PLL_STATUS] & 0x7F) | (PllLocked ? 0x00 : 0x80));
    return Regs[Register];
}

void Sta323Chip::PublishState() {
    json_t* pState = json_object();
    json_object_set_new(pState, "muted", json_boolean(Muted()));
    // A new sequence number is drawn only when mute differs from the last published value, so a
    // tone change or a repeated mute write keeps mute_seq.
    if (Muted() != LastMuted) {
        LastMuted = Muted();
        MuteSequence = NextStateSequence();
    }
    json_object_set_new(pState, "mute_seq", json_integer(static_cast<json_int_t>(MuteSequence)));
    json_object_set_new(pState, "tone", json_integer(Tone()));
    json_object_set_new(pState, "attenuation", json_integer(Attenuation()));
    const char* pLowCut =
        Coeffs[40] == LOW_CUT_200_FIRST ? "200Hz" : (Coeffs[40] == LOW_CUT_60_FIRST ? "60Hz" : "none");
    json_object_set_new(pState, "low_cut", json_string(pLowCut));
    State::Set(StateKey, pState);
    json_decref(pState);
}

// ---- expanders shown in the state file ----
StateSx1509Chip::StateSx1509Chip(int InterruptGpio, const std::string& InitRole)
    : Sx1509Chip(InterruptGpio), Role(InitRole) {}

// The base class goes first so that the output levels are current; the loopback then copies them
// to inputs, and the state is published last.
void StateSx1509Chip::RegisterWritten(size_t Register, uint8_t Value) {
    Sx1509Chip::RegisterWritten(Register, Value);
    ApplyLoopback();
    PublishState();
}

bool StateSx1509Chip::UpdateFromJson(const json_t* pDescription) {
    std::map<unsigned, unsigned> Wires;
    const char* pKey = nullptr;
    json_t* pValue = nullptr;
    json_object_foreach(json_object_get(pDescription, "loopback"), pKey, pValue) {
        char* pEnd = nullptr;
        // Base 0 accepts decimal and hex keys, so "10" and "0x0A" both name pin 10.
        const long Out = std::strtol(pKey, &pEnd, 0);
        const long In = json_is_integer(pValue) ? static_cast<long>(json_integer_value(pValue)) : -1;
        // Rejects an empty key, trailing text such as "8x" and pins outside 0..15. A value that is
        // not an integer became -1 above and fails here too.
        if (pEnd == pKey || *pEnd != '\0' || Out < 0 || Out > 15 || In < 0 || In > 15) {
            std::fprintf(stderr, "SIM BOARD : bad sx1509 loopback %s\n", pKey);
            continue;
        }
        Wires[static_cast<unsigned>(Out)] = static_cast<unsigned>(In);
    }
    // Replaces the whole map, so a description without "loopback" removes the earlier wires.
    Loopback = Wires;
    // "inputs" first, so an unwired input shows its described level.
    const bool Recreate = Sx1509Chip::UpdateFromJson(pDescription);
    ApplyLoopback();
    return Recreate;
}

// Each wire inverts: a high output pulls its input low. The map runs in ascending output order, so
// if two outputs share an input, the higher-numbered one decides its level.
void StateSx1509Chip::ApplyLoopback() {
    for (const auto& Wire : Loopback) SetInputLevel(Wire.second, !OutputLevel(Wire.first));
}

void StateSx1509Chip::PublishState() {
    json_t* pState = json_object();
    // Role picks the members as well as the state key; a role other than "led" gets the two
    // contact outputs.
    if (Role == "led") {
        const bool Green = OutputLevel(6);
        const bool Red = OutputLevel(5);
        const std::string Colour = Green && Red ? "yellow" : (Green ? "green" : (Red ? "red" : "off"));
        json_object_set_new(pState, "colour", json_string(Colour.c_str()));
        json_object_set_new(pState, "green", json_boolean(Green));
        json_object_set_new(pState, "red", json_boolean(Red));
        // AES input terminations: a low pin switches the termination on.
        json_t* pTerm = json_array();
        for (unsigned Pin = 8; Pin < 12; Pin++) json_array_append_new(pTerm, json_boolean(!OutputLevel(Pin)));
        json_object_set_new(pState, "aes_terminations_on", pTerm);
    } else {
        json_object_set_new(pState, "xgpo1", json_string(OutputLevel(8) ? "closed" : "open"));
        json_object_set_new(pState, "xgpo2", json_string(OutputLevel(9) ? "closed" : "open"));
    }
    State::Set(Role, pState);
    json_decref(pState);
}

// ---- registry ----
void AddAudioChipFactories(std::map<std::string, I2cChipFactory>& I2c,
                           std::map<std::string, SpiChipFactory>& Spi) {
    Spi["fpga"] = [](const json_t*) -> std::shared_ptr<SpiChip> { return std::make_shared<FpgaChip>(); };
    I2c["si5338"] = [](const json_t*) -> std::shared_ptr<I2cChip> { return std::make_shared<Si5338Chip>(); };
    I2c["si5324"] = [](const json_t*) -> std::shared_ptr<I2cChip> { return std::make_shared<Si5324Chip>(); };
    I2c["cs2k"] = [](const json_t*) -> std::shared_ptr<I2cChip> { return std::make_shared<Cs2kChip>(); };
    I2c["cs8416"] = [](const json_t*) -> std::shared_ptr<I2cChip> { return std::make_shared<Cs8416Chip>(); };
    I2c["ak4128"] = [](const json_t*) -> std::shared_ptr<I2cChip> { return std::make_shared<Ak4128Chip>(); };
    I2c["pcm1690"] = [](const json_t*) -> std::shared_ptr<I2cChip> {
        return std::make_shared<Pcm1690Chip>();
    };
    I2c["sta323"] = [](const json_t*) -> std::shared_ptr<I2cChip> { return std::make_shared<Sta323Chip>(); };
    I2c["sx1509_state"] = [](const json_t* pDesc) -> std::shared_ptr<I2cChip> {
        long Gpio = JsonMember(pDesc, "interrupt_gpio", -1);
        const json_t* pRole = json_object_get(pDesc, "role");
        // The role must be checked before the string is built, since json_string_value gives null
        // for a non-string. The range check keeps the cast to int lossless.
        if (Gpio < -1 || Gpio > 4095 || !json_is_string(pRole)) return nullptr;
        return std::make_shared<StateSx1509Chip>(static_cast<int>(Gpio), json_string_value(pRole));
    };
}

}  // namespace Sim
