#include "NetworkManageIp.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "NetworkUtils.h"

namespace {
const char NET_ERROR[] = "NET ERROR : ";
const char DEFAULT_IFACE[] = "eth0";
const char RESOLV_CONF[] = "/etc/resolv.conf";
constexpr size_t IFACE_MAX = 16;

using tArgv = std::vector<std::string>;

bool ExitedWithZero(int Status) { return Status != -1 && WIFEXITED(Status) && WEXITSTATUS(Status) == 0; }

// A settings field as text; a field without its terminator counts as empty.
std::string FieldText(const char (&Field)[16]) {
    const void* pEnd = std::memchr(Field, '\0', sizeof(Field));
    if (pEnd == nullptr) return std::string();
    return std::string(Field);
}

// Interface names are passed to the tools as words; only the characters the
// kernel's names use are let through, and no leading '-' (an option).
bool IfaceNameIsSafe(const char* pIface) {
    if (pIface[0] == '\0' || pIface[0] == '-') return false;
    for (const char* p = pIface; *p != '\0'; ++p) {
        char Ch = *p;
        bool Ok = (Ch >= 'a' && Ch <= 'z') || (Ch >= 'A' && Ch <= 'Z') || (Ch >= '0' && Ch <= '9') ||
                  Ch == '.' || Ch == '_' || Ch == '-' || Ch == ':' || Ch == '@';
        if (!Ok) return false;
    }
    return true;
}

std::vector<std::string> SplitWords(const char* pLine) {
    std::vector<std::string> Words;
    std::string Word;
    for (const char* p = pLine;; ++p) {
        if (*p == '\0' || *p == ' ' || *p == '\t') {
            if (!Word.empty()) Words.push_back(Word);
            Word.clear();
            if (*p == '\0') break;
        } else {
            Word += *p;
        }
    }
    return Words;
}

// The lines of Text that hold Needle, joined again with line ends.
std::string LinesHolding(const std::string& Text, const char* pNeedle) {
    std::string Kept;
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        if (Line.find(pNeedle) != std::string::npos) Kept += Line + "\n";
        Start = End + 1;
    }
    return Kept;
}
}  // namespace

cNetworkManageIp::cNetworkManageIp()
    : Cmd{}, Iface{}, CmdRetBuf{}, pLine{}, NumLines(0), pIpSet(nullptr), pResolvConf(RESOLV_CONF) {
    SetIface(DEFAULT_IFACE);
}

void cNetworkManageIp::SetIface(const char* pNewIface) {
    UNIT_ASSERT(pNewIface != nullptr);
    std::memset(Iface, 0, sizeof(Iface));
    std::strncpy(Iface, pNewIface, IFACE_MAX);
}

// Runs one command from its argument list; Cmd keeps its text for reports.
static int RunCommand(char (&Cmd)[128], const tArgv& Argv, std::string* pOutput = nullptr) {
    std::string Text;
    for (const std::string& Arg : Argv) Text += (Text.empty() ? "" : " ") + Arg;
    std::snprintf(Cmd, sizeof(Cmd), "%s", Text.c_str());
    return Platform::RunArgv(Argv, pOutput);
}

bool cNetworkManageIp::AddIp(const IpSet_s* pNewSettings) {
    pIpSet = pNewSettings;
    if (PrecheckNewSettings()) return true;
    DeleteUserIps();
    return ManageIp();
}

bool cNetworkManageIp::PrecheckNewSettings() {
    if (pIpSet == nullptr) {
        std::printf("%sNull input to AddIp.\n", NET_ERROR);
        return true;
    }
    if (!IfaceExists()) {
        std::printf("%sInterface %s is not part of the system.\n", NET_ERROR, Iface);
        return true;
    }
    if (!pIpSet->IsDHCP) {
        std::string Ip = FieldText(pIpSet->IpAddress);
        std::string Mask = FieldText(pIpSet->Netmask);
        if (!IpAddrAndMaskAreValid(Ip.c_str(), Mask.c_str(), true)) return true;
    }
    return false;
}

bool cNetworkManageIp::IfaceExists() {
    if (!IfaceNameIsSafe(Iface)) return false;
    return ExitedWithZero(RunCommand(Cmd, {"ip", "address", "show", "dev", Iface}));
}

void cNetworkManageIp::DeleteUserIps() {
    std::string Output;
    RunCommand(Cmd, {"ip", "-4", "addr", "show", "dev", Iface}, &Output);
    std::snprintf(CmdRetBuf, sizeof(CmdRetBuf), "%s", LinesHolding(Output, "inet").c_str());
    SplitLines();
    DeleteAddresses();
    DeleteGateway();
    RunCommand(Cmd, {"rm", "-rf", pResolvConf});
    RunCommand(Cmd, {"killall", "dhclient"});
}

void cNetworkManageIp::SplitLines() {
    NumLines = 0;
    char* p = CmdRetBuf;
    while (*p != '\0' && NumLines < 10) {
        if (*p == '\n') {
            ++p;
            continue;
        }
        pLine[NumLines++] = p;
        char* pEnd = std::strchr(p, '\n');
        if (pEnd == nullptr) break;
        *pEnd = '\0';
        p = pEnd + 1;
    }
    for (uint8_t i = NumLines; i < 10; ++i) pLine[i] = nullptr;
}

void cNetworkManageIp::DeleteAddresses() {
    for (uint8_t i = 0; i < NumLines; ++i) {
        std::vector<std::string> Words = SplitWords(pLine[i]);
        if (Words.size() < 2) continue;
        const std::string& Address = Words[1];
        if (Address.compare(0, 7, "169.254") == 0 || Address.compare(0, 5, "127.0") == 0) continue;
        RunCommand(Cmd, {"ip", "-4", "addr", "del", Address, "dev", Iface});
    }
}

void cNetworkManageIp::DeleteGateway() {
    std::string Output;
    RunCommand(Cmd, {"ip", "-4", "route", "list", "dev", Iface}, &Output);
    std::snprintf(CmdRetBuf, sizeof(CmdRetBuf), "%s", LinesHolding(Output, "default via").c_str());
    SplitLines();
    for (uint8_t i = 0; i < NumLines; ++i) {
        tArgv Argv = {"ip", "-4", "route", "del"};
        for (const std::string& Word : SplitWords(pLine[i])) Argv.push_back(Word);
        Argv.push_back("dev");
        Argv.push_back(Iface);
        RunCommand(Cmd, Argv);
    }
}

bool cNetworkManageIp::ManageIp() {
    if (pIpSet == nullptr) return true;
    return pIpSet->IsDHCP ? SetDhcp() : SetStaticIp();
}

bool cNetworkManageIp::SetDhcp() {
    return !ExitedWithZero(RunCommand(Cmd, {"dhclient", "-4", "-nw", Iface}));
}

bool cNetworkManageIp::SetStaticIp() {
    if (pIpSet == nullptr) return true;
    std::string Ip = FieldText(pIpSet->IpAddress);
    std::string Mask = FieldText(pIpSet->Netmask);
    std::string Gateway = FieldText(pIpSet->Gateway);
    if (!IpAddrAndMaskAreValid(Ip.c_str(), Mask.c_str(), true)) {
        std::printf("%s%s or %s is invalid.\n", NET_ERROR, Ip.c_str(), Mask.c_str());
        return true;
    }
    bool Failed = !ExitedWithZero(
        RunCommand(Cmd, {"ip", "-4", "addr", "add", Ip + "/" + Mask, "brd", "+", "dev", Iface}));
    if (!Failed && GatewayIsValid(Ip.c_str(), Mask.c_str(), Gateway.c_str(), false)) {
        Failed = !ExitedWithZero(RunCommand(Cmd, {"route", "add", "default", "gw", Gateway}));
    }
    if (!Failed && IpAddrIsValid(FieldText(pIpSet->Dns).c_str())) Failed = SetDns();
    return Failed;
}

bool cNetworkManageIp::SetDns() {
    if (pIpSet == nullptr) return true;
    std::string Dns = FieldText(pIpSet->Dns);
    if (!IpAddrIsValid(Dns.c_str())) return true;
    int Fd = Platform::Open(pResolvConf, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (Fd < 0) {
        std::printf("%sUnable to create %s.  Result: %d\n", NET_ERROR, pResolvConf, Fd);
        return true;
    }
    std::string Text = "nameserver " + Dns;
    ssize_t Written = Platform::Write(Fd, Text.data(), Text.size());
    Platform::Close(Fd);
    if (Written != static_cast<ssize_t>(Text.size())) {
        std::printf("%sUnable to write %s to %s.  Result: %d\n", NET_ERROR, Text.c_str(), pResolvConf,
                    static_cast<int>(Written));
        return true;
    }
    return false;
}
