// Simulation backend: device paths go to the simulated board, every other
// path and descriptor straight to Linux; shell commands are recorded and run
// only inside a board sandbox; the clock may be virtual.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "LinuxCalls.h"
#include "Platform/Platform.h"
#include "RunArgv.h"
#include "Sim/SimBackend.h"
#include "Sim/SimBoard.h"

namespace Platform {

int Open(const char* pPath, int Flags, mode_t Mode) {
    // Routing is by path here, since no descriptor exists yet; the calls below ask OwnsFd instead,
    // so a descriptor obtained here must be used and closed through these wrappers, not the raw
    // Linux calls.
    if (Sim::Backend::IsDevicePath(pPath)) return Sim::Backend::Open(pPath, Flags, Mode);
    return ::open(pPath, Flags, Mode);
}

int Close(int Fd) {
    if (Sim::Backend::OwnsFd(Fd)) return Sim::Backend::Close(Fd);
    return ::close(Fd);
}

ssize_t Read(int Fd, void* pBuf, size_t NumBytes) {
    if (Sim::Backend::OwnsFd(Fd)) return Sim::Backend::Read(Fd, pBuf, NumBytes);
    return ::read(Fd, pBuf, NumBytes);
}

ssize_t Write(int Fd, const void* pBuf, size_t NumBytes) {
    if (Sim::Backend::OwnsFd(Fd)) return Sim::Backend::Write(Fd, pBuf, NumBytes);
    return ::write(Fd, pBuf, NumBytes);
}

off_t Lseek(int Fd, off_t Offset, int Whence) {
    if (Sim::Backend::OwnsFd(Fd)) return Sim::Backend::Lseek(Fd, Offset, Whence);
    return ::lseek(Fd, Offset, Whence);
}

int Ioctl(int Fd, unsigned long Request, void* pArg) {
    if (Sim::Backend::OwnsFd(Fd)) return Sim::Backend::Ioctl(Fd, Request, pArg);
    return ::ioctl(Fd, Request, pArg);
}

void* Mmap(void* pAddr, size_t Length, int Prot, int Flags, int Fd, off_t Offset) {
    // An anonymous mapping passes -1 as its descriptor and goes straight to Linux without asking
    // the backend.
    if (Fd >= 0 && Sim::Backend::OwnsFd(Fd))
        return Sim::Backend::Mmap(pAddr, Length, Prot, Flags, Fd, Offset);
    return ::mmap(pAddr, Length, Prot, Flags, Fd, Offset);
}

// No descriptor comes with an address, so mappings made by the simulated Mmap are released through
// the Linux call too.
int Munmap(void* pAddr, size_t Length) { return ::munmap(pAddr, Length); }

bool IsDirectory(const char* pPath) {
    if (pPath == nullptr) return false;
    if (Sim::Backend::IsDevicePath(pPath)) return Sim::Backend::IsDirectory(pPath);
    return detail::OpensAsDirectory(pPath);
}

int System(const char* pCommand) {
    // system(NULL) asks whether a shell exists.
    if (pCommand == nullptr) return 1;
    Sim::Shell::Result R;
    // When Begin returns true the command is run for real; otherwise R holds the simulated
    // outcome, which is turned into a wait status as system(3) would return.
    if (Sim::Shell::Begin(pCommand, &R)) return ::system(pCommand);
    if (R.CannotRun) {
        errno = ENOENT;
        return -1;
    }
    return Sim::Shell::WaitStatus(R);
}

FILE* Popen(const char* pCommand, const char* pType) {
    if (pCommand == nullptr || pType == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    Sim::Shell::Result R;
    if (Sim::Shell::Begin(pCommand, &R)) return ::popen(pCommand, pType);
    // A simulated stream made here must be closed with Pclose, which hands it to FinishStream.
    return Sim::Shell::MakeStream(R, pType);
}

int Pclose(FILE* pStream) {
    if (pStream == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int Status = Sim::Shell::FinishStream(pStream);
    // -2 marks a stream that is left to the real pclose; any other value is already the result for
    // the caller.
    if (Status != -2) return Status;
    return ::pclose(pStream);
}

int RunArgv(const std::vector<std::string>& Argv, std::string* pOutput, size_t MaxOutput) {
    if (Argv.empty()) {
        errno = EINVAL;
        return -1;
    }
    Sim::Shell::Result R;
    // The joined text serves only Begin; a real run gets the original list, so no shell splits or
    // expands the arguments.
    if (Sim::Shell::Begin(Sim::Shell::JoinArgv(Argv), &R))
        return detail::SpawnAndWait(Argv, pOutput, MaxOutput);
    if (R.CannotRun) {
        errno = ENOENT;
        return -1;
    }
    // substr clamps to the text's length, so short output is copied whole, and longer output is
    // cut at the same limit as in SpawnAndWait.
    if (pOutput != nullptr) *pOutput = R.Output.substr(0, MaxOutput);
    return Sim::Shell::WaitStatus(R);
}

int ClockGetMonotonic(struct timespec* pTime) {
    if (!Sim::Clock::IsVirtual()) return ::clock_gettime(CLOCK_MONOTONIC, pTime);
    if (pTime == nullptr) {
        errno = EFAULT;
        return -1;
    }
    uint64_t Ns = Sim::Clock::NowNs();
    // Splits nanoseconds into the two fields: 2500000000 becomes 2 s and 500000000 ns.
    pTime->tv_sec = static_cast<time_t>(Ns / 1000000000ull);
    pTime->tv_nsec = static_cast<long>(Ns % 1000000000ull);
    return 0;
}

namespace {
// Settling waits of ten seconds or more (the fan controllers' 15 s) last
// UNIT_SIM_LONG_SLEEP_MS instead when it is set, so a virtual unit under test
// does not stand still; shorter waits are never changed.
constexpr useconds_t LONG_SLEEP_US = 10u * 1000u * 1000u;

useconds_t RealSleepUs(useconds_t Microseconds) {
    if (Microseconds < LONG_SLEEP_US) return Microseconds;
    const char* pLong = std::getenv("UNIT_SIM_LONG_SLEEP_MS");
    if (pLong == nullptr || *pLong == '\0') return Microseconds;
    char* pEnd = nullptr;
    unsigned long Ms = std::strtoul(pLong, &pEnd, 10);
    // Trailing text after the number, or a replacement no shorter than the request, leaves the
    // wait unchanged. With "200" a 15000000 us wait becomes 200000 us, while "20000" changes
    // nothing.
    if (*pEnd != '\0' || Ms * 1000ul >= Microseconds) return Microseconds;
    return static_cast<useconds_t>(Ms * 1000ul);
}
}  // namespace

int Usleep(useconds_t Microseconds) {
    if (!Sim::Clock::IsVirtual()) return ::usleep(RealSleepUs(Microseconds));
    // The cast widens before scaling: 5000000 us is 5000000000 ns, more than 32 bits hold.
    Sim::Clock::Advance(static_cast<uint64_t>(Microseconds) * 1000ull);
    return 0;
}

int Nanosleep(const struct timespec* pRequest, struct timespec* pRemain) {
    if (!Sim::Clock::IsVirtual()) return ::nanosleep(pRequest, pRemain);
    if (pRequest == nullptr) {
        errno = EFAULT;
        return -1;
    }
    // Checked before the casts below, where a negative field would turn into a huge unsigned
    // advance.
    if (pRequest->tv_sec < 0 || pRequest->tv_nsec < 0 || pRequest->tv_nsec > 999999999) {
        errno = EINVAL;
        return -1;
    }
    Sim::Clock::Advance(static_cast<uint64_t>(pRequest->tv_sec) * 1000000000ull +
                        static_cast<uint64_t>(pRequest->tv_nsec));
    // A virtual sleep is not cut short by a signal, so no time remains.
    if (pRemain != nullptr) *pRemain = {0, 0};
    return 0;
}

std::string FilePath(const char* pUnitPath) { return Sim::Paths::FilePath(pUnitPath); }
std::string Endpoint(const char* pEndpoint) { return Sim::Paths::Endpoint(pEndpoint); }
bool MayChangeNetwork() { return Sim::Shell::InSandbox(); }
std::string RequestFolder() { return Sim::Paths::RequestFolder(); }
std::string PictureFolder() { return Sim::Paths::PictureFolder(); }

const char* BackendName() { return "sim"; }

}  // namespace Platform
