/*
 * Small path and file helpers over plain POSIX calls, with no state between calls and no lock of
 * their own. The whole-file functions return true on failure and false on success, while IsDir and
 * IsFile answer true for yes, so an if around ReadWholeFile is the error branch. The tree
 * functions report nothing; a caller that must know the outcome has to look at the path
 * afterwards.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "BoardImpl.h"

namespace Sim {

std::string I2cPath(unsigned Bus) { return "/dev/i2c-" + std::to_string(Bus); }

std::string SpiPath(unsigned Bus, unsigned ChipSelect) {
    return "/dev/spidev" + std::to_string(Bus) + "." + std::to_string(ChipSelect);
}

bool WriteWholeFile(const std::string& Path, const std::string& Text) {
    int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0) return true;
    size_t Done = 0;
    while (Done < Text.size()) {
        ssize_t N = ::write(Fd, Text.data() + Done, Text.size() - Done);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) {
            ::close(Fd);
            return true;
        }
        // A write may take only part of the text, so the loop goes on from the first byte not yet
        // written.
        Done += static_cast<size_t>(N);
    }
    return ::close(Fd) != 0;
}

bool ReadWholeFile(const std::string& Path, std::string* pText) {
    int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return true;
    // Cleared only once the open has succeeded, so a missing file leaves the caller's string as it
    // was.
    pText->clear();
    char Buf[4096];
    for (;;) {
        ssize_t N = ::read(Fd, Buf, sizeof(Buf));
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) {
            ::close(Fd);
            return true;
        }
        if (N == 0) break;
        pText->append(Buf, static_cast<size_t>(N));
    }
    ::close(Fd);
    return false;
}

void RemoveTree(const std::string& Path) {
    struct stat St;
    // lstat, not stat: a symbolic link is unlinked itself and its target is left alone.
    if (::lstat(Path.c_str(), &St) != 0) return;
    if (S_ISDIR(St.st_mode)) {
        if (DIR* pDir = ::opendir(Path.c_str())) {
            while (struct dirent* pEnt = ::readdir(pDir)) {
                std::string Name = pEnt->d_name;
                if (Name == "." || Name == "..") continue;
                RemoveTree(Path + "/" + Name);
            }
            ::closedir(pDir);
        }
        ::rmdir(Path.c_str());
    } else {
        ::unlink(Path.c_str());
    }
}

void MakeDirs(const std::string& Path) {
    // For "/a/b" this makes "/a" at Pos 2 and "/a/b" at Pos 4. Levels that already exist just make
    // mkdir fail, which is ignored.
    for (size_t Pos = 1; Pos <= Path.size(); ++Pos) {
        if (Pos == Path.size() || Path[Pos] == '/') ::mkdir(Path.substr(0, Pos).c_str(), 0755);
    }
}

bool IsDir(const std::string& Path) {
    struct stat St;
    return ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool IsFile(const std::string& Path) {
    struct stat St;
    return ::stat(Path.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

}  // namespace Sim
