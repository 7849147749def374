// Device paths and descriptors of the simulation backend.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "BoardImpl.h"
#include "Sim/SimBackend.h"

namespace Sim::Backend {

namespace {
const char GpioPrefix[] = "/sys/class/gpio";

bool StartsWith(const char* pPath, const char* pPrefix) {
    return std::strncmp(pPath, pPrefix, std::strlen(pPrefix)) == 0;
}

bool IsGpioPath(const char* pPath) {
    size_t N = sizeof(GpioPrefix) - 1;
    // The character after the prefix decides: /sys/class/gpio/gpio35 matches, /sys/class/gpiochip0
    // does not.
    return std::strncmp(pPath, GpioPrefix, N) == 0 && (pPath[N] == '\0' || pPath[N] == '/');
}

// A ".." would lead out of the simulation root.
bool LeavesGpioTree(const std::string& Path) {
    // Looks for whole ".." components, in the middle or at the end, so a name such as "a..b"
    // passes.
    return Path.find("/../") != std::string::npos ||
           (Path.size() >= 3 && Path.compare(Path.size() - 3, 3, "/..") == 0);
}

// Reads "<prefix><number>[.<number>]" and nothing after.
bool ParseDevice(const char* pPath, const char* pPrefix, unsigned* pFirst, unsigned* pSecond) {
    // A null pSecond means that a single number is expected. *pFirst may already be set when the
    // result is false.
    if (!StartsWith(pPath, pPrefix)) return false;
    const char* p = pPath + std::strlen(pPrefix);
    auto Number = [&p](unsigned* pOut) {
        if (*p < '0' || *p > '9') return false;
        unsigned long Value = 0;
        // Stops once the value reaches 100000, which rules out overflow. The digits left over then
        // fail the final test: of 1234567 the 7 remains, and the path is refused.
        while (*p >= '0' && *p <= '9' && Value < 100000)
            Value = Value * 10 + static_cast<unsigned>(*p++ - '0');
        *pOut = static_cast<unsigned>(Value);
        return true;
    };
    if (!Number(pFirst)) return false;
    if (pSecond != nullptr) {
        if (*p++ != '.') return false;
        if (!Number(pSecond)) return false;
    }
    return *p == '\0';
}

// Collapses "//" and a trailing "/" so equal paths compare equal.
std::string Normal(const char* pPath) {
    // "/dev//ttyS1/" becomes "/dev/ttyS1", while "/" alone stays as it is.
    std::string Out;
    for (const char* p = pPath; *p != '\0'; ++p) {
        if (*p == '/' && !Out.empty() && Out.back() == '/') continue;
        Out += *p;
    }
    while (Out.size() > 1 && Out.back() == '/') Out.pop_back();
    return Out;
}

// Swaps the prefix for the folder under the simulation root and keeps the rest, such as
// "/gpio35/value". Path must have passed IsGpioPath.
std::string GpioRealPath(Board::Impl& B, const std::string& Path) {
    return B.GpioDir() + Path.substr(sizeof(GpioPrefix) - 1);
}

// Lets a caller fail the way a system call does, with errno set and -1 returned.
int Fail(int Errno) {
    errno = Errno;
    return -1;
}

// A real, unique descriptor for a device that has no file of its own.
int Placeholder(int Flags) { return ::open("/dev/null", O_RDWR | (Flags & O_CLOEXEC)); }

// Records failed attempts as well as good ones; Errno is 0 when the port was opened.
void JournalSerialOpen(Board::Impl& B, const std::string& Path, int Errno) {
    JournalEntry E;
    E.Transfer = B.TheJournal.NextTransfer();
    E.Device = Path;
    E.Kind = XferKind::SerialOpen;
    E.Errno = Errno;
    B.TheJournal.Add(std::move(E));
}

// Entry for calls that may need the current description: it loads the board on first use and then
// polls for changes. OwnsFd, Close, Lseek and Mmap go straight to Internals and so never start a
// load.
Board::Impl& Ready() {
    Board::Impl& B = Board::Instance().Internals();
    B.EnsureLoaded();
    B.PollDescription();
    return B;
}
}  // namespace

// Judges by the name alone. Whether the board has the device is decided later, in Open.
bool IsDevicePath(const char* pPath) {
    if (pPath == nullptr) return false;
    unsigned A = 0;
    unsigned C = 0;
    return ParseDevice(pPath, "/dev/i2c-", &A, nullptr) || ParseDevice(pPath, "/dev/spidev", &A, &C) ||
           ParseDevice(pPath, "/dev/ttyS", &A, nullptr) || ParseDevice(pPath, "/dev/fb", &A, nullptr) ||
           IsGpioPath(pPath);
}

// Returns a real descriptor of the process in every successful case. I2C, SPI, framebuffer and
// GPIO descriptors are entered in Fds, where the other calls look up what they stand for; serial
// ports and ordinary files are not, so Read and Write hand those to the system.
int Open(const char* pPath, int Flags, mode_t Mode) {
    Board::Impl& B = Ready();
    std::lock_guard<std::recursive_mutex> Guard(B.Lock);
    std::string Path = Normal(pPath);
    OpenDevice Dev;
    Dev.Path = Path;
    unsigned First = 0;
    unsigned Second = 0;
    int Fd = -1;
    if (ParseDevice(Path.c_str(), "/dev/i2c-", &First, nullptr)) {
        if (!B.DevicePresent(Path)) return Fail(ENOENT);
        Dev.Kind = DevKind::I2c;
        Dev.Bus = First;
        Fd = Placeholder(Flags);
    } else if (ParseDevice(Path.c_str(), "/dev/spidev", &First, &Second)) {
        if (!B.DevicePresent(Path)) return Fail(ENOENT);
        Dev.Kind = DevKind::Spi;
        Dev.Bus = First;
        Dev.ChipSelect = Second;
        Fd = Placeholder(Flags);
    } else if (ParseDevice(Path.c_str(), "/dev/ttyS", &First, nullptr)) {
        // A serial port is the real terminal behind it; nothing to track.
        std::string Real;
        // The order gives the precedence: a port marked absent fails even if it has a terminal,
        // then comes the path given to SetSerialPort, and last the file under the simulation root.
        auto It = B.SerialPorts.find(First);
        if (B.Absent.count(Path) != 0)
            Real.clear();
        else if (It != B.SerialPorts.end())
            Real = It->second;
        else if (IsFile(Board::Instance().SimRoot() + "/dev/ttyS" + std::to_string(First)))
            Real = Board::Instance().SimRoot() + "/dev/ttyS" + std::to_string(First);
        int Rc = Real.empty() ? Fail(ENOENT) : ::open(Real.c_str(), Flags, Mode);
        JournalSerialOpen(B, Path, Rc < 0 ? errno : 0);
        return Rc;
    } else if (ParseDevice(Path.c_str(), "/dev/fb", &First, nullptr)) {
        if (B.Absent.count(Path) != 0) return Fail(ENOENT);
        Fd = FbOpen(B, First, Flags, &Dev);
    } else if (IsGpioPath(Path.c_str())) {
        // A path that climbs out of the tree gets the same ENOENT as a missing one.
        if (B.Absent.count(GpioPrefix) != 0 || LeavesGpioTree(Path)) return Fail(ENOENT);
        GpioPrepare(B);
        Dev.Kind = DevKind::GpioFile;
        Dev.RealPath = GpioRealPath(B, Path);
        // sysfs has no files to create.
        Fd = ::open(Dev.RealPath.c_str(), Flags & ~(O_CREAT | O_TRUNC | O_EXCL), Mode);
    } else {
        return ::open(pPath, Flags, Mode);
    }
    if (Fd < 0) return -1;
    // Assignment replaces an entry left under the same number, should the system have handed that
    // number out again.
    B.Fds[Fd] = Dev;
    return Fd;
}

bool OwnsFd(int Fd) {
    Board::Impl& B = Board::Instance().Internals();
    std::lock_guard<std::recursive_mutex> Guard(B.Lock);
    return B.Fds.count(Fd) != 0;
}

int Close(int Fd) {
    Board::Impl& B = Board::Instance().Internals();
    std::lock_guard<std::recursive_mutex> Guard(B.Lock);
    // Erased before the real close: once the number is free another open may get it, and an old
    // entry would then misdirect its reads and writes.
    B.Fds.erase(Fd);
    return ::close(Fd);
}

ssize_t Read(int Fd, void* pBuf, size_t NumBytes) {
    Board::Impl& B = Ready();
    std::lock_guard<std::recursive_mutex> Guard(B.Lock);
    auto It = B.Fds.find(Fd);
    // Not one of the tracked devices, for instance a serial port, so the system serves it
    // directly.
    if (It == B.Fds.end()) return ::read(Fd, pBuf, NumBytes);
    OpenDevice& D = It->second;
    switch (D.Kind) {
        case DevKind::I2c:
            // The last argument gives the direction: true here for a read, false in Write.
            return I2cPlainTransfer(B, D, static_cast<uint8_t*>(pBuf), NumBytes, true);
        case DevKind::Spi:
            return SpiPlainTransfer(B, D, static_cast<uint8_t*>(pBuf), NumBytes, true);
        case DevKind::GpioFile:
            return GpioRead(B, Fd, D, pBuf, NumBytes);
        case DevKind::Fb:
            break;
    }
    return ::read(Fd, pBuf, NumBytes);
}

ssize_t Write(int Fd, const void* pBuf, size_t NumBytes) {
    Board::Impl& B = Ready();
    std::lock_guard<std::recursive_mutex> Guard(B.Lock);
    auto It = B.Fds.find(Fd);
    if (It == B.Fds.end()) return ::write(Fd, pBuf, NumBytes);
    OpenDevice& D = It->second;
    // The chips only read written bytes.
    auto* pBytes = const_cast<uint8_t*>(static_cast<const uint8_t*>(pBuf));
    switch (D.Kind) {
        case DevKind::I2c:
            return I2cPlainTransfer(B, D, pBytes, NumBytes, false);
        case DevKind::Spi:
            return SpiPlainTransfer(B, D, pBytes, NumBytes, false);
        case DevKind::GpioFile:
            return GpioWrite(B, Fd, D, pBuf, NumBytes);
        case DevKind::Fb:
            break;
    }
    return ::write(Fd, pBuf, NumBytes);
}

off_t Lseek(int Fd, off_t Offset, int Whence) {
    Board::Impl& B = Board::Instance().Internals();
    std::lock_guard<std::recursive_mutex> Guard(B.Lock);
    auto It = B.Fds.find(Fd);
    // The bus devices are backed by /dev/null, which would accept a seek, so the refusal has to be
    // made here. GPIO files and framebuffers have real files and can be moved in.
    if (It != B.Fds.end() && (It->second.Kind == DevKind::I2c || It->second.Kind == DevKind::Spi)) {
        errno = ESPIPE;
        return -1;
    }
    return ::lseek(Fd, Offset, Whence);
}

// Unlike Read and Write, this does not pass an untracked descriptor on to the system but fails
// with ENOTTY, as it does for a GPIO file.
int Ioctl(int Fd, unsigned long Request, void* pArg) {
    Board::Impl& B = Ready();
    std::lock_guard<std::recursive_mutex> Guard(B.Lock);
    auto It = B.Fds.find(Fd);
    if (It == B.Fds.end()) return Fail(ENOTTY);
    OpenDevice& D = It->second;
    switch (D.Kind) {
        case DevKind::I2c:
            return I2cIoctl(B, D, Request, pArg);
        case DevKind::Spi:
            return SpiIoctl(B, D, Request, pArg);
        case DevKind::Fb:
            return FbIoctl(B, D, Request, pArg);
        case DevKind::GpioFile:
            break;
    }
    return Fail(ENOTTY);
}

void* Mmap(void* pAddr, size_t Length, int Prot, int Flags, int Fd, off_t Offset) {
    Board::Impl& B = Board::Instance().Internals();
    std::lock_guard<std::recursive_mutex> Guard(B.Lock);
    auto It = B.Fds.find(Fd);
    // Only tracked devices other than framebuffers are refused. An untracked descriptor, including
    // the -1 of an anonymous mapping, goes to the system.
    if (It != B.Fds.end() && It->second.Kind != DevKind::Fb) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    return ::mmap(pAddr, Length, Prot, Flags, Fd, Offset);
}

// A GPIO path is looked up in its copy under the simulation root, any other path as it stands. The
// test is an actual opendir, so a folder that may not be read also gives false. pPath must not be
// null.
bool IsDirectory(const char* pPath) {
    std::string Real = pPath;
    if (IsGpioPath(pPath)) {
        Board::Impl& B = Ready();
        std::lock_guard<std::recursive_mutex> Guard(B.Lock);
        if (B.Absent.count(GpioPrefix) != 0 || LeavesGpioTree(Normal(pPath))) return false;
        GpioPrepare(B);
        Real = GpioRealPath(B, Normal(pPath));
    }
    DIR* pDir = ::opendir(Real.c_str());
    if (pDir == nullptr) return false;
    ::closedir(pDir);
    return true;
}

}  // namespace Sim::Backend
