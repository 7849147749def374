/*
 * Models a 16-pin I/O expander as a byte register file whose input levels are set from outside,
 * through SetInputLevel or a JSON description, and whose outputs are read back with OutputLevel. A
 * change on an unmasked input whose edge is wanted latches a bit in Pending and Events. Those two
 * hold the real state; the source and event registers are copies rewritten after a change. Writing
 * 1s or reading the data registers clears latched bits. Each path that changes Pending ends in
 * UpdateInterrupt, which holds the board GPIO low while anything is pending.
 */
#include "BoardImpl.h"
#include "Sim/SimModels.h"

namespace Sim {

namespace {
constexpr size_t RegDirB = 0x0E;
constexpr size_t RegDataB = 0x10;
constexpr size_t RegDataA = 0x11;
constexpr size_t RegMaskB = 0x12;
constexpr size_t RegSenseHighB = 0x14;  // pins 15..12; 0x15: 11..8; 0x16: 7..4; 0x17: 3..0
constexpr size_t RegSourceB = 0x18;
constexpr size_t RegSourceA = 0x19;
constexpr size_t RegEventB = 0x1A;
constexpr size_t RegEventA = 0x1B;
constexpr size_t RegMisc = 0x1F;
constexpr size_t RegReset = 0x7D;
constexpr size_t NumRegisters = 0x80;

// The 2-bit edge-sense field of a pin.
unsigned SenseOf(const RegisterStore& Regs, unsigned Pin) {
    // Four pins per register, from pin 15 in 0x14 down to pin 0 in 0x17.
    size_t Reg = RegSenseHighB + (15 - Pin) / 4;
    // Pin 9, for example, is in register 0x14 + (15 - 9) / 4 = 0x15 at shift (9 % 4) * 2 = 2, so
    // its field is bits 3..2.
    unsigned Shift = (Pin % 4) * 2;
    return (Regs[Reg] >> Shift) & 0x3;
}
}  // namespace

Sx1509Chip::Sx1509Chip(int InterruptGpioNumber)
    : RegisterFileChip(NumRegisters), InterruptGpio(InterruptGpioNumber) {
    PowerOn();
}

void Sx1509Chip::PowerOn() {
    // Inputs is left alone here: the levels come from outside the chip and outlast a reset.
    Regs.Fill(0);
    // Power-on values that the programs depend on: all pins inputs, data
    // latches high, every interrupt masked.
    SetPair(RegDirB, 0xFFFF);
    SetPair(RegDataB, 0xFFFF);
    SetPair(RegMaskB, 0xFFFF);
    Pending = 0;
    Events = 0;
    LastResetByte = 0;
    UpdateInterrupt();
}

uint16_t Sx1509Chip::Pair(size_t RegB) const {
    // Pins 15..8 come from RegB and pins 7..0 from the register after it, so bit n of the result
    // is pin n.
    return static_cast<uint16_t>(Regs[RegB] << 8 | Regs[RegB + 1]);
}

void Sx1509Chip::SetPair(size_t RegB, uint16_t Value) {
    Regs[RegB] = static_cast<uint8_t>(Value >> 8);
    Regs[RegB + 1] = static_cast<uint8_t>(Value & 0xFF);
}

uint16_t Sx1509Chip::Direction() const { return Pair(RegDirB); }

uint16_t Sx1509Chip::InputLevels() const { return Inputs; }

bool Sx1509Chip::OutputLevel(unsigned Pin) const {
    SIM_CHECK(Pin < 16);
    // A direction bit of 1 makes the pin an input, which drives nothing and so reports false.
    if (Direction() & (1u << Pin)) return false;
    return (Pair(RegDataB) >> Pin) & 1u;
}

void Sx1509Chip::SetInputLevel(unsigned Pin, bool High) {
    SIM_CHECK(Pin < 16);
    uint16_t Bit = static_cast<uint16_t>(1u << Pin);
    bool Was = (Inputs & Bit) != 0;
    // Setting the same level again is no edge and must not latch an interrupt.
    if (Was == High) return;
    Inputs = High ? (Inputs | Bit) : (Inputs & ~Bit);
    bool IsInput = (Direction() & Bit) != 0;
    bool Unmasked = (Pair(RegMaskB) & Bit) == 0;
    unsigned Sense = SenseOf(Regs, Pin);
    // Sense bit 0 asks for rising edges and bit 1 for falling ones, so 3 takes both and 0 neither.
    bool Wanted = High ? (Sense & 0x1) != 0 : (Sense & 0x2) != 0;
    // Inputs has already changed, so an edge that is turned down here is gone: unmasking the pin
    // later does not raise it.
    if (IsInput && Unmasked && Wanted) {
        Pending |= Bit;
        Events |= Bit;
        SetPair(RegSourceB, Pending);
        SetPair(RegEventB, Events);
        UpdateInterrupt();
    }
}

void Sx1509Chip::RegisterWritten(size_t Register, uint8_t Value) {
    switch (Register) {
        case RegSourceB:
        case RegSourceA:
        case RegEventB:
        case RegEventA: {
            // Write 1 to clear; clearing an event clears its source bit too.
            bool BankB = Register == RegSourceB || Register == RegEventB;
            // Writing 0x04 to a bank B register gives 0x0400 and clears pin 10; in bank A it
            // clears pin 2.
            uint16_t Clear = static_cast<uint16_t>(BankB ? Value << 8 : Value);
            Pending &= static_cast<uint16_t>(~Clear);
            // A write to a source register drops the interrupt but leaves the event bits standing.
            if (Register == RegEventB || Register == RegEventA) Events &= static_cast<uint16_t>(~Clear);
            // The base stored the written byte; put back the real contents.
            SetPair(RegSourceB, Pending);
            SetPair(RegEventB, Events);
            UpdateInterrupt();
            break;
        }
        case RegReset:
            // The reset takes 0x12 and then 0x34. A write to another register in between zeroes
            // LastResetByte and breaks the sequence.
            if (LastResetByte == 0x12 && Value == 0x34) {
                PowerOn();
                return;
            }
            LastResetByte = Value;
            return;
        default:
            break;
    }
    if (Register != RegReset) LastResetByte = 0;
}

uint8_t Sx1509Chip::RegisterRead(size_t Register) {
    if (Register == RegDataB || Register == RegDataA) {
        uint16_t Dir = Direction();
        // Input pins show the outside level and output pins their own latch, so the two masks
        // together cover all 16 pins.
        uint16_t Value = static_cast<uint16_t>((Inputs & Dir) | (Pair(RegDataB) & ~Dir));
        // Bit 0 of RegMisc turns auto-clear off. The event bits are not touched by a read.
        if ((Regs[RegMisc] & 0x01) == 0 && Pending != 0) {
            // Auto-clear: reading the data clears the interrupt of that bank.
            uint16_t BankMask = Register == RegDataB ? 0xFF00 : 0x00FF;
            Pending &= static_cast<uint16_t>(~BankMask);
            SetPair(RegSourceB, Pending);
            UpdateInterrupt();
        }
        return static_cast<uint8_t>(Register == RegDataB ? Value >> 8 : Value & 0xFF);
    }
    return Regs[Register];
}

void Sx1509Chip::UpdateInterrupt() {
    // A negative number means that no interrupt line is wired. DrivenLevel is the level last sent,
    // so the board is told only of changes.
    if (InterruptGpio < 0) return;
    int Level = Pending != 0 ? 0 : 1;  // active low
    if (Level == DrivenLevel) return;
    DrivenLevel = Level;
    Board::Instance().SetGpioInput(static_cast<unsigned>(InterruptGpio), Level != 0);
}

bool Sx1509Chip::UpdateFromJson(const json_t* pDescription) {
    RegisterFileChip::UpdateFromJson(pDescription);
    const char* pKey = nullptr;
    json_t* pValue = nullptr;
    json_object_foreach(json_object_get(pDescription, "inputs"), pKey, pValue) {
        char* pEnd = nullptr;
        // Base 0 takes decimal, hex and octal keys: "0x0A" is pin 10, but "010" is pin 8.
        long Pin = std::strtol(pKey, &pEnd, 0);
        if (pEnd == pKey || *pEnd != '\0' || Pin < 0 || Pin > 15) {
            std::fprintf(stderr, "SIM BOARD : bad sx1509 input pin %s\n", pKey);
            continue;
        }
        // Going through SetInputLevel lets a description raise an interrupt just as a live change
        // does.
        SetInputLevel(static_cast<unsigned>(Pin), JsonNumber(pValue, 0) > 0 || json_is_true(pValue));
    }
    return false;
}

}  // namespace Sim
