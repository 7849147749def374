// Any message on the unit-name command endpoint: topic and text separated by
// the first NUL byte. Whatever it holds, the identity stays publishable.

#include <Sim/EepromChip.h>
#include <Sim/SimBoard.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "I2cBus.h"
#include "Prom.h"
#include "PromInfo.h"

namespace {
std::shared_ptr<Sim::EepromChip> BringUp() {
    static std::shared_ptr<Sim::EepromChip> Chip = [] {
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
    const uint8_t Mac[6] = {2, 0, 0, 0, 0, 1};
    Chip->SetContents(Sim::EepromChip::ProgrammedImage("151336", Mac, "Monitor"));
    Sim::Clock::AdvanceMs(100);
    std::string Input(reinterpret_cast<const char*>(pData), Size);
    size_t Split = Input.find('\0');
    std::string Topic = Input.substr(0, Split);
    std::string Text = Split == std::string::npos ? std::string() : Input.substr(Split + 1);
    CreateProm();
    PromHandleCommand(pProm, Topic.c_str(), Text.c_str());
    char* pInfo = PromInfoBuildText(pProm);
    // A stored name is always text: never cut inside a character.
    if (pInfo == nullptr) std::abort();
    std::free(pInfo);
    char Name[PROM_UNIT_NAME_SIZE + 1];
    pProm->GetUnitName(Name);
    if (std::strlen(Name) > PROM_UNIT_NAME_MAX) std::abort();
    DestroyProm();
    Sim::Board::Instance().GetJournal().Clear();
    return 0;
}
