/*
 * Checks management-port settings and turns them into the interfaces file or a beacon's settings
 * record. NetConfigProblem has to come first, because the functions that produce the text and the
 * record check nothing themselves. DHCP takes a short way through each of them, and the address
 * texts are then ignored.
 */
#include "NetSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "NetworkUtils.h"
#include "Platform/Platform.h"

namespace {
// Dotted digits only, so nothing else can reach a file line or a command.
bool DottedText(const std::string& Text) {
    // The limit of 31 leaves room for the NUL in the 32-byte fields of network_t.
    if (Text.empty() || Text.size() > NET_TEXT_MAX) return false;
    for (char C : Text)
        if (!(C == '.' || (C >= '0' && C <= '9'))) return false;
    return true;
}
}  // namespace

// Returns the first problem found. The order matters: the address and netmask are each checked
// alone before they are combined, and the gateway is tested against a pair already known to fit.
std::string NetConfigProblem(const NetConfig_s& Config) {
    if (Config.Dhcp) return "";
    if (!DottedText(Config.Ip) || !IpAddrIsValid(Config.Ip.c_str()))
        return "bad address \"" + Config.Ip + "\"";
    if (!DottedText(Config.Mask) || !NetmaskIsValid(Config.Mask.c_str()))
        return "bad netmask \"" + Config.Mask + "\"";
    if (!IpAddrAndMaskAreValid(Config.Ip.c_str(), Config.Mask.c_str(), false))
        return "address " + Config.Ip + " is no host of netmask " + Config.Mask;
    // An empty gateway or name server means none is set and passes.
    if (!Config.Gateway.empty() &&
        (!DottedText(Config.Gateway) ||
         !GatewayIsValid(Config.Ip.c_str(), Config.Mask.c_str(), Config.Gateway.c_str(), false)))
        return "bad gateway \"" + Config.Gateway + "\"";
    if (!Config.Dns.empty() && (!DottedText(Config.Dns) || !IpAddrIsValid(Config.Dns.c_str())))
        return "bad name server \"" + Config.Dns + "\"";
    return "";
}

bool MacTextIsValid(const std::string& Mac) {
    // Six pairs of digits and five colons: 6 * 2 + 5 = 17.
    if (Mac.size() != 17) return false;
    for (size_t i = 0; i < Mac.size(); ++i) {
        // Colons belong at indexes 2, 5, 8, 11 and 14, the ones that leave 2 when divided by 3.
        if (i % 3 == 2) {
            if (Mac[i] != ':') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(Mac[i]))) {
            return false;
        }
    }
    return true;
}

std::string InterfacesText(const NetConfig_s& Config) {
    // The file is replaced as a whole, so the loopback entry has to be written along with eth0.
    std::string Text = "auto lo\niface lo inet loopback\n\nauto eth0\n";
    if (Config.Dhcp) return Text + "iface eth0 inet dhcp\n";
    Text += "iface eth0 inet static\n";
    // Pairs each keyword with a pointer to its text, in the order of the lines. An empty text
    // leaves its line out, so no keyword appears without a value.
    const std::pair<const char*, const std::string*> Lines[] = {{"address", &Config.Ip},
                                                                {"netmask", &Config.Mask},
                                                                {"gateway", &Config.Gateway},
                                                                {"dns-nameserver", &Config.Dns}};
    for (const auto& Line : Lines)
        if (!Line.second->empty()) Text += std::string(Line.first) + " " + *Line.second + "\n";
    return Text;
}

bool WriteInterfacesFile(const char* pPath, const NetConfig_s& Config) {
    const std::string Text = InterfacesText(Config);
    int Fd = Platform::Open(pPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0) {
        std::printf("DISCOVER ERROR: Cannot write %s: %s\n", pPath, std::strerror(errno));
        return true;
    }
    // A short write counts as a failure, not just an error return.
    bool Failed = Platform::Write(Fd, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size());
    // Puts the text on storage before success is reported, since the caller reboots next. The |=
    // form still evaluates its right side after a failure, so the descriptor is closed in each
    // case.
    Failed |= ::fsync(Fd) != 0;
    Failed |= Platform::Close(Fd) != 0;
    if (Failed) std::printf("DISCOVER ERROR: Cannot write %s\n", pPath);
    return Failed;
}

void FillNetworkRecord(const NetConfig_s& Config, network_t* pRecord) {
    // Clears unit_name as well, which is not filled here. A DHCP record therefore carries just its
    // flag.
    std::memset(pRecord, 0, sizeof(*pRecord));
    pRecord->dhcp = Config.Dhcp ? 1 : 0;
    if (Config.Dhcp) return;
    SetField(pRecord->ipaddr, sizeof(pRecord->ipaddr), Config.Ip.c_str());
    SetField(pRecord->netmask, sizeof(pRecord->netmask), Config.Mask.c_str());
    SetField(pRecord->gateway, sizeof(pRecord->gateway), Config.Gateway.c_str());
    SetField(pRecord->dns_nameserver, sizeof(pRecord->dns_nameserver), Config.Dns.c_str());
}
