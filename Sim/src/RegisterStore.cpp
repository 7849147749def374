/*
 * Holds the register values and read-only flags that the register file chips share. Write is the
 * path for bus traffic and honours the flags, while Set, Fill and ApplyDescription change values
 * regardless of them. Values and ReadOnlyFlags have the same length, so one range check serves
 * both.
 */
#include "Sim/RegisterStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "BoardImpl.h"
#include "Sim/SimModels.h"

namespace Sim {

RegisterStore::RegisterStore(size_t NumRegisters)
    : Values(NumRegisters, 0), ReadOnlyFlags(NumRegisters, false) {
    SIM_CHECK(NumRegisters > 0);
}

uint8_t RegisterStore::Get(size_t Register) const {
    SIM_CHECK(Register < Values.size());
    return Values[Register];
}

void RegisterStore::Set(size_t Register, uint8_t Value) {
    SIM_CHECK(Register < Values.size());
    Values[Register] = Value;
}

void RegisterStore::SetReadOnly(size_t Register, bool ReadOnly) {
    SIM_CHECK(Register < Values.size());
    ReadOnlyFlags[Register] = ReadOnly;
}

bool RegisterStore::IsReadOnly(size_t Register) const {
    SIM_CHECK(Register < Values.size());
    return ReadOnlyFlags[Register];
}

void RegisterStore::Fill(uint8_t Value) { std::fill(Values.begin(), Values.end(), Value); }

// Returns false when the register is read-only, which tells the chip to skip its RegisterWritten
// hook.
bool RegisterStore::Write(size_t Register, uint8_t Value) {
    SIM_CHECK(Register < Values.size());
    if (ReadOnlyFlags[Register]) return false;
    Values[Register] = Value;
    return true;
}

void RegisterStore::ApplyDescription(const json_t* pDescription) {
    const char* pKey = nullptr;
    json_t* pValue = nullptr;
    json_object_foreach(json_object_get(pDescription, "registers"), pKey, pValue) {
        char* pEnd = nullptr;
        // Base 0 accepts "16", "0x10" and octal "020" for the same register. Trailing characters,
        // as in "12z", make the key bad; that entry is reported and skipped, and the others still
        // apply.
        long Reg = std::strtol(pKey, &pEnd, 0);
        long Value = JsonNumber(pValue, -1);
        if (pEnd == pKey || *pEnd != '\0' || Reg < 0 || static_cast<size_t>(Reg) >= Values.size() ||
            Value < 0 || Value > 255) {
            std::fprintf(stderr, "SIM BOARD : bad register %s in chip description\n", pKey);
            continue;
        }
        Values[static_cast<size_t>(Reg)] = static_cast<uint8_t>(Value);
    }
    size_t Index = 0;
    json_array_foreach(json_object_get(pDescription, "read_only"), Index, pValue) {
        long Reg = JsonNumber(pValue, -1);
        if (Reg >= 0 && static_cast<size_t>(Reg) < ReadOnlyFlags.size())
            ReadOnlyFlags[static_cast<size_t>(Reg)] = true;
    }
}

}  // namespace Sim
