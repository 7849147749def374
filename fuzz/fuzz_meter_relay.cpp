// Any text as one of the menu link's relayed messages (the first byte picks
// which: preset layout, decoder layout, API cluster mutes, detection) or as
// one of the other board's solo actions.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "LayoutText.h"

namespace {
// HighestMeter is inclusive; with 0 a slot may name no meter at all. The two flags may be 0 or 1.
void CheckSlot(const DisplaySlotConfig_t& Slot, int HighestMeter) {
    if (strnlen(Slot.ClusterName, sizeof Slot.ClusterName) >= sizeof Slot.ClusterName) __builtin_trap();
    if (strnlen(Slot.SpeakerName, sizeof Slot.SpeakerName) >= sizeof Slot.SpeakerName) __builtin_trap();
    if (Slot.MeterNumber > HighestMeter || Slot.MuteFlag > 1 || Slot.PhaseFlag > 1) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    if (Size == 0) return 0;
    const std::string Text(reinterpret_cast<const char*>(pData + 1), Size - 1);
    DisplaySlotConfig_t Slots[16];
    // The filler has no zero byte and is 90 as a flag, so a slot that an accepted read leaves
    // unwritten fails CheckSlot.
    memset(Slots, 0x5A, sizeof Slots);
    switch (pData[0] % 6) {
        case 0:
            if (LayoutText::ReadPresetLayout(Text.c_str(), Slots)) {
                for (int i = 0; i < 16; ++i) {
                    CheckSlot(Slots[i], 16);
                    // A slot holds its own meter or none.
                    if (Slots[i].MeterNumber != 0 && Slots[i].MeterNumber != i + 1) __builtin_trap();
                }
            }
            break;
        case 1: {
            // 238 lies above the limit of 10, so it catches both an accepted read that never sets
            // Count and a refused one that changes it.
            uint8_t Count = 0xEE;
            if (LayoutText::ReadDolbyLayout(Text.c_str(), Slots, &Count)) {
                if (Count > 10) __builtin_trap();
                // Slots 10 to 15 are not looked at and may still hold the filler.
                for (int i = 0; i < 10; ++i) CheckSlot(Slots[i], 10);
            } else if (Count != 0xEE) {
                __builtin_trap();
            }
            break;
        }
        case 2: {
            uint8_t Count = 0xEE;
            if (LayoutText::ReadMuteClusters(Text.c_str(), Slots, &Count)) {
                if (Count > 16) __builtin_trap();
                // All 16 slots must be written whatever Count says, each without a meter.
                for (int i = 0; i < 16; ++i) CheckSlot(Slots[i], 0);
            }
            break;
        }
        case 3: {
            uint8_t Codes[16];
            memset(Codes, 0xEE, sizeof Codes);
            if (LayoutText::ReadDetectCodes(Text.c_str(), Codes)) {
                // Only the first code is checked; the filler 238 fails too, so an accepted read
                // must have written it.
                if (Codes[0] < 4 || Codes[0] > 9) __builtin_trap();
            }
            break;
        }
        default: {
            int Id = -7;
            bool Soloed = false;
            // Remainder 4 picks the cluster reader and 5 the channel reader: a first byte of 11
            // gives 11 % 6 = 5.
            const bool bRead = pData[0] % 6 == 4
                                   ? LayoutText::ReadPeerClusterSolo(Text.c_str(), &Id, &Soloed)
                                   : LayoutText::ReadPeerChannelSolo(Text.c_str(), &Id, &Soloed);
            // -7 marks an untouched Id: a refused read must leave it, and an accepted one must
            // replace it with 0 or more.
            if (bRead ? Id < 0 : Id != -7) __builtin_trap();
            break;
        }
    }
    return 0;
}
