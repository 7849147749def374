// Board backend: the plain Linux calls.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "LinuxCalls.h"
#include "Platform/Platform.h"
#include "RunArgv.h"

namespace Platform {

// Mode matters only when Flags ask for a file to be created. Results and errno reach the caller
// unchanged here and in the calls below, so short reads and interrupted calls are the caller's to
// handle.
int Open(const char* pPath, int Flags, mode_t Mode) { return ::open(pPath, Flags, Mode); }
int Close(int Fd) { return ::close(Fd); }
ssize_t Read(int Fd, void* pBuf, size_t NumBytes) { return ::read(Fd, pBuf, NumBytes); }
ssize_t Write(int Fd, const void* pBuf, size_t NumBytes) { return ::write(Fd, pBuf, NumBytes); }
off_t Lseek(int Fd, off_t Offset, int Whence) { return ::lseek(Fd, Offset, Whence); }
int Ioctl(int Fd, unsigned long Request, void* pArg) { return ::ioctl(Fd, Request, pArg); }
// Failure is MAP_FAILED, not a null pointer.
void* Mmap(void* pAddr, size_t Length, int Prot, int Flags, int Fd, off_t Offset) {
    return ::mmap(pAddr, Length, Prot, Flags, Fd, Offset);
}
int Munmap(void* pAddr, size_t Length) { return ::munmap(pAddr, Length); }
bool IsDirectory(const char* pPath) { return detail::OpensAsDirectory(pPath); }

// The command goes through the shell, which splits and expands it; RunArgv takes the arguments
// already separated.
int System(const char* pCommand) { return ::system(pCommand); }
FILE* Popen(const char* pCommand, const char* pType) { return ::popen(pCommand, pType); }
int Pclose(FILE* pStream) { return ::pclose(pStream); }
int RunArgv(const std::vector<std::string>& Argv, std::string* pOutput, size_t MaxOutput) {
    return detail::SpawnAndWait(Argv, pOutput, MaxOutput);
}

int ClockGetMonotonic(struct timespec* pTime) { return ::clock_gettime(CLOCK_MONOTONIC, pTime); }
int Usleep(useconds_t Microseconds) { return ::usleep(Microseconds); }
// When a signal cuts the sleep short, pRemain receives the time left, if it is not null.
int Nanosleep(const struct timespec* pRequest, struct timespec* pRemain) {
    return ::nanosleep(pRequest, pRemain);
}

// Paths and endpoints are used as given on the board. The null test is needed because a
// std::string must not be built from a null pointer.
std::string FilePath(const char* pUnitPath) { return pUnitPath != nullptr ? pUnitPath : ""; }
std::string Endpoint(const char* pEndpoint) { return pEndpoint != nullptr ? pEndpoint : ""; }
bool MayChangeNetwork() { return true; }
std::string RequestFolder() { return ""; }
std::string PictureFolder() { return ""; }

const char* BackendName() { return "board"; }

}  // namespace Platform
