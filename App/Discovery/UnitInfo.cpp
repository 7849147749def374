/*
 * Builds the record that describes this unit and prints it. FillOwnRecord zeroes the record and
 * then runs one lookup after another, each writing its own fields, so a lookup that finds nothing
 * leaves them empty. The sources are the interface list, small text files, an ioctl, the kernel
 * routing table and one ZeroMQ message. The wait for that message comes last because it blocks: a
 * loop runs until either the message handler or the one-second timer handler ends it, and the two
 * share a PromWait.
 */
#include "UnitInfo.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "JsonParseUtils.h"
#include "Platform/Platform.h"
#include "ZmqUtils.h"

namespace {
const char DISCOVER_ERROR[] = "DISCOVER ERROR: ";
const char STATIC_DHCP[] = "/root/qor_sysapp/static_dhcp";
const char RESOLV_CONF[] = "/etc/resolv.conf";
const char PARSE_PROC[] = "/root/qor_sysapp/parseproc";
const char VERSION_FILE[] = "/root/qor_sysapp/qor_mirno_ui/configs/qOR_version.dat";
// The internal gateway 169.254.1.1 as the routing table writes it.
const char INTERNAL_GATEWAY[] = "0101FEA9";

// Collects at most Max bytes. A read error ends the loop just as end of file does, so the caller
// gets what arrived before it; *pMissing reports a failed open and nothing else.
std::string FileText(const char* pPath, size_t Max, bool* pMissing) {
    std::string Text;
    int Fd = Platform::Open(pPath, O_RDONLY | O_CLOEXEC);
    *pMissing = Fd < 0;
    if (Fd < 0) return Text;
    char Buf[512];
    while (Text.size() < Max) {
        // The minimum keeps the total within Max: with Max 9, if 4 bytes arrive first, the next
        // read asks for 5.
        ssize_t N = Platform::Read(Fd, Buf, std::min(sizeof(Buf), Max - Text.size()));
        if (N <= 0) break;
        Text.append(Buf, static_cast<size_t>(N));
    }
    Platform::Close(Fd);
    return Text;
}

// The loop does not stop at a match, so when several entries qualify the last one in list order
// sets all four fields.
void FindManagementAddress(netinfo_t* pRecord) {
    struct ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0) return;
    for (struct ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
        // An interface without an address has a null ifa_addr, and the casts below hold for
        // AF_INET entries alone.
        if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET) continue;
        if (std::strcmp(p->ifa_name, "eth0:0") != 0 && std::strcmp(p->ifa_name, "mac0") != 0) continue;
        char Address[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in*>(p->ifa_addr)->sin_addr, Address,
                  sizeof(Address));
        if (std::strncmp(Address, "169", 3) == 0) continue;
        char Mask[INET_ADDRSTRLEN] = "";
        char Broadcast[INET_ADDRSTRLEN] = "";
        if (p->ifa_netmask != nullptr)
            inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in*>(p->ifa_netmask)->sin_addr, Mask,
                      sizeof(Mask));
        // The broadcast pointer shares its storage with the peer address of point-to-point links;
        // the flag tells which one it is. Without it the broadcast text stays empty.
        if ((p->ifa_flags & IFF_BROADCAST) && p->ifa_broadaddr != nullptr)
            inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in*>(p->ifa_broadaddr)->sin_addr, Broadcast,
                      sizeof(Broadcast));
        SetField(pRecord->name, sizeof(pRecord->name), p->ifa_name);
        SetField(pRecord->ifaaddr, sizeof(pRecord->ifaaddr), Address);
        SetField(pRecord->maskaddr, sizeof(pRecord->maskaddr), Mask);
        SetField(pRecord->brdaddr, sizeof(pRecord->brdaddr), Broadcast);
    }
    freeifaddrs(pList);
}

// The first nameserver line that carries a value wins, and later ones are not looked at.
void FindNameServer(netinfo_t* pRecord) {
    bool Missing = false;
    std::string Text = FileText(RESOLV_CONF, 65536, &Missing);
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find('\n', Start);
        // A last line without a newline ends at the end of the text; Start then passes the size
        // and the loop stops.
        if (End == std::string::npos) End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        Start = End + 1;
        size_t First = Line.find_first_not_of(" \t");
        if (First == std::string::npos) continue;
        size_t FirstEnd = Line.find_first_of(" \t", First);
        // The whole word must match, so "#nameserver" is skipped. If the keyword is the only word,
        // FirstEnd is npos and the second test drops the line.
        if (Line.compare(First, FirstEnd - First, "nameserver") != 0 || FirstEnd == std::string::npos)
            continue;
        size_t Second = Line.find_first_not_of(" \t", FirstEnd);
        if (Second == std::string::npos) continue;
        size_t SecondEnd = Line.find_first_of(" \t\r", Second);
        std::string Server =
            Line.substr(Second, SecondEnd == std::string::npos ? std::string::npos : SecondEnd - Second);
        SetField(pRecord->dnsserver, sizeof(pRecord->dnsserver), Server.c_str());
        return;
    }
}

void FindMac(netinfo_t* pRecord) {
    // The socket only serves as a handle for the ioctl; nothing is sent through it.
    int Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (Fd < 0) return;
    struct ifreq Req;
    std::memset(&Req, 0, sizeof(Req));
    std::snprintf(Req.ifr_name, sizeof(Req.ifr_name), "%s", "eth0");
    if (Platform::Ioctl(Fd, SIOCGIFHWADDR, &Req) == 0) {
        // Read as unsigned bytes, since a signed char of 0xaa would be widened and printed as
        // ffffffaa.
        const auto* m = reinterpret_cast<const uint8_t*>(Req.ifr_hwaddr.sa_data);
        char Mac[32];
        std::snprintf(Mac, sizeof(Mac), "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
        SetField(pRecord->macaddr, sizeof(pRecord->macaddr), Mac);
    }
    ::close(Fd);
}

// Takes the first usable gateway from the third column of the routing table. The mac0 rows are
// written to the work file first and the eth0 rows appended, so a gateway on mac0 is preferred.
void FindGateway(netinfo_t* pRecord) {
    Platform::System("cat /proc/net/route | grep mac0 | cut -f3 >  /root/qor_sysapp/parseproc");
    Platform::System("cat /proc/net/route | grep eth0 | cut -f3 >> /root/qor_sysapp/parseproc");
    int Fd = Platform::Open(PARSE_PROC, O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
        std::printf("FindRoute error\n");
        return;
    }
    for (;;) {
        char Entry[10] = {0};
        // A row is eight hex digits and a newline, nine bytes. Any shorter read means the list ran
        // out without a usable gateway, and the field stays empty.
        if (Platform::Read(Fd, Entry, 9) != 9) {
            std::printf("FindRoute error\n");
            break;
        }
        // Replaces the newline, which would otherwise fail the *pEnd test below.
        Entry[8] = '\0';
        std::printf("Discovery Gateway/Route %s\n", Entry);
        char* pEnd = nullptr;
        unsigned long Value = std::strtoul(Entry, &pEnd, 16);
        // Zero marks a route without a gateway. On a little-endian machine "0100000A" passes, and
        // its bytes in memory are 0A 00 00 01, which is 10.0.0.1.
        if (*pEnd != '\0' || Value == 0 || std::strcmp(Entry, INTERNAL_GATEWAY) == 0) continue;
        struct in_addr Addr;
        Addr.s_addr = static_cast<in_addr_t>(Value);  // the table holds the word as stored
        char Text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &Addr, Text, sizeof(Text));
        SetField(pRecord->gateway, sizeof(pRecord->gateway), Text);
        break;
    }
    Platform::Close(Fd);
}

void FindFirmwareVersion(netinfo_t* pRecord) {
    bool Missing = false;
    // Nine characters and the terminator fill the ten bytes of fwver.
    std::string Text = FileText(VERSION_FILE, 9, &Missing);
    if (Missing) {
        SetField(pRecord->fwver, sizeof(pRecord->fwver), "Unk");
        std::printf("%s", DISCOVER_ERROR);
        std::printf("Could not find:\n - %s\n", VERSION_FILE);
        return;
    }
    // The length is taken before the line end is cut: "1.2\n" has four bytes and gives "FmtErr",
    // while "1.20\n" has five and gives "1.20".
    if (Text.size() <= 4) {
        SetField(pRecord->fwver, sizeof(pRecord->fwver), "FmtErr");
        return;
    }
    // The version goes out without the file's line end.
    size_t End = Text.find_first_of("\r\n");
    if (End != std::string::npos) Text.resize(End);
    SetField(pRecord->fwver, sizeof(pRecord->fwver), Text.c_str());
}

// Handed to both loop handlers as pArg. It lives on the stack of WaitPromInfo, which stays in
// place until the loop has ended.
struct PromWait {
    netinfo_t* pRecord;
    int Ticks;
    int MaxTicks;
    bool Found;
};

// Returning -1 ends the loop and 0 keeps it waiting, so a message on another topic or without both
// names does not end the wait.
int OnPromMessage(zloop_t*, zsock_t* pSocket, void* pArg) {
    auto* pWait = static_cast<PromWait*>(pArg);
    zmsg_t* pMsg = zmsg_recv_nowait(pSocket);
    if (pMsg == nullptr) return 0;
    // Each popped string belongs to this function. A message with too few frames yields null,
    // which the test below catches.
    char* pTopic = zmsg_popstr(pMsg);
    char* pText = zmsg_popstr(pMsg);
    int Rc = 0;
    if (pTopic != nullptr && pText != nullptr && std::strcmp(pTopic, Wire::Identity::InfoTopic) == 0) {
        json_t* pJson = JsonConvertStringToObject(pText);
        const char* pSerial = pJson != nullptr ? JsonGetString("Serial Number", pJson) : nullptr;
        const char* pName = pJson != nullptr ? JsonGetString("Unit Name", pJson) : nullptr;
        // Both values must be there before any field is written, so the record never holds a
        // serial number without its unit name.
        if (pSerial != nullptr && pName != nullptr) {
            SetField(pWait->pRecord->serial, sizeof(pWait->pRecord->serial), pSerial);
            SetField(pWait->pRecord->unit_name, sizeof(pWait->pRecord->unit_name), pName);
            SetField(pWait->pRecord->model, sizeof(pWait->pRecord->model), UNIT_MODEL);
            pWait->Found = true;
            Rc = -1;
        } else {
            std::printf("%s", DISCOVER_ERROR);
            std::printf("EEPROM message did not contain serial number or unit name.\n");
        }
        json_decref(pJson);
    }
    zstr_free(&pTopic);
    zstr_free(&pText);
    zmsg_destroy(&pMsg);
    return Rc;
}

// With MaxTicks 11, ticks 1 to 10 return 0 and the eleventh ends the loop, after about eleven
// seconds.
int OnPromTick(zloop_t*, int, void* pArg) {
    auto* pWait = static_cast<PromWait*>(pArg);
    if (++pWait->Ticks < pWait->MaxTicks) return 0;
    std::printf("%s", DISCOVER_ERROR);
    std::printf("Timed out waiting for information from EEPROM.\n");
    return -1;
}
}  // namespace

// The result comes from Found and not from the loop's return value, so a loop that stops for any
// other reason, or cannot be created, counts as a time-out too.
bool WaitPromInfo(netinfo_t* pRecord, const char* pEndpoint, int Ticks) {
    SetField(pRecord->serial, sizeof(pRecord->serial), "");
    SetField(pRecord->unit_name, sizeof(pRecord->unit_name), "");
    SetField(pRecord->model, sizeof(pRecord->model), "");
    PromWait Wait = {pRecord, 0, Ticks, false};
    zloop_t* pLoop = zloop_new();
    if (pLoop == nullptr) return true;
    const tsTopic Topics[] = {{Wire::Identity::InfoTopic}};
    zsock_t* pSocket = ZmqCreateListener(pLoop, pEndpoint, LCT_CONNECT, OnPromMessage, 1, Topics, &Wait);
    // A repeat count of 0 makes the timer fire until the loop ends.
    zloop_timer(pLoop, 1000, 0, OnPromTick, &Wait);
    zloop_start(pLoop);
    ZmqDestroyListener(pLoop, &pSocket);
    zloop_destroy(&pLoop);
    return !Wait.Found;
}

void PrintRecord(const netinfo_t& R) {
    std::printf(
        "id        %d\nversion   %s\nname      %s\naddress   %s\nnetmask   %s\nbroadcast %s\ngateway   %s\n"
        "mac       %s\ndns       %s\ntype      %s\nfwver     %s\nsn        %s\nunit name %s\nmodel     %s\n"
        "dhcp      %d\nself      %d\n",
        R.id, FIELD_TEXT(R, version).c_str(), FIELD_TEXT(R, name).c_str(), FIELD_TEXT(R, ifaaddr).c_str(),
        FIELD_TEXT(R, maskaddr).c_str(), FIELD_TEXT(R, brdaddr).c_str(), FIELD_TEXT(R, gateway).c_str(),
        FIELD_TEXT(R, macaddr).c_str(), FIELD_TEXT(R, dnsserver).c_str(), FIELD_TEXT(R, type).c_str(),
        FIELD_TEXT(R, fwver).c_str(), FIELD_TEXT(R, serial).c_str(), FIELD_TEXT(R, unit_name).c_str(),
        FIELD_TEXT(R, model).c_str(), R.dhcp, R.self);
}

void FillOwnRecord(netinfo_t* pRecord) {
    // No lookup below writes id, version, type or self, so they stay zero.
    std::memset(pRecord, 0, sizeof(*pRecord));
    FindManagementAddress(pRecord);
    FindNameServer(pRecord);
    FindMac(pRecord);
    FindGateway(pRecord);
    bool Missing = false;
    // One 'Y' anywhere in the first 256 bytes means DHCP; a file that cannot be opened reads as
    // empty and gives 0.
    pRecord->dhcp = FileText(STATIC_DHCP, 256, &Missing).find('Y') != std::string::npos ? 1 : 0;
    FindFirmwareVersion(pRecord);
    // The result is not used: after a time-out the record is still printed, with serial, unit name
    // and model empty.
    WaitPromInfo(pRecord);
    PrintRecord(*pRecord);
}
