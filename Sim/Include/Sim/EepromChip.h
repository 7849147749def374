#pragma once
// The identity EEPROM: a 16-bit addressed I2C EEPROM written in pages, with
// its internal write cycle (the chip does not acknowledge while it runs) and
// its contents kept in a file under the simulation root, so every process of
// the board sees the same device.

#include <jansson.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Sim/SimBoard.h"
#include "Sim/SimModels.h"

namespace Sim {

class EepromChip : public I2cChip {
public:
    static constexpr size_t kDefaultSize = 4096;
    static constexpr size_t kDefaultPage = 32;
    static constexpr uint32_t kDefaultWriteCycleUs = 5000;

    // An empty path keeps the contents in memory only; a relative path is
    // taken under the simulation root.
    explicit EepromChip(size_t Size = kDefaultSize, size_t PageSize = kDefaultPage, std::string Path = "");

    void Begin() override;
    int OnWrite(const uint8_t* pData, size_t NumBytes) override;
    int OnRead(uint8_t* pData, size_t NumBytes) override;
    void End() override;
    // "write_cycle_us", "never_ready", "write_protect" apply in place.
    bool UpdateFromJson(const json_t* pDescription) override;

    // Contents used when the file does not exist yet.
    void SetInitialContents(const std::vector<uint8_t>& Contents);
    // A programmed identity: six serial characters at 0, the MAC at 6, the
    // unit name at 4048; everything else zero.
    static std::vector<uint8_t> ProgrammedImage(const std::string& Serial, const uint8_t Mac[6],
                                                const std::string& Name, size_t Size = kDefaultSize);
    // Every byte 0xFF, as a new part.
    static std::vector<uint8_t> BlankImage(size_t Size = kDefaultSize);
    // Serial and name fields that are neither digits nor text.
    static std::vector<uint8_t> CorruptImage(size_t Size = kDefaultSize);

    std::vector<uint8_t> Contents();
    void SetContents(const std::vector<uint8_t>& Contents);
    uint32_t PageWrites() const { return NumPageWrites; }
    bool Busy() const;
    void SetWriteCycleUs(uint32_t Us) { WriteCycleUs = Us; }
    // The next write cycle never ends: every later access is not acknowledged.
    void SetNeverReady(bool Never) {
        NeverReady = Never;
        Written = false;
    }
    // Write-protect pin high: page writes are acknowledged but change nothing.
    void SetWriteProtect(bool Protect) { WriteProtect = Protect; }
    std::string FilePath() const { return ResolvedPath; }

private:
    void Load();
    void StoreFile(size_t Offset, size_t NumBytes);

    std::vector<uint8_t> Mem;
    std::vector<uint8_t> Initial;
    size_t PageSize;
    std::string Path;
    std::string ResolvedPath;
    size_t Pointer = 0;
    // Page write being received in this transfer.
    bool HavePage = false;
    size_t PageBase = 0;
    std::map<size_t, uint8_t> PageBytes;
    uint64_t BusyUntilNs = 0;
    bool Written = false;  // a write cycle ran since power-on
    uint32_t WriteCycleUs = kDefaultWriteCycleUs;
    bool NeverReady = false;
    bool WriteProtect = false;
    uint32_t NumPageWrites = 0;
};

void AddIdentityChipFactories(std::map<std::string, I2cChipFactory>& I2c);

}  // namespace Sim
