// The clock generator, the SDI clock regenerator and the clock multiplier.
#include <cstring>

#include "Sim/AudioChips.h"

namespace Sim {

namespace {

bool ReadBool(const json_t* pDescription, const char* pKey, bool Default) {
    const json_t* p = json_object_get(pDescription, pKey);
    // A missing key and a value that is not a JSON boolean both give the default, so the number 1
    // does not count as true.
    return json_is_boolean(p) ? json_is_true(p) : Default;
}

constexpr size_t SI5338_PAGE = 255;
constexpr size_t SI5338_STATUS = 218;
constexpr size_t SI5338_SOFT_RESET = 246;
constexpr uint8_t SI5338_UNSTABLE_BITS = 0x15;
constexpr size_t SI5324_STATUS = 130;
constexpr size_t CS2K_DEVICE_ID = 0x01;
constexpr size_t CS2K_CONTROL = 0x02;
constexpr size_t CS2K_RATIO_BASE = 0x06;

}  // namespace

// ---- Si5338 ----
Si5338Chip::Si5338Chip(const json_t* pDescription) : RegisterFileChip(256) {
    std::memset(Pages, 0, sizeof(Pages));
    if (pDescription != nullptr) UpdateFromJson(pDescription);
}

bool Si5338Chip::UpdateFromJson(const json_t* pDescription) {
    // A description without "stable" sets the flag back to true; the earlier setting is not kept.
    Stable = ReadBool(pDescription, "stable", true);
    return false;
}

void Si5338Chip::RegisterWritten(size_t Register, uint8_t Value) {
    // The page register lies outside both pages, so it can be reached whichever page is selected.
    if (Register == SI5338_PAGE) return;
    // Only bit 0 selects the page: a page value of 3 means page 1.
    const int Page = Regs[SI5338_PAGE] & 1;
    Pages[Page][Register] = Value;
    // The soft reset exists on page 0 alone; the same register number on page 1 is plain storage.
    if (Page == 0 && Register == SI5338_SOFT_RESET && (Value & 0x02)) Resets++;
}

uint8_t Si5338Chip::RegisterRead(size_t Register) {
    if (Register == SI5338_PAGE) return Regs[SI5338_PAGE];
    const int Page = Regs[SI5338_PAGE] & 1;
    // The status follows the Stable flag. A byte written to this register is stored but does not
    // show on page 0.
    if (Page == 0 && Register == SI5338_STATUS) return Stable ? 0x00 : SI5338_UNSTABLE_BITS;
    return Pages[Page][Register];
}

// ---- Si5324 ----
Si5324Chip::Si5324Chip(const json_t* pDescription) : RegisterFileChip(256) {
    if (pDescription != nullptr) UpdateFromJson(pDescription);
}

bool Si5324Chip::UpdateFromJson(const json_t* pDescription) {
    Stable = ReadBool(pDescription, "stable", true);
    return RegisterFileChip::UpdateFromJson(pDescription);
}

uint8_t Si5324Chip::RegisterRead(size_t Register) {
    // Bit 0 set means stable here, the opposite sense to the Si5338, whose status bits are set
    // while it is unstable.
    if (Register == SI5324_STATUS) return Stable ? 0x01 : 0x00;
    return Regs[Register];
}

// ---- CS2K ----
Cs2kChip::Cs2kChip(const json_t* pDescription) : RegisterFileChip(256) {
    Regs[CS2K_DEVICE_ID] = 0x03;
    SetReadOnly(CS2K_DEVICE_ID);
    if (pDescription != nullptr) UpdateFromJson(pDescription);
}

bool Cs2kChip::UpdateFromJson(const json_t* pDescription) {
    CanLock = ReadBool(pDescription, "can_lock", true);
    long Id = JsonMember(pDescription, "device_id", -2);
    // Stored directly in Regs, so a description can change the id although it is marked read-only.
    // The default of -2 is out of range and keeps the current id.
    if (Id >= 0 && Id <= 255) Regs[CS2K_DEVICE_ID] = static_cast<uint8_t>(Id);
    return false;
}

int Cs2kChip::OnWrite(const uint8_t* pData, size_t NumBytes) {
    if (NumBytes == 0) return RegisterFileChip::OnWrite(pData, NumBytes);
    // Bit 7 of the map byte asks for auto-increment; the register is below it.
    std::vector<uint8_t> Copy(pData, pData + NumBytes);
    // A map byte of 0x86 becomes 0x06, the first ratio register. The caller's buffer is const,
    // hence the copy.
    Copy[0] &= 0x7F;
    return RegisterFileChip::OnWrite(Copy.data(), Copy.size());
}

uint32_t Cs2kChip::Ratio(int Set) const {
    // Set 0 starts at register 0x06 and set 1 at 0x0A, each with the high byte first, so bytes
    // 0x10, 0, 0, 0 make 0x10000000.
    const size_t Base = CS2K_RATIO_BASE + 4 * static_cast<size_t>(Set);
    return static_cast<uint32_t>(Regs[Base]) << 24 | static_cast<uint32_t>(Regs[Base + 1]) << 16 |
           static_cast<uint32_t>(Regs[Base + 2]) << 8 | Regs[Base + 3];
}

bool Cs2kChip::Locked() {
    // Lock needs an enabled device, a nonzero ratio in set 1 and a clock at the source the FPGA
    // has selected. Nothing is cached, so a change in one of these shows at the next read of the
    // control register.
    if (!CanLock || !DeviceEnabled() || Ratio(1) == 0) return false;
    std::shared_ptr<FpgaChip> Fpga = BoardFpga();
    return Fpga != nullptr && Fpga->SelectedClockPresent();
}

uint8_t Cs2kChip::RegisterRead(size_t Register) {
    // Bit 7 reads 1 while there is no lock; the other seven bits read back as stored.
    if (Register == CS2K_CONTROL)
        return static_cast<uint8_t>((Regs[CS2K_CONTROL] & 0x7F) | (Locked() ? 0x00 : 0x80));
    return Regs[Register];
}

}  // namespace Sim
