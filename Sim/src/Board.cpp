/*
 * Keeps the one simulated board of the process: its devices, the chips on its buses, the faults
 * waiting to strike and the root folder that holds its files. Calls that add or look up devices
 * take the lock and then run EnsureLoaded, so board.json or the default board is in place before
 * they act. Reset instead clears the board and marks it as loaded, so no file is read. The lock
 * has to be recursive because members that hold it call others that take it, such as SimRoot.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "BoardImpl.h"
#include "Sim/SimModels.h"

namespace Sim {

namespace {
// A temporary root made by this process goes away with it (not with a forked
// child that exits).
std::string TempRootToRemove;
pid_t TempRootOwner = 0;
void RemoveTempRoot() {
    if (!TempRootToRemove.empty() && ::getpid() == TempRootOwner) RemoveTree(TempRootToRemove);
}

// Roots left by processes that ended without running their exit handlers
// (an abort, a death test) are removed by the next process that makes one.
void RemoveOrphanedRoots(const std::string& Folder) {
    DIR* pDir = ::opendir(Folder.c_str());
    if (pDir == nullptr) return;
    while (struct dirent* pEnt = ::readdir(pDir)) {
        std::string Name = pEnt->d_name;
        if (Name.compare(0, 8, "unitsim.") != 0) continue;
        std::string Root = Folder + "/" + Name;
        std::string Owner;
        if (ReadWholeFile(Root + "/.owner", &Owner)) continue;
        long Pid = std::atol(Owner.c_str());
        // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH proves that
        // the owner is gone; EPERM means a live process of another user, whose root must stay.
        // Text that is no number gives 0, which is kept too, since kill would take 0 as the
        // caller's own process group.
        if (Pid <= 0 || ::kill(static_cast<pid_t>(Pid), 0) == 0 || errno != ESRCH) continue;
        RemoveTree(Root);
    }
    ::closedir(pDir);
}
}  // namespace

Board::Impl::~Impl() {
    if (pDescription != nullptr) json_decref(pDescription);
    if (WatchFd >= 0) ::close(WatchFd);
}

Board::Board() : pImpl(new Impl) {}

Board& Board::Instance() {
    // Never destroyed: programs may touch devices from exit handlers.
    static Board* pBoard = new Board;
    return *pBoard;
}

Board::Impl& Board::Internals() { return *pImpl; }

// Picks the root when none is set and keeps it, so a later change of UNIT_SIM_ROOT has no effect.
// A root named by that variable stays after exit; one made here under TMPDIR or /tmp is registered
// for removal.
std::string Board::SimRoot() {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    if (pImpl->Root.empty()) {
        const char* pEnv = std::getenv("UNIT_SIM_ROOT");
        if (pEnv != nullptr && pEnv[0] != '\0') {
            pImpl->Root = pEnv;
            MakeDirs(pImpl->Root);
        } else {
            const char* pTmp = std::getenv("TMPDIR");
            std::string Folder = pTmp != nullptr && pTmp[0] != '\0' ? pTmp : "/tmp";
            RemoveOrphanedRoots(Folder);
            std::string Template = Folder + "/unitsim.XXXXXX";
            // mkdtemp writes the final name over the X characters, so it needs a writeable buffer
            // with its own closing zero.
            std::vector<char> Buf(Template.begin(), Template.end());
            Buf.push_back('\0');
            SIM_CHECK(::mkdtemp(Buf.data()) != nullptr);
            pImpl->Root = Buf.data();
            pImpl->RootIsTemp = true;
            // Lets RemoveOrphanedRoots in a later process find out whether this one is still
            // alive.
            WriteWholeFile(pImpl->Root + "/.owner", std::to_string(::getpid()) + "\n");
            TempRootToRemove = pImpl->Root;
            TempRootOwner = ::getpid();
            std::atexit(RemoveTempRoot);
        }
    }
    return pImpl->Root;
}

std::string Board::Impl::GpioDir() { return Board::Instance().SimRoot() + "/sys/class/gpio"; }

// Leaves Root, Loaded and the open descriptors in Fds as they are; the callers decide about those.
void Board::Impl::ClearBoard() {
    I2cChips.clear();
    SpiChips.clear();
    Claimed.clear();
    Present.clear();
    Absent.clear();
    SerialPorts.clear();
    FrameBuffers.clear();
    GpioInputs.clear();
    Failures.clear();
    Corruptions.clear();
    I2cFromJson.clear();
    SpiFromJson.clear();
    if (pDescription != nullptr) json_decref(pDescription);
    // Without this the destructor or the next ClearBoard would release the same description twice.
    pDescription = nullptr;
    WatchPath.clear();
    TheJournal.Clear();
}

// Names device files only and puts no chips behind them. It adds to what is there, so Reset clears
// the board first.
void Board::Impl::DefaultDevices() {
    for (unsigned Bus = 0; Bus < 3; ++Bus) Present.insert(I2cPath(Bus));
    Present.insert(SpiPath(2, 0));
    Present.insert(SpiPath(2, 1));
    FrameBuffers[0] = FbGeometry();
}

void Board::Reset() {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->ClearBoard();
    // Tests start here, and the tests look at the bus traffic.
    pImpl->TheJournal.Keep(true);
    // Pins exported by an earlier test are gone with its board. A root not
    // made yet is left for the first device access.
    if (!pImpl->Root.empty()) {
        RemoveTree(pImpl->GpioDir());
        GpioPrepare(*pImpl);
    }
    pImpl->DefaultDevices();
    // EnsureLoaded now returns at once, so a board.json in the root does not replace the board
    // that a test builds.
    pImpl->Loaded = true;
    Clock::UseVirtual(false);
    Shell::SetResponder(nullptr);
    Shell::AllowRealCommands(false);
    Shell::ClearRecorded();
    State::Clear();
}

void Board::Impl::EnsureLoaded() {
    if (Loaded) return;
    // Set before the work starts: a public member called during loading runs EnsureLoaded too and
    // would otherwise begin the load again.
    Loaded = true;
    std::string Path = Board::Instance().SimRoot() + "/board.json";
    StartWatch(Path);
    // Taken before the file is read, so that a change made during the load differs from this
    // stamp.
    WatchStamp Before = StampNow();
    if (Before.Exists) {
        // LoadJson returns true on failure, so this return is the good case.
        if (!Board::Instance().LoadJson(Path)) return;
        std::fprintf(stderr, "SIM BOARD : %s unusable, using the default board\n", Path.c_str());
    }
    Board::Instance().LoadDefault();
    // Watch for a description that appears or is mended later.
    WatchPath = Path;
    CheckWatch(&Before);
}

// Absent wins over Present, and a path in neither set does not exist.
bool Board::Impl::DevicePresent(const std::string& Path) {
    if (Absent.count(Path) != 0) return false;
    if (Present.count(Path) != 0) return true;
    return false;
}

// Uses up one count of the first rule that fits, in the order they were queued; a rule with a
// negative Address fits every address. With Count 2 two transfers get the error and the third gets
// 0, which can only mean no failure, as FailNextTransfers insists on a positive Errno.
int Board::Impl::TakeFailure(const std::string& Device, int Address) {
    for (auto It = Failures.begin(); It != Failures.end(); ++It) {
        if (It->Device != Device) continue;
        if (It->Address >= 0 && It->Address != Address) continue;
        // Copied first, because the erase below makes It invalid.
        int Errno = It->Errno;
        if (--It->Count <= 0) Failures.erase(It);
        return Errno;
    }
    return 0;
}

// Matches and counts down as TakeFailure does. A result of 0 means no corruption, and
// CorruptNextReads queues no rule with an empty mask.
uint8_t Board::Impl::TakeCorruption(const std::string& Device, int Address) {
    for (auto It = Corruptions.begin(); It != Corruptions.end(); ++It) {
        if (It->Device != Device) continue;
        if (It->Address >= 0 && It->Address != Address) continue;
        uint8_t Mask = It->Mask;
        if (--It->Count <= 0) Corruptions.erase(It);
        return Mask;
    }
    return 0;
}

// Replaces a chip already at this address. Address is the 7-bit form, without the read/write bit.
void Board::AddI2cChip(unsigned Bus, uint8_t Address, std::shared_ptr<I2cChip> Chip) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    SIM_CHECK(Address <= 0x7f);
    SIM_CHECK(Chip != nullptr);
    pImpl->I2cChips[{Bus, Address}] = std::move(Chip);
    // From here on the chip no longer counts as one that came from the description.
    pImpl->I2cFromJson.erase({Bus, Address});
    pImpl->Present.insert(I2cPath(Bus));
}

// The bus itself stays present, only the chip goes.
void Board::RemoveI2cChip(unsigned Bus, uint8_t Address) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    pImpl->I2cChips.erase({Bus, Address});
    pImpl->I2cFromJson.erase({Bus, Address});
}

std::shared_ptr<I2cChip> Board::GetI2cChip(unsigned Bus, uint8_t Address) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    return pImpl->I2cChipAt({Bus, Address});
}

void Board::ClaimI2cAddress(unsigned Bus, uint8_t Address, bool Claimed) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    if (Claimed)
        pImpl->Claimed.insert({Bus, Address});
    else
        pImpl->Claimed.erase({Bus, Address});
}

void Board::SetDevicePresent(const std::string& Path, bool Present) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    if (Present) {
        pImpl->Absent.erase(Path);
        pImpl->Present.insert(Path);
    } else {
        // The entry in Present may stay, since DevicePresent looks at Absent first.
        pImpl->Absent.insert(Path);
    }
}

bool Board::IsDevicePresent(const std::string& Path) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    unsigned Number = 0;
    char Tail = 0;
    // The %c catches anything after the number: "/dev/ttyS1" gives 1, "/dev/ttyS1x" gives 2 and
    // falls through to the plain lookup.
    if (std::sscanf(Path.c_str(), "/dev/ttyS%u%c", &Number, &Tail) == 1) {
        if (pImpl->Absent.count(Path) != 0) return false;
        auto It = pImpl->SerialPorts.find(Number);
        // A configured port counts only while its target is there, so a terminal that has gone
        // makes the device absent.
        if (It != pImpl->SerialPorts.end()) return IsFile(It->second);
        return IsFile(SimRoot() + "/dev/ttyS" + std::to_string(Number));
    }
    if (std::sscanf(Path.c_str(), "/dev/fb%u%c", &Number, &Tail) == 1)
        return pImpl->Absent.count(Path) == 0 && pImpl->FrameBuffers.count(Number) != 0;
    return pImpl->DevicePresent(Path);
}

void Board::AddSpiChip(unsigned Bus, unsigned ChipSelect, std::shared_ptr<SpiChip> Chip) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    SIM_CHECK(Chip != nullptr);
    pImpl->SpiChips[{Bus, ChipSelect}] = std::move(Chip);
    pImpl->SpiFromJson.erase({Bus, ChipSelect});
    pImpl->Present.insert(SpiPath(Bus, ChipSelect));
}

std::shared_ptr<SpiChip> Board::GetSpiChip(unsigned Bus, unsigned ChipSelect) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    return pImpl->SpiChipAt({Bus, ChipSelect});
}

// Rules queue up and do not replace each other: two calls with Count 1 for the same device and
// address fail its next two transfers, each with its own Errno. A negative Address stands for the
// whole device.
void Board::FailNextTransfers(const std::string& Device, int Address, int Count, int Errno) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    SIM_CHECK(Errno > 0);
    if (Count <= 0) return;
    pImpl->Failures.push_back(FaultRule{Device, Address, Count, Errno, 0});
}

void Board::CorruptNextReads(const std::string& Device, int Address, int Count, uint8_t Mask) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    if (Count <= 0 || Mask == 0) return;
    pImpl->Corruptions.push_back(FaultRule{Device, Address, Count, 0, Mask});
}

void Board::ClearFaults() {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->Failures.clear();
    pImpl->Corruptions.clear();
}

void Board::SetSerialPort(unsigned TtyNumber, const std::string& Path) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    // An empty path removes the mapping, after which the port is again looked for under the
    // simulation root.
    if (Path.empty())
        pImpl->SerialPorts.erase(TtyNumber);
    else
        pImpl->SerialPorts[TtyNumber] = Path;
}

Journal& Board::GetJournal() { return pImpl->TheJournal; }

void Board::SetFrameBuffer(unsigned Number, unsigned Width, unsigned Height, unsigned BitsPerPixel) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    SIM_CHECK(Width > 0 && Height > 0);
    SIM_CHECK(BitsPerPixel == 8 || BitsPerPixel == 16 || BitsPerPixel == 24 || BitsPerPixel == 32);
    // The whole geometry is replaced, so a colour order or line length set earlier is lost. Call
    // SetFrameBufferFormat after this, not before.
    pImpl->FrameBuffers[Number] = FbGeometry{Width, Height, BitsPerPixel};
}

void Board::SetFrameBufferFormat(unsigned Number, bool Bgr, unsigned LineLength) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    auto It = pImpl->FrameBuffers.find(Number);
    SIM_CHECK(It != pImpl->FrameBuffers.end());
    // A line must hold all its pixels, with the bits rounded up to whole bytes: a width of 800 at
    // 24 bits needs at least 2400. A length of 0 is accepted as well.
    SIM_CHECK(LineLength == 0 || LineLength >= It->second.Width * ((It->second.Bpp + 7) / 8));
    It->second.Bgr = Bgr;
    It->second.Line = LineLength;
}

std::string Board::FrameBufferPath(unsigned Number) { return SimRoot() + "/fb" + std::to_string(Number); }

}  // namespace Sim
