// Address checks and the network files the setup menu writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DispMgr.h"
#include "NetworkUtils.h"

namespace {
// The text of a system file passes through three places: the prefix is read, the tmp copy is
// composed from it, and the tmp copy is installed over the system file. The prefixes themselves
// are never written here.
const char PREFIX_INTERFACES[] = "/root/qor_sysapp/setip_boot_prefix_file";
const char PREFIX_RESOLV[] = "/root/qor_sysapp/setip_resolv_prefix_file";
const char TMP_INTERFACES[] = "/root/qor_sysapp/tmp_interfaces";
const char TMP_RESOLV[] = "/root/qor_sysapp/tmp_resolv";
const char SYS_INTERFACES[] = "/etc/network/interfaces";
const char SYS_RESOLV[] = "/etc/resolv.conf";
// Indexed by FP_SETIP item. The trailing space belongs to the keyword, since Compose puts the
// address straight after it.
const char* const KEYWORDS[FP_SETIP_COUNT] = {"address ", "netmask ", "gateway ", "dns-nameservers "};

// Returns true on failure, as the other file helpers here do, with errno telling the cause. After
// a failed read the text may hold the part already read.
bool ReadAll(const std::string& Path, std::string* pText) {
    pText->clear();
    int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return true;
    char Chunk[4096];
    ssize_t N = 0;
    while ((N = ::read(Fd, Chunk, sizeof(Chunk))) > 0) pText->append(Chunk, static_cast<size_t>(N));
    // close may change errno, and callers print it, so the value from read is kept across it.
    int Saved = errno;
    ::close(Fd);
    errno = Saved;
    return N < 0;
}

// write may accept only part of the text, so the loop continues from Done until all of it is out.
bool WriteAllFd(int Fd, const std::string& Text) {
    size_t Done = 0;
    while (Done < Text.size()) {
        ssize_t N = ::write(Fd, Text.data() + Done, Text.size() - Done);
        if (N < 0) {
            // A signal before any byte was written is no error; the same part is tried again.
            if (errno == EINTR) continue;
            return true;
        }
        Done += static_cast<size_t>(N);
    }
    // The data must be on disk before DispMgr_WriteFileAtomic renames the file, or a power cut
    // could leave the new name with incomplete content.
    return ::fsync(Fd) != 0;
}

std::string Dotted(const int32_t* pOctets) {
    char Text[20];
    std::snprintf(Text, sizeof(Text), "%d.%d.%d.%d", pOctets[0], pOctets[1], pOctets[2], pOctets[3]);
    return Text;
}

// Working copy text: the prefix, then one line per item present.
bool Compose(const char* pPrefixPath, const int32_t Items[FP_SETIP_COUNT][4],
             const bool Present[FP_SETIP_COUNT], bool Resolv, std::string* pText) {
    if (ReadAll(DispMgr_Path(pPrefixPath), pText)) return true;
    // Without this, a prefix lacking a final newline would run into the first item's line.
    if (!pText->empty() && pText->back() != '\n') *pText += '\n';
    for (int Item = 0; Item < FP_SETIP_COUNT; ++Item) {
        if (!Present[Item]) continue;
        // Dialled items were judged at their save; here only the text matters.
        for (int i = 0; i < 4; ++i) {
            if (Items[Item][i] < 0 || Items[Item][i] > 255) {
                // Nothing failed in the system here, so errno is set by hand for the callers that
                // print it.
                errno = EINVAL;
                return true;
            }
        }
        if (Resolv) {
            if (Item == FP_SETIP_DNS) *pText += "nameserver " + Dotted(Items[Item]) + "\n";
        } else {
            *pText += KEYWORDS[Item] + Dotted(Items[Item]) + "\n";
        }
    }
    return false;
}

// Over a file that is itself a mount point (a bind-mounted resolv.conf)
// rename cannot work; there the text is written in place.
bool Install(const std::string& Path, const std::string& Text) {
    if (!DispMgr_WriteFileAtomic(Path, Text)) return false;
    // This relies on DispMgr_WriteFileAtomic handing back the errno of the failed rename even
    // though it removes its temporary file afterwards.
    if (errno != EBUSY) return true;
    // Truncating keeps the same file, which a mount point requires. There is no O_CREAT, as the
    // target already exists.
    int Fd = ::open(Path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (Fd < 0) return true;
    bool Failed = WriteAllFd(Fd, Text);
    int Saved = errno;
    ::close(Fd);
    errno = Saved;
    return Failed;
}
}  // namespace

// Accepts exactly four decimal numbers from 0 to 255 with single dots between them, and no spaces
// or trailing text. pOctets may be null when only the answer matters, and is written only on
// success.
bool DispMgr_ValidAddress(const char* pText, int* pOctets) {
    if (pText == nullptr) return false;
    int Octets[4];
    const char* p = pText;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != '.') return false;
            ++p;
        }
        if (*p < '0' || *p > '9') return false;
        int Value = 0;
        int Digits = 0;
        const char* pStart = p;
        while (*p >= '0' && *p <= '9') {
            Value = Value * 10 + (*p - '0');
            // Stopping at the fourth digit also keeps Value far from overflow, however long the
            // text is.
            if (++Digits > 3) return false;
            ++p;
        }
        // "0" passes but "010" does not, because some address parsers read a leading zero as
        // octal.
        if (Digits > 1 && *pStart == '0') return false;
        if (Value > 255) return false;
        Octets[i] = Value;
    }
    if (*p != '\0') return false;
    if (pOctets != nullptr) std::memcpy(pOctets, Octets, sizeof(Octets));
    return true;
}

bool DispMgr_ValidOctets(int Item, const int32_t* pOctets) {
    // The range comes first, since Dotted has room only for octets of up to three digits.
    for (int i = 0; i < 4; ++i)
        if (pOctets[i] < 0 || pOctets[i] > 255) return false;
    // Neither all zeros nor all ones, and a mask's ones contiguous from the top.
    const std::string Text = Dotted(pOctets);
    return Item == FP_SETIP_MASK ? NetmaskIsValid(Text.c_str()) : IpAddrIsValid(Text.c_str());
}

// Readers see either the old file or the complete new one, because the text is finished under a
// temporary name and then renamed over the target.
bool DispMgr_WriteFileAtomic(const std::string& Path, const std::string& Text) {
    // The temporary file is in the target's directory because rename cannot cross file systems.
    std::string Temp = Path + ".XXXXXX";
    int Fd = ::mkstemp(&Temp[0]);
    if (Fd < 0) return true;
    // mkstemp creates the file readable by its owner only, so the mode is widened before the file
    // takes its final name.
    bool Failed = ::fchmod(Fd, 0644) != 0 || WriteAllFd(Fd, Text);
    int Saved = errno;
    // A failing close can report a late write error. It is recorded only if nothing failed
    // earlier, so the first cause is kept.
    if (::close(Fd) != 0 && !Failed) {
        Failed = true;
        Saved = errno;
    }
    if (!Failed && ::rename(Temp.c_str(), Path.c_str()) != 0) {
        Failed = true;
        Saved = errno;
    }
    if (Failed) ::unlink(Temp.c_str());
    // unlink may have changed errno, and Install depends on seeing the original value.
    errno = Saved;
    return Failed;
}

// Rebuilds the interfaces copy on each call. The resolver copy is touched only when DNS is among
// the items present.
bool DispMgr_WriteWorkingCopies(const int32_t Items[FP_SETIP_COUNT][4], const bool Present[FP_SETIP_COUNT]) {
    std::string Interfaces;
    std::string Resolv;
    if (Compose(PREFIX_INTERFACES, Items, Present, false, &Interfaces) ||
        DispMgr_WriteFileAtomic(DispMgr_Path(TMP_INTERFACES), Interfaces)) {
        std::printf("Error to create tmp_interfaces file %d addrline %d %s\n", -1, ipxType,
                    std::strerror(errno));
        return true;
    }
    if (!Present[FP_SETIP_DNS]) return false;
    if (Compose(PREFIX_RESOLV, Items, Present, true, &Resolv) ||
        DispMgr_WriteFileAtomic(DispMgr_Path(TMP_RESOLV), Resolv)) {
        std::printf("DM: Error to create tmp_resolv file %d addrline %d %s\n", -1, ipxType,
                    std::strerror(errno));
        return true;
    }
    return false;
}

bool DispMgr_InstallNetworkFiles() {
    std::string Interfaces;
    std::string Resolv;
    // Both copies are read before either system file is changed, so an unreadable copy leaves the
    // system files as they were.
    if (ReadAll(DispMgr_Path(TMP_INTERFACES), &Interfaces) || ReadAll(DispMgr_Path(TMP_RESOLV), &Resolv)) {
        std::printf("DispMgr: working copies unreadable %s\n", std::strerror(errno));
        return true;
    }
    if (Install(DispMgr_Path(SYS_INTERFACES), Interfaces)) {
        std::printf("DispMgr: %s not written %s\n", SYS_INTERFACES, std::strerror(errno));
        return true;
    }
    if (Install(DispMgr_Path(SYS_RESOLV), Resolv)) {
        std::printf("DispMgr: %s not written %s\n", SYS_RESOLV, std::strerror(errno));
        return true;
    }
    std::printf("%s:\n%s%s:\n%s", SYS_INTERFACES, Interfaces.c_str(), SYS_RESOLV, Resolv.c_str());
    return false;
}
