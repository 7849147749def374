// The identity EEPROM model.
#include "Sim/EepromChip.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Sim {

namespace {

// Layout of the identity data. The name ends at 4048 + 16 = 4064, so smaller parts have no name
// field.
constexpr size_t kSerialOffset = 0;
constexpr size_t kMacOffset = 6;
constexpr size_t kNameOffset = 4048;
constexpr size_t kNameSize = 16;

bool ParseMac(const char* pText, uint8_t Mac[6]) {
    unsigned V[6];
    char Tail = 0;
    // The trailing %c catches leftover text: a clean address converts exactly 6 items, while one
    // with an extra character converts 7 and is refused.
    if (std::sscanf(pText, "%x:%x:%x:%x:%x:%x%c", &V[0], &V[1], &V[2], &V[3], &V[4], &V[5], &Tail) != 6)
        return false;
    for (int i = 0; i < 6; ++i) {
        // Mac may already be partly overwritten when this fails, so the caller must not use it
        // then.
        if (V[i] > 255) return false;
        Mac[i] = static_cast<uint8_t>(V[i]);
    }
    return true;
}

}  // namespace

EepromChip::EepromChip(size_t Size, size_t NewPageSize, std::string NewPath)
    : Mem(Size, 0xFF), Initial(Size, 0xFF), PageSize(NewPageSize), Path(std::move(NewPath)) {
    // Whole pages are required because End stores PageSize bytes from PageBase; a partial last
    // page would run past the end of Mem.
    if (Size == 0 || PageSize == 0 || Size % PageSize != 0) {
        std::fprintf(stderr, "SIM BOARD : eeprom: size %zu is not a multiple of the page %zu\n", Size,
                     PageSize);
        std::abort();
    }
}

std::vector<uint8_t> EepromChip::ProgrammedImage(const std::string& Serial, const uint8_t Mac[6],
                                                 const std::string& Name, size_t Size) {
    std::vector<uint8_t> Image(Size, 0);
    // An image too small for the serial and MAC fields stays all zero.
    if (Size < kMacOffset + 6) return Image;
    // The serial is cut to 6 bytes and has no terminator when it fills them. The name below is cut
    // to 15, which leaves a zero at its end.
    std::memcpy(&Image[kSerialOffset], Serial.data(), std::min<size_t>(Serial.size(), 6));
    std::memcpy(&Image[kMacOffset], Mac, 6);
    if (Size >= kNameOffset + kNameSize)
        std::memcpy(&Image[kNameOffset], Name.data(), std::min<size_t>(Name.size(), kNameSize - 1));
    return Image;
}

std::vector<uint8_t> EepromChip::BlankImage(size_t Size) { return std::vector<uint8_t>(Size, 0xFF); }

std::vector<uint8_t> EepromChip::CorruptImage(size_t Size) {
    std::vector<uint8_t> Image(Size, 0);
    if (Size < kMacOffset) return Image;
    // The pattern depends on the index alone, so it is the same on each run. Byte 6, for example,
    // is the low byte of 913, 0x91, and 0x91 ^ 0xA5 = 0x34.
    for (size_t i = 0; i < Size; ++i) Image[i] = static_cast<uint8_t>((i * 151u + 7u) ^ 0xA5u);
    // Neither digits nor text: a lone continuation byte and a truncated
    // sequence in both fields, and no terminator in the name.
    const uint8_t Serial[6] = {0x80, '1', 0xC3, '#', 0xFE, 0x00};
    std::memcpy(&Image[kSerialOffset], Serial, sizeof(Serial));
    if (Size >= kNameOffset + kNameSize)
        for (size_t i = 0; i < kNameSize; ++i) Image[kNameOffset + i] = static_cast<uint8_t>(0xC0 + (i & 1));
    return Image;
}

void EepromChip::SetInitialContents(const std::vector<uint8_t>& Contents) {
    Initial.assign(Mem.size(), 0xFF);
    std::memcpy(Initial.data(), Contents.data(), std::min(Contents.size(), Initial.size()));
    // With a backing file, Mem is left alone: Initial is used only when Load cannot open the file,
    // so it has to be set before the first access.
    if (Path.empty()) Mem = Initial;
}

void EepromChip::Load() {
    // Without a path the memory is the only store. With one, the file is read again on each call,
    // so changes made to it from outside are picked up.
    if (Path.empty()) return;
    // Worked out on first use and then kept. A relative path is taken from the simulator's root
    // directory.
    if (ResolvedPath.empty()) ResolvedPath = Path[0] == '/' ? Path : Board::Instance().SimRoot() + "/" + Path;
    int Fd = ::open(ResolvedPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
        // First use on this board: the part as it left the factory.
        Mem = Initial;
        StoreFile(0, Mem.size());
        return;
    }
    // Starting from 0xFF makes the part of the memory that a short file does not cover read as
    // erased.
    std::vector<uint8_t> Data(Mem.size(), 0xFF);
    ssize_t Got = ::pread(Fd, Data.data(), Data.size(), 0);
    ::close(Fd);
    if (Got < 0) Got = 0;
    Mem = Data;
}

void EepromChip::StoreFile(size_t Offset, size_t NumBytes) {
    // Until Load has resolved the path there is nowhere to write.
    if (ResolvedPath.empty()) return;
    // Opened without truncation, because a page write replaces only its own range and the rest of
    // the file must stay.
    int Fd = ::open(ResolvedPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (Fd < 0) {
        std::fprintf(stderr, "SIM BOARD : eeprom: cannot write %s: %s\n", ResolvedPath.c_str(),
                     std::strerror(errno));
        return;
    }
    if (::pwrite(Fd, &Mem[Offset], NumBytes, static_cast<off_t>(Offset)) != static_cast<ssize_t>(NumBytes))
        std::fprintf(stderr, "SIM BOARD : eeprom: short write to %s\n", ResolvedPath.c_str());
    ::close(Fd);
}

bool EepromChip::Busy() const {
    // With NeverReady set the part still answers until its first page write, then stays busy.
    if (NeverReady && Written) return true;
    return Clock::NowNs() < BusyUntilNs;
}

void EepromChip::Begin() {
    // Begin opens a transaction: it drops leftover page data and refreshes Mem. OnWrite then only
    // gathers bytes in PageBytes, and End commits them.
    HavePage = false;
    PageBytes.clear();
    Load();
}

int EepromChip::OnWrite(const uint8_t* pData, size_t NumBytes) {
    // Inside its write cycle the part does not acknowledge its address.
    if (Busy()) return ENXIO;
    // An empty write changes nothing, so it works as a probe for whether the part is ready.
    size_t Index = 0;
    if (NumBytes >= 2) {
        // The high address byte comes first: 0x0F, 0xD0 point at 4048, the name field. Addresses
        // past the end wrap.
        Pointer = ((static_cast<size_t>(pData[0]) << 8) | pData[1]) % Mem.size();
        Index = 2;
    } else if (NumBytes == 1) {
        // Half an address: the part keeps the high byte only.
        Pointer = (static_cast<size_t>(pData[0]) << 8) % Mem.size();
        Index = 1;
    }
    if (Index < NumBytes) {
        // Data bytes wrap inside the addressed page, as on the part.
        PageBase = Pointer - Pointer % PageSize;
        size_t Offset = Pointer % PageSize;
        for (; Index < NumBytes; ++Index) {
            // With a 32-byte page and Pointer at 0x3E, four bytes go to 0x3E, 0x3F, 0x20 and 0x21.
            // If more than a page is sent, later bytes replace earlier ones.
            PageBytes[PageBase + Offset] = pData[Index];
            Offset = (Offset + 1) % PageSize;
        }
        HavePage = true;
    }
    return 0;
}

int EepromChip::OnRead(uint8_t* pData, size_t NumBytes) {
    if (Busy()) return ENXIO;
    for (size_t i = 0; i < NumBytes; ++i) {
        pData[i] = Mem[Pointer];
        // Reads cross page boundaries freely and wrap at the end of the memory. Pointer keeps its
        // place, so the next read carries on from there.
        Pointer = (Pointer + 1) % Mem.size();
    }
    return 0;
}

void EepromChip::End() {
    // A transaction that only read or set an address starts no write cycle.
    if (!HavePage) return;
    HavePage = false;
    // The stop condition starts the write cycle.
    if (!WriteProtect) {
        for (const auto& B : PageBytes) Mem[B.first] = B.second;
        // The whole page goes to the file; the bytes not written in this transaction are those
        // Begin loaded.
        StoreFile(PageBase, PageSize);
    }
    PageBytes.clear();
    // A write-protected part still counts the write and goes busy, but its data stays as it was.
    ++NumPageWrites;
    Written = true;
    BusyUntilNs = Clock::NowNs() + static_cast<uint64_t>(WriteCycleUs) * 1000u;
}

bool EepromChip::UpdateFromJson(const json_t* pDescription) {
    long Cycle = JsonMember(pDescription, "write_cycle_us", kDefaultWriteCycleUs);
    // The cycle may be at most one second; a value out of range leaves the current one in force.
    if (Cycle >= 0 && Cycle <= 1000000) WriteCycleUs = static_cast<uint32_t>(Cycle);
    bool Never = json_is_true(json_object_get(pDescription, "never_ready"));
    if (Never != NeverReady) SetNeverReady(Never);
    WriteProtect = json_is_true(json_object_get(pDescription, "write_protect"));
    return false;
}

std::vector<uint8_t> EepromChip::Contents() {
    Load();
    return Mem;
}

void EepromChip::SetContents(const std::vector<uint8_t>& Contents) {
    // Load is needed for the path it resolves, without which StoreFile would do nothing. The data
    // it reads is replaced at once.
    Load();
    Mem.assign(Mem.size(), 0xFF);
    // Short contents leave the rest at 0xFF and long ones are cut. Busy and WriteProtect play no
    // part here.
    std::memcpy(Mem.data(), Contents.data(), std::min(Contents.size(), Mem.size()));
    StoreFile(0, Mem.size());
}

void AddIdentityChipFactories(std::map<std::string, I2cChipFactory>& I2c) {
    I2c["eeprom"] = [](const json_t* pDesc) -> std::shared_ptr<I2cChip> {
        long Size = JsonMember(pDesc, "size", static_cast<long>(EepromChip::kDefaultSize));
        long Page = JsonMember(pDesc, "page", static_cast<long>(EepromChip::kDefaultPage));
        // These limits keep a bad description from reaching the constructor's abort. 65536 is also
        // all that the two address bytes can reach.
        if (Size < 64 || Size > 65536 || Page < 1 || Page > 256 || Size % Page != 0) return nullptr;
        const json_t* pFile = json_object_get(pDesc, "file");
        std::string File = json_is_string(pFile) ? json_string_value(pFile) : "eeprom.bin";
        auto Chip = std::make_shared<EepromChip>(static_cast<size_t>(Size), static_cast<size_t>(Page), File);
        const json_t* pContents = json_object_get(pDesc, "contents");
        std::string Contents = json_is_string(pContents) ? json_string_value(pContents) : "programmed";
        if (Contents == "blank") {
            Chip->SetInitialContents(EepromChip::BlankImage(static_cast<size_t>(Size)));
        } else if (Contents == "corrupt") {
            Chip->SetInitialContents(EepromChip::CorruptImage(static_cast<size_t>(Size)));
        } else if (Contents == "programmed") {
            const json_t* pSerial = json_object_get(pDesc, "serial");
            const json_t* pName = json_object_get(pDesc, "name");
            const json_t* pMac = json_object_get(pDesc, "mac");
            uint8_t Mac[6] = {0x02, 0x4d, 0x55, 0x00, 0x2c, 0x48};
            // A malformed MAC rejects the whole chip, while a missing one takes the default above.
            if (json_is_string(pMac) && !ParseMac(json_string_value(pMac), Mac)) return nullptr;
            Chip->SetInitialContents(EepromChip::ProgrammedImage(
                json_is_string(pSerial) ? json_string_value(pSerial) : "151336", Mac,
                json_is_string(pName) ? json_string_value(pName) : "Monitor", static_cast<size_t>(Size)));
        } else {
            return nullptr;
        }
        return Chip;
    };
}

}  // namespace Sim
