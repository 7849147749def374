// Any "FanCommand" message: the frames are the bytes between NULs. Whatever
// arrives, the fans end in automatic mode or at the register value of a duty
// cycle of 0 to 100 %.
#include <Sim/PeripheralChips.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Fans.h"
#include "ParseFan.h"
#include "RackdFuzzUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    static const bool Ready = [] {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) return false;
        rackdfuzz::BringUp();
        // The fans' settling wait passes at once on the virtual clock.
        Sim::Clock::UseVirtual(true);
        FanInit();
        return true;
    }();
    if (!Ready) return 0;
    rackdfuzz::Deliver(PreparseFanMessage, rackdfuzz::SplitFrames(pData, Size));
    FanUpdate();
    static const std::vector<bool> Reachable = [] {
        std::vector<bool> Values(256, false);
        for (int Percent = 0; Percent <= 100; Percent++)
            Values[FanDutyRegisterFromPercent(static_cast<uint8_t>(Percent))] = true;
        return Values;
    }();
    for (uint8_t Address : {0x18, 0x19}) {
        auto Fan = Sim::Board::Instance().I2c<Sim::FanChip>(1, Address);
        if (Fan->Mode() != 0 && Fan->Mode() != 3) std::abort();
        if (Fan->Mode() == 0 && !Reachable[Fan->Get(0x22)]) std::abort();
    }
    const FanData_s* pLeft = FanGetData(FAN_LEFT);
    if (pLeft->Dcy.Cur < 0 || pLeft->Dcy.Cur > 100) std::abort();
    Sim::Board::Instance().GetJournal().Clear();
    return 0;
}
