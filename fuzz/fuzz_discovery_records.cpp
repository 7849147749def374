// Any datagram as a discovery answer, and its first bytes as settings texts:
// an answer is taken only at its exact size with every text inside its field,
// and settings that pass the check write only the lines they name.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "BeaconRecords.h"
#include "NetSettings.h"

namespace {
template <size_t N>
void CheckField(const char (&Field)[N]) {
    if (std::memchr(Field, '\0', N) == nullptr) __builtin_trap();
    if (FieldText(Field, N).size() >= N) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    netinfo_t R;
    if (!ParseNetinfo(pData, Size, &R)) {
        if (Size != sizeof(netinfo_t)) __builtin_trap();
        CheckField(R.version);
        CheckField(R.name);
        CheckField(R.ifaaddr);
        CheckField(R.maskaddr);
        CheckField(R.brdaddr);
        CheckField(R.gateway);
        CheckField(R.macaddr);
        CheckField(R.dnsserver);
        CheckField(R.type);
        CheckField(R.fwver);
        CheckField(R.serial);
        CheckField(R.unit_name);
        CheckField(R.model);
    } else if (Size == sizeof(netinfo_t)) {
        __builtin_trap();
    }

    // Four texts separated by '|' as static settings.
    std::string Text(reinterpret_cast<const char*>(pData), Size);
    NetConfig_s Config;
    std::string* Parts[] = {&Config.Ip, &Config.Mask, &Config.Gateway, &Config.Dns};
    size_t Start = 0;
    for (std::string* pPart : Parts) {
        size_t End = Text.find('|', Start);
        *pPart = Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
        if (End == std::string::npos) break;
        Start = End + 1;
    }
    if (NetConfigProblem(Config).empty()) {
        size_t Lines = 6 + !Config.Gateway.empty() + !Config.Dns.empty();
        std::string File = InterfacesText(Config);
        size_t Count = 0;
        for (char C : File) Count += C == '\n';
        if (Count != Lines + 1) __builtin_trap();  // the blank line after loopback
    }
    return 0;
}
