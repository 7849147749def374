#pragma once
// The registers of a register-file chip, whichever bus it answers on: the
// values, which registers ignore writes, and the auto-increment that wraps
// at the last register. The I2C and SPI register files differ only in how a
// transfer addresses them.

#include <cstddef>
#include <cstdint>
#include <vector>

struct json_t;  // jansson

namespace Sim {

class RegisterStore {
public:
    explicit RegisterStore(size_t NumRegisters);

    size_t Size() const { return Values.size(); }
    // Unchecked access for chip models that know their map.
    uint8_t& operator[](size_t Register) { return Values[Register]; }
    uint8_t operator[](size_t Register) const { return Values[Register]; }
    // Checked access from outside the chip (tests, sensors, status bits).
    uint8_t Get(size_t Register) const;
    void Set(size_t Register, uint8_t Value);
    void SetReadOnly(size_t Register, bool ReadOnly = true);
    bool IsReadOnly(size_t Register) const;
    void Fill(uint8_t Value);

    // A write from the bus: kept unless the register is read-only. True when
    // the value was stored.
    bool Write(size_t Register, uint8_t Value);
    // The register an auto-increment moves to after this one.
    size_t Next(size_t Register) const { return (Register + 1) % Values.size(); }
    // Wraps an address from the bus into the register range.
    size_t Wrap(size_t Address) const { return Address % Values.size(); }

    // Applies "registers" ({"0x10": 255, ...}) and "read_only" ([...]) of a
    // chip description; a bad entry is reported on standard error and left out.
    void ApplyDescription(const json_t* pDescription);

private:
    std::vector<uint8_t> Values;
    std::vector<bool> ReadOnlyFlags;
};

}  // namespace Sim
