/*
 * Models an I2C chip seen as a row of registers behind a pointer. A write sets the pointer from
 * its leading bytes and stores the rest from there on; a read returns registers from wherever the
 * pointer stands. RegPointer outlives each call, so a master can write the pointer first and read
 * in a later transfer.
 */
#include <cerrno>

#include "BoardImpl.h"
#include "Sim/SimModels.h"

namespace Sim {

// True means the description was not applied; RegisterFileChip returns false once it has applied
// one.
bool I2cChip::UpdateFromJson(const json_t*) { return true; }

RegisterFileChip::RegisterFileChip(size_t NumRegisters) : Regs(NumRegisters) {}

int RegisterFileChip::OnWrite(const uint8_t* pData, size_t NumBytes) {
    size_t Index = 0;
    // The leading bytes address the register, most significant first.
    if (NumBytes > 0) {
        // With a width of 2, bytes 0x01 0x2C give 0x012C, register 300. A write shorter than the
        // width uses the bytes it has, and an empty one leaves the pointer alone.
        size_t NewPointer = 0;
        for (; Index < PointerWidth && Index < NumBytes; ++Index)
            NewPointer = (NewPointer << 8) | pData[Index];
        RegPointer = Regs.Wrap(NewPointer);
    }
    for (; Index < NumBytes; ++Index) {
        // The pointer moves on even when the register is read-only; that byte is dropped without
        // an error and RegisterWritten is not called.
        size_t Reg = RegPointer;
        RegPointer = Regs.Next(RegPointer);
        if (Regs.Write(Reg, pData[Index])) RegisterWritten(Reg, pData[Index]);
    }
    return 0;
}

int RegisterFileChip::OnRead(uint8_t* pData, size_t NumBytes) {
    for (size_t i = 0; i < NumBytes; ++i) {
        pData[i] = RegisterRead(RegPointer);
        RegPointer = Regs.Next(RegPointer);
    }
    return 0;
}

uint8_t RegisterFileChip::Get(size_t Register) const { return Regs.Get(Register); }

void RegisterFileChip::Set(size_t Register, uint8_t Value) { Regs.Set(Register, Value); }

void RegisterFileChip::SetReadOnly(size_t Register, bool IsReadOnly) {
    Regs.SetReadOnly(Register, IsReadOnly);
}

void RegisterFileChip::SetPointerWidth(size_t Width) {
    SIM_CHECK(Width == 1 || Width == 2);
    PointerWidth = Width;
}

void RegisterFileChip::RegisterWritten(size_t, uint8_t) {}

uint8_t RegisterFileChip::RegisterRead(size_t Register) { return Regs[Register]; }

bool RegisterFileChip::UpdateFromJson(const json_t* pDescription) {
    Regs.ApplyDescription(pDescription);
    return false;
}

}  // namespace Sim
