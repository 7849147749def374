#include "Sim/SimBoard.h"

namespace Sim {

std::vector<JournalEntry> Journal::Entries() const {
    std::lock_guard<std::mutex> Guard(Lock);
    return List;
}

std::vector<JournalEntry> Journal::For(const std::string& Device, int Address) const {
    std::lock_guard<std::mutex> Guard(Lock);
    std::vector<JournalEntry> Out;
    for (const JournalEntry& E : List) {
        if (E.Device != Device) continue;
        if (Address >= 0 && E.Address != Address) continue;
        Out.push_back(E);
    }
    return Out;
}

void Journal::Clear() {
    std::lock_guard<std::mutex> Guard(Lock);
    List.clear();
}

size_t Journal::Size() const {
    std::lock_guard<std::mutex> Guard(Lock);
    return List.size();
}

void Journal::Add(JournalEntry Entry) {
    std::lock_guard<std::mutex> Guard(Lock);
    Entry.Seq = NextSeq++;
    // A long-running virtual unit must not grow without bound; tests look at
    // recent traffic only.
    constexpr size_t MaxEntries = 200000;
    if (List.size() >= MaxEntries) List.erase(List.begin(), List.begin() + MaxEntries / 2);
    List.push_back(std::move(Entry));
}

uint32_t Journal::NextTransfer() {
    std::lock_guard<std::mutex> Guard(Lock);
    return ++TransferCount;
}

}  // namespace Sim
