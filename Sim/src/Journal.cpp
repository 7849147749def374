/*
 * Keeps a log of bus transfers as variable-length records in one byte ring, dropping the oldest
 * when room runs out. Record and Add number an entry and pass it to Store, which packs a fixed
 * head plus the sent and received bytes; Entries and For turn records back into JournalEntry
 * values through Decode. Offsets lists where each live record starts, oldest first, and Head is
 * where the next one goes. The public methods take Lock themselves, while Store and Decode rely on
 * their caller holding it.
 */
#include <cstring>

#include "Sim/SimBoard.h"

namespace Sim {

namespace {

// What a record holds before its bytes.
struct RecordHead {
    uint64_t Seq;
    uint32_t Transfer;
    int32_t Errno;
    uint32_t TxLength;
    uint32_t RxLength;
    // Index into Devices, so a record holds a number instead of the device's name.
    uint16_t Device;
    uint16_t Address;
    uint8_t Kind;
};

size_t RecordSize(size_t TxLength, size_t RxLength) { return sizeof(RecordHead) + TxLength + RxLength; }

}  // namespace

JournalEntry Journal::Decode(size_t Offset) const {
    RecordHead H;
    // Records start at whatever byte the last one ended on, so the head is copied out instead of
    // read in place, which could be misaligned.
    std::memcpy(&H, Ring.data() + Offset, sizeof H);
    JournalEntry E;
    E.Seq = H.Seq;
    E.Transfer = H.Transfer;
    E.Device = Devices[H.Device];
    E.Kind = static_cast<XferKind>(H.Kind);
    E.Address = H.Address;
    const uint8_t* pBytes = Ring.data() + Offset + sizeof H;
    E.Tx.assign(pBytes, pBytes + H.TxLength);
    E.Rx.assign(pBytes + H.TxLength, pBytes + H.TxLength + H.RxLength);
    E.Errno = H.Errno;
    return E;
}

std::vector<JournalEntry> Journal::Entries() const {
    std::lock_guard<std::mutex> Guard(Lock);
    std::vector<JournalEntry> Out;
    Out.reserve(Offsets.size());
    for (uint32_t Offset : Offsets) Out.push_back(Decode(Offset));
    return Out;
}

std::vector<JournalEntry> Journal::For(const std::string& Device, int Address) const {
    std::lock_guard<std::mutex> Guard(Lock);
    std::vector<JournalEntry> Out;
    // The name is looked up once; after that only heads are compared, and just the matching
    // records are decoded in full.
    size_t Index = 0;
    while (Index < Devices.size() && Devices[Index] != Device) ++Index;
    if (Index == Devices.size()) return Out;
    for (uint32_t Offset : Offsets) {
        RecordHead H;
        std::memcpy(&H, Ring.data() + Offset, sizeof H);
        if (H.Device != Index) continue;
        // A negative Address matches every address.
        if (Address >= 0 && H.Address != Address) continue;
        Out.push_back(Decode(Offset));
    }
    return Out;
}

void Journal::Clear() {
    std::lock_guard<std::mutex> Guard(Lock);
    Offsets.clear();
    // Devices and the sequence counter stay, so numbering goes on after a clear.
    Head = 0;
}

size_t Journal::Size() const {
    std::lock_guard<std::mutex> Guard(Lock);
    return Offsets.size();
}

void Journal::Keep(bool Keeping, size_t CapacityBytes) {
    std::lock_guard<std::mutex> Guard(Lock);
    Kept = Keeping;
    // Held records are dropped even when the capacity stays the same.
    Offsets.clear();
    Head = 0;
    if (CapacityBytes < sizeof(RecordHead)) CapacityBytes = sizeof(RecordHead);
    if (CapacityBytes != Capacity || !Kept) {
        Capacity = CapacityBytes;
        // Swapping with an empty vector frees the memory, which clear() need not do; Store
        // allocates the ring again at the next record.
        std::vector<uint8_t>().swap(Ring);
    }
}

bool Journal::Keeping() const {
    std::lock_guard<std::mutex> Guard(Lock);
    return Kept;
}

void Journal::Store(const JournalEntry& E, const uint8_t* pTx, size_t TxLength, const uint8_t* pRx,
                    size_t RxLength) {
    const size_t Need = RecordSize(TxLength, RxLength);
    if (Need > Capacity) return;  // larger than the whole ring: not kept
    if (Ring.size() != Capacity) Ring.assign(Capacity, 0);
    // A record is never split across the end. With Capacity 1000, Head 900 and Need 150, records
    // starting at 900 or later are dropped, the new one goes to 0, and records starting at 0 to
    // 149 give way too.
    size_t Pos = Head;
    if (Pos + Need > Capacity) {
        // Wrap: the records between here and the end are the oldest.
        while (!Offsets.empty() && Offsets.front() >= Pos) Offsets.pop_front();
        Pos = 0;
    }
    // Records of the previous lap that the new one overwrites give way.
    while (!Offsets.empty() && Offsets.front() >= Pos && Offsets.front() < Pos + Need) Offsets.pop_front();
    size_t Device = 0;
    while (Device < Devices.size() && Devices[Device] != E.Device) ++Device;
    if (Device == Devices.size()) Devices.push_back(E.Device);
    RecordHead H{};
    H.Seq = E.Seq;
    H.Transfer = E.Transfer;
    H.Errno = E.Errno;
    H.TxLength = static_cast<uint32_t>(TxLength);
    H.RxLength = static_cast<uint32_t>(RxLength);
    H.Device = static_cast<uint16_t>(Device);
    H.Address = E.Address;
    H.Kind = static_cast<uint8_t>(E.Kind);
    uint8_t* pOut = Ring.data() + Pos;
    std::memcpy(pOut, &H, sizeof H);
    if (TxLength > 0) std::memcpy(pOut + sizeof H, pTx, TxLength);
    if (RxLength > 0) std::memcpy(pOut + sizeof H + TxLength, pRx, RxLength);
    Offsets.push_back(static_cast<uint32_t>(Pos));
    Head = Pos + Need;
}

void Journal::Add(JournalEntry Entry) {
    std::lock_guard<std::mutex> Guard(Lock);
    // The number is used up even when nothing is kept, so gaps in Seq show entries that were not
    // stored.
    Entry.Seq = NextSeq++;
    if (!Kept) return;
    Store(Entry, Entry.Tx.data(), Entry.Tx.size(), Entry.Rx.data(), Entry.Rx.size());
}

void Journal::Record(uint32_t Transfer, const std::string& Device, XferKind Kind, uint16_t Address,
                     const uint8_t* pTx, size_t TxLength, const uint8_t* pRx, size_t RxLength, int Errno) {
    std::lock_guard<std::mutex> Guard(Lock);
    const uint64_t Seq = NextSeq++;
    if (!Kept) return;
    JournalEntry E;
    E.Seq = Seq;
    E.Transfer = Transfer;
    E.Device = Device;
    E.Kind = Kind;
    E.Address = Address;
    E.Errno = Errno;
    // E carries no bytes here; Store copies them straight from the caller's buffers into the ring.
    Store(E, pTx, TxLength, pRx, RxLength);
}

uint32_t Journal::NextTransfer() {
    std::lock_guard<std::mutex> Guard(Lock);
    return ++TransferCount;
}

}  // namespace Sim
