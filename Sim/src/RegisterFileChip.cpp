#include <cerrno>

#include "BoardImpl.h"
#include "Sim/SimModels.h"

namespace Sim {

bool I2cChip::UpdateFromJson(const json_t*) { return true; }

RegisterFileChip::RegisterFileChip(size_t NumRegisters)
    : Regs(NumRegisters, 0), ReadOnly(NumRegisters, false) {
    SIM_CHECK(NumRegisters > 0);
}

int RegisterFileChip::OnWrite(const uint8_t* pData, size_t NumBytes) {
    size_t Index = 0;
    // The leading bytes address the register, most significant first.
    if (NumBytes > 0) {
        size_t NewPointer = 0;
        for (; Index < PointerWidth && Index < NumBytes; ++Index)
            NewPointer = (NewPointer << 8) | pData[Index];
        RegPointer = NewPointer % Regs.size();
    }
    for (; Index < NumBytes; ++Index) {
        size_t Reg = RegPointer;
        RegPointer = (RegPointer + 1) % Regs.size();
        if (ReadOnly[Reg]) continue;
        Regs[Reg] = pData[Index];
        RegisterWritten(Reg, pData[Index]);
    }
    return 0;
}

int RegisterFileChip::OnRead(uint8_t* pData, size_t NumBytes) {
    for (size_t i = 0; i < NumBytes; ++i) {
        pData[i] = RegisterRead(RegPointer);
        RegPointer = (RegPointer + 1) % Regs.size();
    }
    return 0;
}

uint8_t RegisterFileChip::Get(size_t Register) const {
    SIM_CHECK(Register < Regs.size());
    return Regs[Register];
}

void RegisterFileChip::Set(size_t Register, uint8_t Value) {
    SIM_CHECK(Register < Regs.size());
    Regs[Register] = Value;
}

void RegisterFileChip::SetReadOnly(size_t Register, bool IsReadOnly) {
    SIM_CHECK(Register < Regs.size());
    ReadOnly[Register] = IsReadOnly;
}

void RegisterFileChip::SetPointerWidth(size_t Width) {
    SIM_CHECK(Width == 1 || Width == 2);
    PointerWidth = Width;
}

void RegisterFileChip::RegisterWritten(size_t, uint8_t) {}

uint8_t RegisterFileChip::RegisterRead(size_t Register) { return Regs[Register]; }

bool RegisterFileChip::UpdateFromJson(const json_t* pDescription) {
    ApplyRegisterDescription(pDescription, &Regs, &ReadOnly);
    return false;
}

void ApplyRegisterDescription(const json_t* pDescription, std::vector<uint8_t>* pRegs,
                              std::vector<bool>* pReadOnly) {
    const char* pKey = nullptr;
    json_t* pValue = nullptr;
    json_object_foreach(json_object_get(pDescription, "registers"), pKey, pValue) {
        char* pEnd = nullptr;
        long Reg = std::strtol(pKey, &pEnd, 0);
        long Value = JsonNumber(pValue, -1);
        if (pEnd == pKey || *pEnd != '\0' || Reg < 0 || static_cast<size_t>(Reg) >= pRegs->size() ||
            Value < 0 || Value > 255) {
            std::fprintf(stderr, "SIM BOARD : bad register %s in chip description\n", pKey);
            continue;
        }
        (*pRegs)[static_cast<size_t>(Reg)] = static_cast<uint8_t>(Value);
    }
    size_t Index = 0;
    json_array_foreach(json_object_get(pDescription, "read_only"), Index, pValue) {
        long Reg = JsonNumber(pValue, -1);
        if (Reg >= 0 && static_cast<size_t>(Reg) < pReadOnly->size())
            (*pReadOnly)[static_cast<size_t>(Reg)] = true;
    }
}

}  // namespace Sim
