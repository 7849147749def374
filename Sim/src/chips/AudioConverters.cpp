// The AES receivers, the sample-rate converter and the DAC.
#include "Sim/AudioChips.h"

namespace Sim {

namespace {

constexpr size_t CS8416_ERROR = 0x0C;
constexpr size_t CS8416_INTERRUPT = 0x0D;
constexpr uint8_t CS8416_UNLOCK = 0x10;
constexpr size_t DAC_CONTROL = 0x40;
constexpr size_t DAC_MUTE = 0x44;

}  // namespace

// ---- CS8416 ----
Cs8416Chip::Cs8416Chip(const json_t* pDescription) : RegisterFileChip(128) {
    if (pDescription != nullptr) UpdateFromJson(pDescription);
}

bool Cs8416Chip::UpdateFromJson(const json_t* pDescription) {
    long NewPair = JsonMember(pDescription, "pair", Pair);
    // A pair outside 0..3 is dropped and the old one stays in use.
    if (NewPair >= 0 && NewPair <= 3) Pair = static_cast<int>(NewPair);
    return RegisterFileChip::UpdateFromJson(pDescription);
}

uint8_t Cs8416Chip::RegisterRead(size_t Register) {
    if (Register == CS8416_ERROR) {
        auto Fpga = BoardFpga();
        // The receiver reports unlock when the board has no FPGA model, or when either channel of
        // its AES pair is absent.
        return Fpga != nullptr && Fpga->AesPairPresent(Pair) ? 0x00 : CS8416_UNLOCK;
    }
    if (Register == CS8416_INTERRUPT) return 0x00;
    return Regs[Register];
}

// ---- AK4128 ----
Ak4128Chip::Ak4128Chip(const json_t*) : RegisterFileChip(16) {}

void Ak4128Chip::RegisterWritten(size_t Register, uint8_t) {
    if (Register != 0) return;
    // A reset pulse ends with the reset bit written back to 1.
    if (Regs[0] & 0x01) Pulses++;
    json_t* pState = json_object();
    json_object_set_new(pState, "bypass", json_boolean(Bypass()));
    json_object_set_new(pState, "in_reset", json_boolean((Regs[0] & 0x01) == 0));
    State::Set("asrc", pState);
    // json_object_set_new takes over the reference of each value it is given, so the root is the
    // only object to release.
    json_decref(pState);
}

// ---- PCM1690 ----
Pcm1690Chip::Pcm1690Chip(const json_t*) : RegisterFileChip(128) { Regs[DAC_MUTE] = 0xFF; }

void Pcm1690Chip::RegisterWritten(size_t Register, uint8_t Value) {
    if (Register == DAC_CONTROL && (Value & 0xC0) == 0) {
        // Reset: the mode bits read 1 again once it is done.
        Resets++;
        // A reset is a write with bits 7 and 6 both 0. Writing 0x00, for example, leaves 0xC0
        // here, and the mute register goes back to its power-on 0xFF.
        Regs[DAC_CONTROL] = static_cast<uint8_t>(Value | 0xC0);
        Regs[DAC_MUTE] = 0xFF;
    }
    // Published after each register write, because the document also shows the attenuation
    // registers.
    PublishState();
}

void Pcm1690Chip::PublishState() {
    json_t* pState = json_object();
    json_object_set_new(pState, "muted", json_boolean(Muted()));
    // The number moves only when the mute state flips. It comes from the same counter as the
    // FPGA's AES mute number, so comparing the two tells which output changed last.
    if (Muted() != LastMuted) {
        LastMuted = Muted();
        MuteSequence = NextStateSequence();
    }
    json_object_set_new(pState, "mute_seq", json_integer(static_cast<json_int_t>(MuteSequence)));
    json_t* pAtt = json_array();
    for (size_t Reg = 0x48; Reg <= 0x4B; Reg++) json_array_append_new(pAtt, json_integer(Regs[Reg]));
    json_object_set_new(pState, "attenuation", pAtt);
    State::Set("dac", pState);
    json_decref(pState);
}

}  // namespace Sim
