#pragma once
// The one layer through which the programs reach the hardware, the shell and
// the clock. Every function mirrors the Linux call of the same name and keeps
// its contract (return value, errno). The board backend forwards to Linux; the
// simulation backend routes device paths to the simulated board and passes
// everything else through.
//
// Device paths handled by the simulation backend:
//   /dev/i2c-N, /dev/spidevB.C, /dev/ttySN, /sys/class/gpio/..., /dev/fbN
// Other paths (ordinary files, sockets) always reach Linux unchanged.

#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Platform {

// ---- device files ---------------------------------------------------------
int Open(const char* pPath, int Flags, mode_t Mode = 0);
int Close(int Fd);
ssize_t Read(int Fd, void* pBuf, size_t NumBytes);
ssize_t Write(int Fd, const void* pBuf, size_t NumBytes);
off_t Lseek(int Fd, off_t Offset, int Whence);
// I2C_SLAVE, I2C_RDWR, SPI_IOC_MESSAGE(n), FBIOGET_VSCREENINFO,
// FBIOGET_FSCREENINFO on device descriptors; anything else (for example
// SIOCGIFADDR on a socket) goes to Linux.
int Ioctl(int Fd, unsigned long Request, void* pArg);
void* Mmap(void* pAddr, size_t Length, int Prot, int Flags, int Fd, off_t Offset);
int Munmap(void* pAddr, size_t Length);
// True when the path names an existing directory (opendir succeeds).
bool IsDirectory(const char* pPath);

// ---- serial lines ---------------------------------------------------------
int Tcgetattr(int Fd, struct termios* pTermios);
int Tcsetattr(int Fd, int OptionalActions, const struct termios* pTermios);
int Cfsetispeed(struct termios* pTermios, speed_t Speed);
int Cfsetospeed(struct termios* pTermios, speed_t Speed);
int Tcflush(int Fd, int QueueSelector);
int Isatty(int Fd);

// ---- shell commands -------------------------------------------------------
// system(3): the wait status, or -1 when no shell could be run.
int System(const char* pCommand);
// popen(3)/pclose(3).
FILE* Popen(const char* pCommand, const char* pType);
int Pclose(FILE* pStream);
// Runs a program from an argument list without a shell (argv[0] is looked up
// in PATH). Standard output is captured into *pOutput (at most MaxOutput
// bytes, the rest read and dropped) when pOutput is not null, else discarded.
// Returns the wait status, or -1 when the program could not be started.
int RunArgv(const std::vector<std::string>& Argv, std::string* pOutput = nullptr, size_t MaxOutput = 65536);

// ---- time -----------------------------------------------------------------
// clock_gettime(CLOCK_MONOTONIC, ...).
int ClockGetMonotonic(struct timespec* pTime);
int Usleep(useconds_t Microseconds);
int Nanosleep(const struct timespec* pRequest, struct timespec* pRemain);

// ---- the unit's own files, endpoints and network -----------------------------
// The path a program opens for one of the unit's fixed files
// ("/etc/network/interfaces"): the path itself on the board; the host build
// may move it under a root of the test's choosing.
std::string FilePath(const char* pUnitPath);
// The endpoint a program uses for one of the unit's fixed ipc endpoints
// ("ipc:///run/shm/zmq/HbBeats"): the same text on the board; the host build
// may move the folder for a test's private collector.
std::string Endpoint(const char* pEndpoint);
// Whether a program may reconfigure the network (addresses, DHCP client,
// pinging outside): always on the board; in the host build only inside a
// board sandbox of the virtual unit, never on the developer's machine.
bool MayChangeNetwork();
// The folder a test harness drops requests in for a running program (a screen
// picture, a tap): none ("") on the board.
std::string RequestFolder();
// Where screen pictures go when no request names a path: none ("") on the
// board, where they go to the working folder and none is made at exit.
std::string PictureFolder();

// Name of the backend this program was built with: "board" or "sim".
const char* BackendName();

}  // namespace Platform
