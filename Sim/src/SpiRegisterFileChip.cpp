#include "BoardImpl.h"
#include "Sim/SimModels.h"

namespace Sim {

bool SpiChip::UpdateFromJson(const json_t*) { return true; }

SpiRegisterFileChip::SpiRegisterFileChip(size_t NumRegisters, uint8_t ReadFlagBits)
    : Regs(NumRegisters, 0), ReadOnly(NumRegisters, false), ReadFlag(ReadFlagBits) {
    SIM_CHECK(NumRegisters > 0);
}

int SpiRegisterFileChip::Transfer(std::vector<SpiSegment>& Segments) {
    // The descriptors of one cycle form one byte stream: map byte first.
    bool HaveMap = false;
    bool IsRead = false;
    size_t Reg = 0;
    for (SpiSegment& Seg : Segments) {
        Seg.Rx.assign(Seg.Tx.size(), 0);
        for (size_t i = 0; i < Seg.Tx.size(); ++i) {
            if (!HaveMap) {
                HaveMap = true;
                IsRead = ReadFlag != 0 && (Seg.Tx[i] & ReadFlag) == ReadFlag;
                Reg = static_cast<size_t>(Seg.Tx[i] & static_cast<uint8_t>(~ReadFlag)) % Regs.size();
                continue;
            }
            if (IsRead) {
                Seg.Rx[i] = RegisterRead(Reg);
            } else if (!ReadOnly[Reg]) {
                Regs[Reg] = Seg.Tx[i];
                RegisterWritten(Reg, Seg.Tx[i]);
            }
            Reg = (Reg + 1) % Regs.size();
        }
    }
    return 0;
}

uint8_t SpiRegisterFileChip::Get(size_t Register) const {
    SIM_CHECK(Register < Regs.size());
    return Regs[Register];
}

void SpiRegisterFileChip::Set(size_t Register, uint8_t Value) {
    SIM_CHECK(Register < Regs.size());
    Regs[Register] = Value;
}

void SpiRegisterFileChip::SetReadOnly(size_t Register, bool IsReadOnly) {
    SIM_CHECK(Register < Regs.size());
    ReadOnly[Register] = IsReadOnly;
}

void SpiRegisterFileChip::RegisterWritten(size_t, uint8_t) {}

uint8_t SpiRegisterFileChip::RegisterRead(size_t Register) { return Regs[Register]; }

bool SpiRegisterFileChip::UpdateFromJson(const json_t* pDescription) {
    ApplyRegisterDescription(pDescription, &Regs, &ReadOnly);
    return false;
}

}  // namespace Sim
