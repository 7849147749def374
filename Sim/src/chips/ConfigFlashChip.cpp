// The FPGA configuration flash behind /dev/spidev2.1.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "Sim/ConfigFlash.h"

namespace Sim {

namespace {
constexpr size_t PageBytes = 256;
// Status reads that show the flash busy after each operation.
constexpr unsigned ProgramBusyReads = 2;
constexpr unsigned SectorEraseBusyReads = 3;
constexpr unsigned BulkEraseBusyReads = 5;
constexpr unsigned StatusWriteBusyReads = 1;

size_t AddressOf(const std::vector<uint8_t>& Out) {
    // The address follows the command byte, high byte first: 0x01, 0x02, 0x03 give 0x010203. The
    // caller must make sure that Out has at least four bytes.
    return (static_cast<size_t>(Out[1]) << 16) | (static_cast<size_t>(Out[2]) << 8) | Out[3];
}
}  // namespace

ConfigFlashChip::ConfigFlashChip(size_t Bytes)
    : NumBytes(Bytes), Blocks((Bytes + BlockBytes - 1) / BlockBytes) {}

uint8_t ConfigFlashChip::ByteAt(size_t Address) const {
    if (Address >= NumBytes) throw std::out_of_range("config flash address");
    // Blocks are allocated on their first write, so a large flash costs little memory. A null
    // block stands for erased bytes and reads as 0xFF.
    const std::unique_ptr<uint8_t[]>& Block = Blocks[Address / BlockBytes];
    return Block ? Block[Address % BlockBytes] : 0xFF;
}

uint8_t& ConfigFlashChip::ByteForWrite(size_t Address) {
    if (Address >= NumBytes) throw std::out_of_range("config flash address");
    std::unique_ptr<uint8_t[]>& Block = Blocks[Address / BlockBytes];
    if (!Block) {
        Block.reset(new uint8_t[BlockBytes]);
        // The bytes around the one being written must go on reading as erased once the block
        // exists.
        std::memset(Block.get(), 0xFF, BlockBytes);
    }
    return Block[Address % BlockBytes];
}

void ConfigFlashChip::Poke(size_t Address, uint8_t Value) { ByteForWrite(Address) = Value; }

void ConfigFlashChip::Erase(size_t Start, size_t Span) {
    // Spans are whole blocks: sectors, subsectors and the chip all are.
    const size_t End = std::min(Start + Span, NumBytes);
    // Freeing a block is all it takes to erase it. Start must lie on a block boundary, and End is
    // clamped so that the index stays inside Blocks.
    for (size_t At = Start; At < End; At += BlockBytes) Blocks[At / BlockBytes].reset();
}

size_t ConfigFlashChip::BlocksInUse() const {
    size_t Count = 0;
    for (const auto& Block : Blocks)
        if (Block) ++Count;
    return Count;
}

uint8_t ConfigFlashChip::Status() const {
    // Busy comes from BusyReads alone; a busy bit that found its way into StatusReg is masked out.
    uint8_t Value = StatusReg & static_cast<uint8_t>(~StatusBusy);
    if (BusyReads > 0) Value |= StatusBusy;
    return Value;
}

void ConfigFlashChip::SetStuckBusy(bool Stuck) {
    // Ending the fault leaves one busy status read to go, after which the hung operation completes
    // in the normal way.
    StuckBusy = Stuck;
    // A hung operation finishes once the fault is gone.
    if (!Stuck && BusyReads == Forever) BusyReads = 1;
}

void ConfigFlashChip::SetProtected(bool Protected) {
    if (Protected)
        StatusReg |= StatusProtectBits;
    else
        StatusReg &= static_cast<uint8_t>(~StatusProtectBits);
}

bool ConfigFlashChip::Selected() const {
    // With the access lines in use, all five GPIOs must have the right level. Otherwise Transfer
    // skips the command and the reader sees only 0xFF.
    if (!NeedsAccessLines) return true;
    Board& B = Board::Instance();
    return B.GpioLevel(44) == 0 && B.GpioLevel(60) == 0 && B.GpioLevel(54) == 0 && B.GpioLevel(55) == 1 &&
           B.GpioLevel(7) == 0;
}

// Busy time is counted in status commands and not in clock time, so the number of polls is the
// same on every run.
void ConfigFlashChip::StartBusy(unsigned StatusReads) { BusyReads = StuckBusy ? Forever : StatusReads; }

int ConfigFlashChip::Transfer(std::vector<SpiSegment>& Segments) {
    // One chip-select cycle: the descriptors are one stream of bytes.
    std::vector<uint8_t> Out;
    // Joining the segments lets a command in one and its data in the next act together. A 4-byte
    // read header followed by a 16-byte segment makes 20 bytes, and the second segment then
    // receives In[4] to In[19].
    for (const SpiSegment& Seg : Segments) Out.insert(Out.end(), Seg.Tx.begin(), Seg.Tx.end());
    std::vector<uint8_t> In(Out.size(), 0xFF);
    if (!Out.empty() && Selected()) Execute(Out, &In);
    size_t Pos = 0;
    for (SpiSegment& Seg : Segments) {
        Seg.Rx.assign(In.begin() + static_cast<long>(Pos),
                      In.begin() + static_cast<long>(Pos + Seg.Tx.size()));
        Pos += Seg.Tx.size();
    }
    return 0;
}

void ConfigFlashChip::Execute(const std::vector<uint8_t>& Out, std::vector<uint8_t>* pIn) {
    std::vector<uint8_t>& In = *pIn;
    const uint8_t Command = Out[0];
    const bool Busy = (Status() & StatusBusy) != 0;
    if (Command == 0x05) {
        // The count drops once per status command, however many bytes it reads. After a page
        // program (2) the first two status commands show busy and the third shows ready.
        for (size_t i = 1; i < Out.size(); ++i) In[i] = Status();
        if (BusyReads > 0 && BusyReads != Forever) {
            --BusyReads;
            // The latch clears when the operation that used it is done.
            if (BusyReads == 0) StatusReg &= static_cast<uint8_t>(~StatusWriteEnabled);
        }
        return;
    }
    if (Busy) return;  // a busy flash ignores everything but its status
    // The write-enable latch must have been set by an earlier 0x06 command. It stays set during
    // the operation and is cleared by the status read that ends it.
    const bool Writable = (StatusReg & StatusWriteEnabled) != 0;
    const bool Protected = (StatusReg & StatusProtectBits) != 0;
    switch (Command) {
        case 0x9F: {
            const uint8_t Id[] = {0x20, 0xBA, Capacity, 0x10};
            for (size_t i = 1; i < Out.size(); ++i) In[i] = i - 1 < sizeof(Id) ? Id[i - 1] : 0x00;
            return;
        }
        case 0x06:
            StatusReg |= StatusWriteEnabled;
            return;
        case 0x04:
            StatusReg &= static_cast<uint8_t>(~StatusWriteEnabled);
            return;
        case 0x01:
            if (Writable && Out.size() >= 2) {
                // The two low bits of the written byte are dropped and the latch is carried over
                // from the old value. Protected is not checked here, unlike for program and erase.
                StatusReg = static_cast<uint8_t>((Out[1] & 0xFC) | (StatusReg & StatusWriteEnabled));
                StartBusy(StatusWriteBusyReads);
            }
            return;
        case 0x03: {
            if (Out.size() < 4) return;
            size_t Address = AddressOf(Out);
            // A read may run past the end of the flash and goes on at address 0.
            for (size_t i = 4; i < Out.size(); ++i) In[i] = ByteAt((Address + i - 4) % NumBytes);
            return;
        }
        case 0x02: {
            if (Out.size() < 5 || !Writable || Protected) return;
            size_t Address = AddressOf(Out) % NumBytes;
            size_t Page = Address - Address % PageBytes;
            for (size_t i = 4; i < Out.size(); ++i) {
                // Data past the end of the page wraps to its start. With Address 0x1FE, four data
                // bytes land at 0x1FE, 0x1FF, 0x100 and 0x101.
                size_t At = Page + (Address - Page + i - 4) % PageBytes;
                // Programming only clears bits: all ones leaves an erased block erased.
                if (Out[i] != 0xFF) ByteForWrite(At) &= Out[i];
            }
            ++PageProgramCount;
            StartBusy(ProgramBusyReads);
            return;
        }
        case 0xD8:
        case 0x20: {
            if (Out.size() < 4 || !Writable || Protected) return;
            size_t Span = Command == 0xD8 ? (64u << 10) : (4u << 10);
            // An address anywhere inside the sector will do: 0x12345 is rounded down to 0x10000
            // for command 0xD8 and to 0x12000 for 0x20.
            size_t Start = (AddressOf(Out) % NumBytes) / Span * Span;
            Erase(Start, Span);
            ++EraseCount;
            StartBusy(SectorEraseBusyReads);
            return;
        }
        case 0xC7:
        case 0x60:
            if (!Writable || Protected) return;
            Erase(0, NumBytes);
            ++EraseCount;
            StartBusy(BulkEraseBusyReads);
            return;
        default:
            return;
    }
}

bool ConfigFlashChip::UpdateFromJson(const json_t* pDescription) {
    // A key that is left out goes back to its default. The capacity code changes only the id that
    // command 0x9F reports, not the size of the memory.
    long Code = JsonMember(pDescription, "capacity", 0x19);
    if (Code >= 0 && Code <= 0xFF) Capacity = static_cast<uint8_t>(Code);
    SetProtected(json_is_true(json_object_get(pDescription, "protected")));
    SetStuckBusy(json_is_true(json_object_get(pDescription, "stuck_busy")));
    // The access lines are needed unless the description says false outright.
    NeedsAccessLines = !json_is_false(json_object_get(pDescription, "access_lines"));
    const char* pKey = nullptr;
    json_t* pValue = nullptr;
    json_object_foreach(json_object_get(pDescription, "bytes"), pKey, pValue) {
        char* pEnd = nullptr;
        unsigned long Address = std::strtoul(pKey, &pEnd, 0);
        long Value = JsonNumber(pValue, -1);
        // A bad entry is skipped without a message. Poke stores the byte as it is, so it can also
        // set bits that a program command could only clear.
        if (*pEnd == '\0' && Address < NumBytes && Value >= 0 && Value <= 0xFF)
            Poke(Address, static_cast<uint8_t>(Value));
    }
    return false;
}

void AddConfigFlashFactory(std::map<std::string, SpiChipFactory>& Spi) {
    Spi["config_flash"] = [](const json_t*) -> std::shared_ptr<SpiChip> {
        return std::make_shared<ConfigFlashChip>();
    };
}

}  // namespace Sim
