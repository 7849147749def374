// Any text as the peer address of a connection to a guarded endpoint. The
// answer must agree with the address's own parse: only 169.254.0.0/16 and
// loopback (IPv4, IPv6 ::1 or mapped) get in.

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZmqGuard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    const std::string Address(reinterpret_cast<const char*>(pData), Size);
    const bool bAllowed = ZmqGuardPeerAllowed(Address.c_str());
    unsigned char Bytes[16];
    if (bAllowed && Address.find(':') == std::string::npos && !Address.empty() &&
        Address.size() == std::strlen(Address.c_str())) {
        // A plain IPv4 peer that got in must be internal or loopback.
        if (inet_pton(AF_INET, Address.c_str(), Bytes) != 1) std::abort();
        if (!(Bytes[0] == 127 || (Bytes[0] == 169 && Bytes[1] == 254))) std::abort();
    }
    return 0;
}
