#pragma once
// The FPGA configuration flash on /dev/spidev2.1: a 256 Mbit serial NOR flash
// with three-byte addressing. Its SPI lines reach the processor only while the
// access switch lines are set for it (GPIO 44, 60 and 54 low, 55 high) and its
// chip select (GPIO 7) is driven low; otherwise nothing answers and MISO
// floats high.
//
// Commands: 0x9F identification (manufacturer, memory type, capacity code,
// then zeros), 0x05 status (bit 0 write in progress, bit 1 write enable
// latch, bits 2-4 and 6 block protection), 0x06/0x04 write enable/disable,
// 0x01 write status, 0x03 read, 0x02 page program (wraps inside its page,
// only clears bits), 0xD8 64 KiB sector erase, 0x20 4 KiB subsector erase,
// 0xC7/0x60 bulk erase. Program, erase and status writes need the write enable
// latch and clear it when they finish; with any protection bit set a program
// or erase is ignored and the latch stays set. While busy, only the status
// command answers; each status read counts down the busy time.

#include <jansson.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Sim/SimBoard.h"
#include "Sim/SimModels.h"

namespace Sim {

class ConfigFlashChip : public SpiChip {
public:
    static constexpr size_t DefaultBytes = 32u << 20;
    static constexpr uint8_t StatusBusy = 0x01;
    static constexpr uint8_t StatusWriteEnabled = 0x02;
    static constexpr uint8_t StatusProtectBits = 0x5C;

    explicit ConfigFlashChip(size_t NumBytes = DefaultBytes);
    int Transfer(std::vector<SpiSegment>& Segments) override;
    // "capacity" (code, 0x19), "protected" (bool), "stuck_busy" (bool),
    // "access_lines" (false: answers whatever the GPIO lines show),
    // "bytes" ({"address": value, ...} poked into the array).
    bool UpdateFromJson(const json_t* pDescription) override;

    uint8_t Status() const;
    uint8_t ByteAt(size_t Address) const;
    void Poke(size_t Address, uint8_t Value);
    size_t Size() const { return NumBytes; }
    // Blocks that hold anything but the erased value.
    size_t BlocksInUse() const;
    void SetCapacityCode(uint8_t Code) { Capacity = Code; }
    void SetProtected(bool Protected);
    // Every program or erase started from now on stays busy until cleared.
    void SetStuckBusy(bool Stuck);
    void SetNeedsAccessLines(bool Needs) { NeedsAccessLines = Needs; }
    unsigned PagePrograms() const { return PageProgramCount; }
    unsigned Erases() const { return EraseCount; }

private:
    bool Selected() const;
    void Execute(const std::vector<uint8_t>& Out, std::vector<uint8_t>* pIn);
    void StartBusy(unsigned StatusReads);
    static constexpr unsigned Forever = ~0u;
    // Erased blocks are not kept: a whole flash of 0xFF would be most of the
    // memory of every process that opens the board.
    static constexpr size_t BlockBytes = 4u << 10;
    uint8_t& ByteForWrite(size_t Address);
    void Erase(size_t Start, size_t Span);
    size_t NumBytes;
    std::vector<std::unique_ptr<uint8_t[]>> Blocks;
    uint8_t Capacity = 0x19;
    uint8_t StatusReg = 0;
    unsigned BusyReads = 0;
    bool StuckBusy = false;
    bool NeedsAccessLines = true;
    unsigned PageProgramCount = 0;
    unsigned EraseCount = 0;
};

void AddConfigFlashFactory(std::map<std::string, SpiChipFactory>& Spi);

}  // namespace Sim
