// Any text of the address tool's input files: the network file, the
// serial-number file and the macvlan address file. What passes the checks
// must be fit for a script line.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "IpSetter.h"
#include "NetworkUtils.h"

namespace {
bool DottedOnly(const std::string& Text) {
    return Text.find_first_not_of("0123456789.") == std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    static const bool Quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)Quiet;
    std::string Text(reinterpret_cast<const char*>(pData), Size);

    MgmtSettings_s S = ParseInterfacesText(Text);
    if (StaticSettingsUsable(S, false)) {
        if (!DottedOnly(S.Address) || !DottedOnly(S.Netmask) || !DottedOnly(S.Gateway)) std::abort();
    }

    std::string Serial = SerialFromFileText(Text);
    char Address[IP_STRING_SIZE];
    AddressFromSerial(Serial.c_str(), Address);
    if (!IpAddrIsLinkLocalAndValid(Address)) std::abort();
    AddressFromSerial(Text.c_str(), Address);
    if (!IpAddrIsLinkLocalAndValid(Address)) std::abort();

    std::string Mac = Text.substr(0, Text.find('\0'));
    if (MacTextIsValid(Mac.c_str()) && Mac.find_first_not_of("0123456789abcdefABCDEF:") != std::string::npos)
        std::abort();
    return 0;
}
