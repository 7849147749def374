/*
 * Models an SPI chip with registers, where the first byte of a chip-select cycle carries the
 * register number and the read flag. The bytes after it read or write successive registers.
 * Nothing about the position is kept between cycles, so each Transfer starts with a new map byte.
 */
#include "BoardImpl.h"
#include "Sim/SimModels.h"

namespace Sim {

bool SpiChip::UpdateFromJson(const json_t*) { return true; }

SpiRegisterFileChip::SpiRegisterFileChip(size_t NumRegisters, uint8_t ReadFlagBits)
    : Regs(NumRegisters), ReadFlag(ReadFlagBits) {}

int SpiRegisterFileChip::Transfer(std::vector<SpiSegment>& Segments) {
    // The descriptors of one cycle form one byte stream: map byte first.
    bool HaveMap = false;
    bool IsRead = false;
    // Declared outside the loop because the map byte may fill one segment and its data the next.
    size_t Reg = 0;
    for (SpiSegment& Seg : Segments) {
        Seg.Rx.assign(Seg.Tx.size(), 0);
        for (size_t i = 0; i < Seg.Tx.size(); ++i) {
            if (!HaveMap) {
                HaveMap = true;
                // With a ReadFlag of 0x80, byte 0x85 reads from register 5 and 0x05 writes to it.
                // If the flag has several bits, all must be set; a flag of 0 makes every cycle a
                // write.
                IsRead = ReadFlag != 0 && (Seg.Tx[i] & ReadFlag) == ReadFlag;
                Reg = Regs.Wrap(static_cast<size_t>(Seg.Tx[i] & static_cast<uint8_t>(~ReadFlag)));
                continue;
            }
            if (IsRead) {
                Seg.Rx[i] = RegisterRead(Reg);
            } else if (Regs.Write(Reg, Seg.Tx[i])) {
                RegisterWritten(Reg, Seg.Tx[i]);
            }
            // Moves on after a refused write as well, so later bytes still land in their own
            // registers.
            Reg = Regs.Next(Reg);
        }
    }
    return 0;
}

uint8_t SpiRegisterFileChip::Get(size_t Register) const { return Regs.Get(Register); }

void SpiRegisterFileChip::Set(size_t Register, uint8_t Value) { Regs.Set(Register, Value); }

void SpiRegisterFileChip::SetReadOnly(size_t Register, bool IsReadOnly) {
    Regs.SetReadOnly(Register, IsReadOnly);
}

void SpiRegisterFileChip::RegisterWritten(size_t, uint8_t) {}

uint8_t SpiRegisterFileChip::RegisterRead(size_t Register) { return Regs[Register]; }

bool SpiRegisterFileChip::UpdateFromJson(const json_t* pDescription) {
    Regs.ApplyDescription(pDescription);
    return false;
}

}  // namespace Sim
