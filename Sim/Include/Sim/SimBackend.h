#pragma once
// The device side of the simulation backend of Platform/: what happens to a
// device path or a descriptor that the simulated board handles. Platform
// calls these only for paths where IsDevicePath is true and descriptors where
// OwnsFd is true; everything else goes to Linux.

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "Sim/SimBoard.h"

namespace Sim::Backend {

// /dev/i2c-N, /dev/spidevB.C, /dev/ttySN, /dev/fbN, /sys/class/gpio and below.
bool IsDevicePath(const char* pPath);
int Open(const char* pPath, int Flags, mode_t Mode);
// Descriptors opened through Open that need more than Linux (I2C, SPI, GPIO
// files, frame buffers). Serial ports are plain descriptors of their terminal.
bool OwnsFd(int Fd);
int Close(int Fd);
ssize_t Read(int Fd, void* pBuf, size_t NumBytes);
ssize_t Write(int Fd, const void* pBuf, size_t NumBytes);
off_t Lseek(int Fd, off_t Offset, int Whence);
int Ioctl(int Fd, unsigned long Request, void* pArg);
void* Mmap(void* pAddr, size_t Length, int Prot, int Flags, int Fd, off_t Offset);
bool IsDirectory(const char* pPath);

}  // namespace Sim::Backend

namespace Sim::Shell {
// Used by the platform backend for every command: records it, and returns
// true when it must run for real (sandbox, or real commands allowed);
// otherwise fills *pResult from the responder.
bool Begin(const std::string& Command, Result* pResult);
// The wait status of a result (W_EXITCODE, or the signal).
int WaitStatus(const Result& R);
// A stream reading Output (mode "r"), or taking and dropping what is written
// (mode "w"); FinishStream closes it and returns the status kept for it, or
// -2 when the stream was not made here.
FILE* MakeStream(const Result& R, const char* pType);
int FinishStream(FILE* pStream);
// Command line of an argument list, quoted for a shell where needed.
std::string JoinArgv(const std::vector<std::string>& Argv);
}  // namespace Sim::Shell
