// Calls that both backends pass straight to Linux: serial lines are real
// terminals (pseudo-terminals on the host).
#include "LinuxCalls.h"

#include <dirent.h>
#include <unistd.h>

#include "Platform/Platform.h"

namespace Platform {

int Tcgetattr(int Fd, struct termios* pTermios) { return ::tcgetattr(Fd, pTermios); }
int Tcsetattr(int Fd, int OptionalActions, const struct termios* pTermios) {
    return ::tcsetattr(Fd, OptionalActions, pTermios);
}
int Cfsetispeed(struct termios* pTermios, speed_t Speed) { return ::cfsetispeed(pTermios, Speed); }
int Cfsetospeed(struct termios* pTermios, speed_t Speed) { return ::cfsetospeed(pTermios, Speed); }
int Tcflush(int Fd, int QueueSelector) { return ::tcflush(Fd, QueueSelector); }
int Isatty(int Fd) { return ::isatty(Fd); }

namespace detail {
bool OpensAsDirectory(const char* pPath) {
    if (pPath == nullptr) return false;
    DIR* pDir = ::opendir(pPath);
    if (pDir == nullptr) return false;
    ::closedir(pDir);
    return true;
}
}  // namespace detail

}  // namespace Platform
