#pragma once
// Helpers shared by the device-class tests: journal filters and counting of
// diagnostic lines in captured standard output.

#include <cstdint>
#include <string>
#include <vector>

#include <Sim/SimBoard.h>

namespace DeviceTest {

inline size_t CountOf(const std::string& Text, const std::string& Needle) {
    size_t Count = 0;
    for (size_t Pos = Text.find(Needle); Pos != std::string::npos; Pos = Text.find(Needle, Pos + Needle.size())) {
        ++Count;
    }
    return Count;
}

// Journal entries of one device (and address) of the given kind.
inline std::vector<Sim::JournalEntry> EntriesOfKind(const std::string& Device, int Address, Sim::XferKind Kind) {
    std::vector<Sim::JournalEntry> Out;
    for (const Sim::JournalEntry& E : Sim::Board::Instance().GetJournal().For(Device, Address)) {
        if (E.Kind == Kind) Out.push_back(E);
    }
    return Out;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> List) { return std::vector<uint8_t>(List); }

}  // namespace DeviceTest
