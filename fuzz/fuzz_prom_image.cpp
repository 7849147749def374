// Any content of the identity EEPROM: the part is read, its identity turned
// into "PromInfo", and a unit name written over it, as promd does.

#include <Sim/EepromChip.h>
#include <Sim/SimBoard.h>
#include <jansson.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "I2cBus.h"
#include "Prom.h"
#include "PromInfo.h"

namespace {
std::shared_ptr<Sim::EepromChip> BringUp() {
    static std::shared_ptr<Sim::EepromChip> Chip = [] {
        // Diagnostics of bad images are expected; keep the loop quiet.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
        // Reset brings the real clock back: the virtual one goes on after it.
        Sim::Board::Instance().Reset();
        // Nothing here reads the transfer journal; keeping it costs every input.
        Sim::Board::Instance().GetJournal().Keep(false);
        Sim::Clock::UseVirtual(true);
        auto New = std::make_shared<Sim::EepromChip>();
        Sim::Board::Instance().AddI2cChip(1, 0x50, New);
        InitI2cBusses();
        return New;
    }();
    return Chip;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    auto Chip = BringUp();
    std::vector<uint8_t> Image(PROM_SIZE, 0xFF);
    std::memcpy(Image.data(), pData, Size < Image.size() ? Size : Image.size());
    Chip->SetContents(Image);
    Sim::Clock::AdvanceMs(100);
    CreateProm();
    char* pText = PromInfoBuildText(pProm);
    if (pText != nullptr) {
        json_t* pBack = json_loads(pText, 0, nullptr);
        if (pBack == nullptr) std::abort();
        json_decref(pBack);
    }
    std::free(pText);
    PromHandleCommand(pProm, "Set Prom", "{\"Unit Name\": \"Fuzz Unit\"}");
    // Only the name's page may have changed.
    std::vector<uint8_t> After = Chip->Contents();
    for (size_t i = 0; i < 4032; ++i)
        if (After[i] != Image[i]) std::abort();
    DestroyProm();
    Sim::Board::Instance().GetJournal().Clear();
    return 0;
}
