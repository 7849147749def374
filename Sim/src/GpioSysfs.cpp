// Processor GPIO through sysfs, as real files under <sim root>/sys/class/gpio.
// The files hold what the kernel shows ("in\n", "1\n"); a write replaces the
// whole text, as a sysfs attribute does.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "BoardImpl.h"

namespace Sim {

namespace {
// The processor's five banks of 32 lines.
constexpr unsigned NumProcessorGpios = 160;

// A written text without the terminating zero bytes and line ends that
// programs add ("69\0", "out\n").
std::string Stripped(const void* pBuf, size_t NumBytes) {
    // The length is explicit because the buffer need not end in a zero byte and may hold some.
    std::string Text(static_cast<const char*>(pBuf), NumBytes);
    while (!Text.empty() && (Text.back() == '\0' || Text.back() == '\n' || Text.back() == ' '))
        Text.pop_back();
    return Text;
}

bool ParseNumber(const std::string& Text, unsigned* pNumber) {
    // At most four digits, so the value stays within 9999 and cannot overflow. Signs and inner
    // blanks are refused, and *pNumber is set only on success.
    if (Text.empty() || Text.size() > 4) return false;
    unsigned Value = 0;
    for (char C : Text) {
        if (C < '0' || C > '9') return false;
        Value = Value * 10 + static_cast<unsigned>(C - '0');
    }
    *pNumber = Value;
    return true;
}

std::string PinDir(Board::Impl& B, unsigned Number) { return B.GpioDir() + "/gpio" + std::to_string(Number); }

// Replaces the text of an attribute file through an open descriptor.
// Written first and cut to length after: emptying the file first makes some
// file systems flush it to disk on every write of a chip-select line.
bool Replace(int Fd, const std::string& Text) {
    // pwrite at offset 0 works wherever the descriptor stands and does not move it. Going from
    // "out\n" to "in\n" the file briefly holds "in\n\n", until the cut to 3 bytes. True means
    // failure.
    if (::pwrite(Fd, Text.data(), Text.size(), 0) != static_cast<ssize_t>(Text.size())) return true;
    return ::ftruncate(Fd, static_cast<off_t>(Text.size())) != 0;
}

void Record(Board::Impl& B, const std::string& Device, XferKind Kind, const std::string& Tx,
            const std::string& Rx, int Errno) {
    // Each GPIO access is a transfer with a number of its own. The address is 0, since the device
    // path already names the pin.
    B.TheJournal.Record(B.TheJournal.NextTransfer(), Device, Kind, 0,
                        reinterpret_cast<const uint8_t*>(Tx.data()), Tx.size(),
                        reinterpret_cast<const uint8_t*>(Rx.data()), Rx.size(), Errno);
}

// Common exit of a refused write: journals the bytes as the program sent them, not the stripped
// text. errno is set last so that the journalling cannot overwrite it.
ssize_t Fail(Board::Impl& B, OpenDevice& D, const void* pBuf, size_t NumBytes, int Errno) {
    Record(B, D.Path, XferKind::GpioWrite, std::string(static_cast<const char*>(pBuf), NumBytes), "", Errno);
    errno = Errno;
    return -1;
}
}  // namespace

void GpioPrepare(Board::Impl& B) {
    std::string Dir = B.GpioDir();
    MakeDirs(Dir);
    for (const char* pName : {"/export", "/unexport"}) {
        std::string Path = Dir + pName;
        // Existing files are kept, so this can be called again at no harm to descriptors already
        // open on them.
        if (!IsFile(Path)) WriteWholeFile(Path, "");
    }
}

// Puts an outside level into the pin's value file if the pin is an exported input. In the other
// cases the file stays as it is.
void Board::Impl::WriteGpioValue(unsigned Number, bool High) {
    std::string Dir = PinDir(*this, Number);
    std::string Direction;
    if (ReadWholeFile(Dir + "/direction", &Direction)) return;  // not exported
    // An output pin shows what the program drives, not the outside level.
    if (Direction.compare(0, 2, "in") != 0) return;
    WriteWholeFile(Dir + "/value", High ? "1\n" : "0\n");
}

void Board::SetGpioInput(unsigned Number, bool High) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    // Remembered even when the pin is not exported or is an output. A later export, or a switch
    // back to "in", takes the level from here.
    pImpl->GpioInputs[Number] = High;
    pImpl->WriteGpioValue(Number, High);
}

// Reads the value file, so an output gives what the program drives and an input gives the outside
// level. -1 means the pin is not exported or its file is empty.
int Board::GpioLevel(unsigned Number) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    std::string Text;
    if (ReadWholeFile(PinDir(*pImpl, Number) + "/value", &Text) || Text.empty()) return -1;
    return Text[0] == '0' ? 0 : 1;
}

bool GpioExportDirectionIsValid(const json_t* pValue) {
    if (!json_is_string(pValue)) return false;
    std::string Text = json_string_value(pValue);
    return Text == "in" || Text == "out" || Text == "low" || Text == "high";
}

void GpioApplyExports(Board::Impl& B, const json_t* pExports) {
    const char* pKey = nullptr;
    json_t* pValue = nullptr;
    json_object_foreach(const_cast<json_t*>(pExports), pKey, pValue) {
        unsigned Number = 0;
        // An entry with a bad number or direction is skipped without a report, and the rest are
        // still applied.
        if (!ParseNumber(pKey, &Number) || Number >= NumProcessorGpios || !GpioExportDirectionIsValid(pValue))
            continue;
        std::string Dir = PinDir(B, Number);
        // An exported line keeps its direction and value, so applying the description again does
        // not disturb a pin in use.
        if (IsDir(Dir)) continue;
        std::string Direction = json_string_value(pValue);
        bool High = false;
        if (Direction == "in") {
            auto Level = B.GpioInputs.find(Number);
            High = Level != B.GpioInputs.end() && Level->second;
        } else {
            // "out" and "low" both start at 0; only "high" starts at 1. The direction file shows
            // "out" for all three.
            High = Direction == "high";
        }
        MakeDirs(Dir);
        WriteWholeFile(Dir + "/direction", Direction == "in" ? "in\n" : "out\n");
        WriteWholeFile(Dir + "/value", High ? "1\n" : "0\n");
        WriteWholeFile(Dir + "/edge", "none\n");
        WriteWholeFile(Dir + "/active_low", "0\n");
    }
}

// Carries out a write to a sysfs file: the path decides whether it exports, unexports, sets a
// direction, drives a value or just stores text. Both outcomes go to the journal.
ssize_t GpioWrite(Board::Impl& B, int Fd, OpenDevice& D, const void* pBuf, size_t NumBytes) {
    if (pBuf == nullptr) return Fail(B, D, "", 0, EFAULT);
    std::string Text = Stripped(pBuf, NumBytes);
    // Asked before any file changes, so an injected failure leaves the pins as they were. GPIO has
    // no bus address, hence -1.
    if (int Errno = B.TakeFailure(D.Path, -1)) return Fail(B, D, pBuf, NumBytes, Errno);
    // RealPath must start with the GPIO folder. What is left is, for example, "/export" or
    // "/gpio69/value".
    std::string Rel = D.RealPath.substr(B.GpioDir().size());
    unsigned Number = 0;
    if (Rel == "/export" || Rel == "/unexport") {
        if (!ParseNumber(Text, &Number) || Number >= NumProcessorGpios)
            return Fail(B, D, pBuf, NumBytes, EINVAL);
        std::string Dir = PinDir(B, Number);
        if (Rel == "/export") {
            // Also met when the description has already exported the line.
            if (IsDir(Dir)) return Fail(B, D, pBuf, NumBytes, EBUSY);
            MakeDirs(Dir);
            // A level set before the export shows at once; a pin that was never set reads low.
            auto Level = B.GpioInputs.find(Number);
            bool High = Level != B.GpioInputs.end() && Level->second;
            WriteWholeFile(Dir + "/direction", "in\n");
            WriteWholeFile(Dir + "/value", High ? "1\n" : "0\n");
            WriteWholeFile(Dir + "/edge", "none\n");
            WriteWholeFile(Dir + "/active_low", "0\n");
        } else {
            if (!IsDir(Dir)) return Fail(B, D, pBuf, NumBytes, EINVAL);
            // Only the files go. The outside level stays in GpioInputs and is shown again at the
            // next export.
            RemoveTree(Dir);
        }
    } else if (Rel.size() > 10 && Rel.compare(Rel.size() - 10, 10, "/direction") == 0) {
        // "low" and "high" mean output with a starting level. Writing "high" leaves "out\n" in
        // direction and "1\n" in value, while plain "out" keeps the value file as it is.
        std::string Value;
        if (Text == "in") {
            Value = "in\n";
        } else if (Text == "out" || Text == "low" || Text == "high") {
            Value = "out\n";
        } else {
            return Fail(B, D, pBuf, NumBytes, EINVAL);
        }
        if (Replace(Fd, Value)) return Fail(B, D, pBuf, NumBytes, EIO);
        std::string PinPath = D.RealPath.substr(0, D.RealPath.size() - 10);
        if (Text == "in") {
            // The folder name also occurs higher up in the path, so the search runs from the end:
            // ".../gpio/gpio69" gives "69".
            std::string Number = PinPath.substr(PinPath.rfind("gpio") + 4);
            auto Level = B.GpioInputs.find(static_cast<unsigned>(std::atoi(Number.c_str())));
            WriteWholeFile(PinPath + "/value", Level != B.GpioInputs.end() && Level->second ? "1\n" : "0\n");
        } else if (Text != "out") {
            WriteWholeFile(PinPath + "/value", Text == "high" ? "1\n" : "0\n");
        }
    } else if (Rel.size() > 6 && Rel.compare(Rel.size() - 6, 6, "/value") == 0) {
        std::string Direction;
        // If the direction cannot be read the text stays empty, and the write is refused with
        // EPERM like one to an input.
        ReadWholeFile(D.RealPath.substr(0, D.RealPath.size() - 6) + "/direction", &Direction);
        // The kernel refuses to drive an input.
        if (Direction.compare(0, 3, "out") != 0) return Fail(B, D, pBuf, NumBytes, EPERM);
        char* pEnd = nullptr;
        long Value = std::strtol(Text.c_str(), &pEnd, 10);
        // strtol stops at the first character it cannot use, so "1x" is refused. Empty text needs
        // its own test, because there it stops at the terminating zero too.
        if (Text.empty() || *pEnd != '\0') return Fail(B, D, pBuf, NumBytes, EINVAL);
        // Any nonzero number is stored as 1, so writing "5" reads back as "1".
        if (Replace(Fd, Value != 0 ? "1\n" : "0\n")) return Fail(B, D, pBuf, NumBytes, EIO);
    } else {
        // Other attributes, such as edge and active_low, take the text unchecked and do not affect
        // the value file.
        if (Replace(Fd, Text + "\n")) return Fail(B, D, pBuf, NumBytes, EIO);
    }
    Record(B, D.Path, XferKind::GpioWrite, std::string(static_cast<const char*>(pBuf), NumBytes), "", 0);
    // The full count, including the bytes stripped above; a smaller one would look like a short
    // write to the program.
    return static_cast<ssize_t>(NumBytes);
}

ssize_t GpioRead(Board::Impl& B, int Fd, OpenDevice& D, void* pBuf, size_t NumBytes) {
    int Errno = B.TakeFailure(D.Path, -1);
    ssize_t N = -1;
    if (Errno == 0) {
        // Reads at the descriptor's own position. After reading to the end, a program must seek
        // back to 0 to see a new level.
        N = ::read(Fd, pBuf, NumBytes);
        if (N < 0) Errno = errno;
    }
    std::string Rx = N > 0 ? std::string(static_cast<const char*>(pBuf), static_cast<size_t>(N)) : "";
    Record(B, D.Path, XferKind::GpioRead, "", Rx, Errno);
    if (Errno != 0) {
        // Set again after the journalling, which may have changed it.
        errno = Errno;
        return -1;
    }
    return N;
}

}  // namespace Sim
