/*
 * Looks up interface and board addresses and applies the management port settings by running
 * network commands. SetNetworkInfo checks the settings, stores the mode, releases the old lease
 * and takes the static or the DHCP path. The static path emits sigNewIpSet itself when nothing
 * failed; the DHCP path starts a one-second timer, and sltCheckIp emits the signal once an address
 * shows up or the wait runs out. m_CurrentGateway remembers which default route to remove at the
 * next change. The steps return true for failure and are gathered with |=, which does not skip the
 * call on its right.
 */
#include "NetworkManageIp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <QDebug>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "FpFiles.h"
#include "IpValidate.h"
#include "NetText.h"
#include "Platform/Platform.h"

const char* const cNetworkManageIp::pStaticDhcpFile = "/root/qor_sysapp/static_dhcp";
const char* const cNetworkManageIp::pMacvlanMacFile = "/root/qor_sysapp/macvlan_macaddress";
const char* const cNetworkManageIp::pDhclientConf = "/etc/dhcp/dhclient.conf";
const char* const cNetworkManageIp::pUdevNetRules = "/etc/udev/rules.d/70-persistent-net.rules";
const char* const cNetworkManageIp::pMeterMbAddressFile = "/boot/mb_ipaddress";
const char* const cNetworkManageIp::pMainMbAddressFile = "/root/qor_mb_qtmenu/mb_ipaddress";

namespace {
// Answer of GetBoardIP when the address file cannot be read or holds no acceptable address.
const char* const pFallbackMbAddress = "169.254.44.72";
const size_t MaxCommandOutput = 4096;
const qint64 MaxAddressFile = 64;

// Empty unless a test sets it. Once set, it answers both interface queries for every instance, and
// the system's interface list is not read.
cNetworkManageIp::InterfaceQuery_t TestQuery;

// Builds text for messages only. Commands are run from the list itself, so an argument with a
// blank in it stays one argument.
std::string Joined(const std::vector<std::string>& Argv) {
    std::string Line;
    for (const std::string& Arg : Argv) {
        if (!Line.empty()) Line += ' ';
        Line += Arg;
    }
    return Line;
}
}  // namespace

cNetworkManageIp::cNetworkManageIp(QObject* pParent) : QObject(pParent), m_pCheckTimer(new QTimer(this)) {
    std::snprintf(m_CurrentGateway, sizeof(m_CurrentGateway), "%s", "192.168.1.1");
    std::memset(&m_Settings, 0, sizeof(m_Settings));
    m_pCheckTimer->stop();
    if (!connect(m_pCheckTimer, &QTimer::timeout, this, &cNetworkManageIp::sltCheckIp))
        std::printf(NETWORK_ERROR "Connection failed for Qtimer in NetworkMangeIp.\n");
}

void cNetworkManageIp::SetInterfaceQueryForTests(InterfaceQuery_t Query) { TestQuery = std::move(Query); }

// Calls Fn with every address of the family listed under exactly that name;
// alias addresses (eth0:0) carry their own label and do not count.
namespace {
// When the list cannot be read, Fn is not called and the caller's result stays empty. The address
// passed to Fn belongs to the list and is gone after freeifaddrs, so Fn has to copy what it needs.
template <class tFn>
void ForEachAddress(const QString& Interface, int Family, tFn Fn) {
    struct ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0) return;
    QByteArray Name = Interface.toLatin1();
    for (struct ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before the
        // family is read through it.
        if (p->ifa_addr == nullptr || p->ifa_name == nullptr || p->ifa_addr->sa_family != Family) continue;
        if (Name == p->ifa_name) Fn(p->ifa_addr);
    }
    freeifaddrs(pList);
}
}  // namespace

QString cNetworkManageIp::GetBoardIpForInterface(const QString& Interface) {
    if (TestQuery) return TestQuery(Interface, false);
    QString Result;
    ForEachAddress(Interface, AF_INET, [&](const struct sockaddr* pAddr) {
        char Text[16];
        const struct sockaddr_in* pIn = reinterpret_cast<const struct sockaddr_in*>(pAddr);
        // Each match overwrites Result, so with several addresses under the name the last one
        // listed is returned.
        if (inet_ntop(AF_INET, &pIn->sin_addr, Text, sizeof(Text)) != nullptr)
            Result = QString::fromLatin1(Text);
    });
    return Result;
}

QString cNetworkManageIp::GetBoardMacForInterface(const QString& Interface) {
    if (TestQuery) return TestQuery(Interface, true);
    QString Result;
    ForEachAddress(Interface, AF_PACKET, [&](const struct sockaddr* pAddr) {
        const struct sockaddr_ll* pLl = reinterpret_cast<const struct sockaddr_ll*>(pAddr);
        // The format below prints exactly six bytes, so hardware addresses of another length are
        // passed over.
        if (pLl->sll_halen != 6) return;
        Result = QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", pLl->sll_addr[0], pLl->sll_addr[1],
                                   pLl->sll_addr[2], pLl->sll_addr[3], pLl->sll_addr[4], pLl->sll_addr[5]);
    });
    return Result;
}

// Finds the main board's address from a file. The unit's own eth0 address decides which file is
// read and how strictly its text is checked; if that gives nothing, the fallback address is
// returned, so the result is not empty.
QString cNetworkManageIp::GetBoardIP() {
    QString Own = GetBoardIpForInterface(QStringLiteral("eth0"));
    bool bMeterBoard = Own == QLatin1String("169.254.2.3") || Own == QLatin1String("169.254.2.4");
    const char* pFile = bMeterBoard ? pMeterMbAddressFile : pMainMbAddressFile;
    QByteArray Bytes;
    if (!FpFiles::ReadBounded(pFile, MaxAddressFile, &Bytes)) {
        if (bMeterBoard) qDebug() << "Error Opening File : " << pFile;
        return QString::fromLatin1(pFallbackMbAddress);
    }
    qDebug() << (bMeterBoard ? "Meter IP : " : "File 2 IP : ") << QString::fromLatin1(Bytes);
    std::string Address =
        FpNetText::MainBoardAddress(Bytes.constData(), static_cast<size_t>(Bytes.size()), bMeterBoard);
    if (!Address.empty()) return QString::fromStdString(Address);
    return QString::fromLatin1(pFallbackMbAddress);
}

// An expected failure returns false just like a success, so callers that gather results with |= do
// not count it. Only an unexpected one is printed and returns true.
bool cNetworkManageIp::Run(const std::vector<std::string>& Argv, bool bMayFail, std::string* pOutput) {
    int Status = Platform::RunArgv(Argv, pOutput, MaxCommandOutput);
    if (Succeeded(Argv, Status)) return false;
    if (bMayFail) {
        qDebug() << "NETWORK: nothing to undo for" << Joined(Argv).c_str();
        return false;
    }
    ReportFailure(Argv, Status);
    return true;
}

bool cNetworkManageIp::Succeeded(const std::vector<std::string>& Argv, int Status) {
    // Status is a wait status, except that -1 means the command could not be run. That value is
    // tested first because the W macros would read its bits as an exit state.
    if (Status == -1 || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return false;
    qDebug() << "NETWORK: ran" << Joined(Argv).c_str();
    return true;
}

void cNetworkManageIp::ReportFailure(const std::vector<std::string>& Argv, int Status) {
    if (Status == -1)
        std::printf(NETWORK_ERROR "Command could not be run: %s\n", Joined(Argv).c_str());
    else if (WIFEXITED(Status))
        std::printf(NETWORK_ERROR "Command failed with status %d: %s\n", WEXITSTATUS(Status),
                    Joined(Argv).c_str());
    else
        std::printf(NETWORK_ERROR "Command ended by a signal: %s\n", Joined(Argv).c_str());
}

// Works like Run, but looks at the routing table before it judges a failed add. Only if no default
// route via this gateway is listed does bMayFail decide between a note and a reported failure.
bool cNetworkManageIp::AddDefaultRoute(const char* pGateway, bool bMayFail) {
    const std::vector<std::string> Argv = {"route", "add", "default", "gw", pGateway};
    const int Status = Platform::RunArgv(Argv, nullptr, MaxCommandOutput);
    if (Succeeded(Argv, Status)) return false;
    // The address tool installs this route at boot, and route refuses an
    // identical one ("File exists"): the route asked for is there.
    std::string Routes;
    if (Platform::RunArgv({"ip", "route", "show", "default"}, &Routes, MaxCommandOutput) == 0 &&
        FpNetText::HasDefaultRouteVia(Routes, pGateway)) {
        qDebug() << "NETWORK: default route via" << pGateway << "is in place already";
        return false;
    }
    if (bMayFail) {
        qDebug() << "NETWORK: nothing to undo for" << Joined(Argv).c_str();
        return false;
    }
    ReportFailure(Argv, Status);
    return true;
}

void cNetworkManageIp::sltSetNetworkInfo(IpSet_st* pIpSet_in) {
    // A null pointer is ignored. The result of the call below is dropped, so for users of this
    // slot a failure shows up only in the printed messages.
    if (pIpSet_in == nullptr) return;
    SetNetworkInfo(*pIpSet_in);
}

bool cNetworkManageIp::SetNetworkInfo(const IpSet_st& Settings) {
    IpSet_st In;
    // Settings may refer to m_Settings itself, since sigNewIpSet hands out a pointer to it.
    // Without this copy, the memset below would wipe the input before it is applied.
    std::memcpy(&In, &Settings, sizeof(In));
    // Refused settings return here before a file is written or a command is run, so the running
    // configuration stays as it was.
    if (!FpIp::IsApplicable(In)) {
        std::printf(NETWORK_ERROR
                    "Static settings refused (address, mask or gateway not digits and dots).\n");
        return true;
    }
    std::memset(&m_Settings, 0, sizeof(m_Settings));

    bool bFailed = false;
    // A failed write is reported in the result but does not stop the settings from being applied.
    if (!FpFiles::WriteAll(pStaticDhcpFile, In.IsDhcp ? QByteArray("dhcp:Y") : QByteArray("dhcp:N"))) {
        std::printf(NETWORK_ERROR "Unable to write %s\n", pStaticDhcpFile);
        bFailed = true;
    }
    // Has to run before the apply steps, because both paths delete mac0 and the lease is released
    // through that interface. Failing is normal when there is no lease.
    bFailed |= Run({"dhclient", "-r", "mac0"}, true);
    bFailed |= In.IsDhcp ? ApplyDhcp() : ApplyStatic(In);
    return bFailed;
}

// Returns the MAC stored in the file, or draws a new one and stores it. *pFailed is set when
// storing fails and is otherwise left alone, so the caller's earlier failures survive.
QString cNetworkManageIp::MacvlanMac(bool* pFailed) {
    QByteArray Bytes;
    // The file is written below as 17 characters and a terminating zero, which explains the limit
    // of 18 and the cut to 17.
    if (FpFiles::ReadBounded(pMacvlanMacFile, 18, &Bytes)) {
        QString Text = QString::fromLatin1(Bytes.left(17));
        if (FpIp::IsValidMac(Text)) {
            std::printf("Verify vlan mac %s\n", Text.toLatin1().constData());
            return Text;
        }
        std::printf(NETWORK_ERROR "%s holds no MAC address, making a new one.\n", pMacvlanMacFile);
    }
    // Seeded from eth0's MAC so a board keeps drawing the same address.
    unsigned Seed = 0;
    QStringList Parts = GetBoardMacForInterface(QStringLiteral("eth0")).split(':');
    if (Parts.size() == 6) {
        // The last four bytes fill the seed: 00:11:22:33:44:55 gives 0x22334455.
        for (int i = 2; i < 6; ++i) Seed = (Seed << 8) | (Parts.at(i).toUInt(nullptr, 16) & 0xffu);
    } else {
        // Without a MAC for eth0 the seed is the time, so the drawn address differs from one run
        // to another.
        Seed = static_cast<unsigned>(std::time(nullptr));
    }
    std::srand(Seed);
    unsigned Byte[6];
    for (unsigned& B : Byte) B = static_cast<unsigned>(std::rand()) % 256u;
    // Bit 0 of the first byte marks a multicast address and has to be clear for an interface. The
    // mask clears bit 1 as well, so 0xb7 becomes 0xb4.
    Byte[0] &= 0xfcu;
    char Text[18];
    std::snprintf(Text, sizeof(Text), "%02x:%02x:%02x:%02x:%02x:%02x", Byte[0], Byte[1], Byte[2], Byte[3],
                  Byte[4], Byte[5]);
    if (!FpFiles::WriteAll(pMacvlanMacFile, QByteArray(Text, 18))) {
        std::printf(NETWORK_ERROR "Unable to write %s\n", pMacvlanMacFile);
        *pFailed = true;
    }
    return QString::fromLatin1(Text);
}

bool cNetworkManageIp::AppendDhclientTimeout() {
    if (FpFiles::AppendLine(pDhclientConf, "timeout 10\n")) return false;
    std::printf(NETWORK_ERROR "Unable to write %s\n", pDhclientConf);
    return true;
}

bool cNetworkManageIp::ApplyDhcp() {
    // Takes down the alias that a static apply sets up; it may not exist.
    bool bFailed = Run({"ifconfig", "eth0:0", "down"}, true);
    QString Mac = MacvlanMac(&bFailed);
    // mac0 may still exist from the start-up or an earlier apply.
    bFailed |= Run({"ip", "link", "delete", "dev", "mac0"}, true);
    // Comes after the delete, since a second interface named mac0 could not be added.
    bFailed |=
        Run({"ip", "link", "add", "link", "eth0", "mac0", "address", Mac.toStdString(), "type", "macvlan"},
            false);
    bFailed |= AppendDhclientTimeout();
    // Runs only if the steps before it succeeded. With -nw the client goes to the background
    // without waiting for a lease, which is why a timer polls for the address.
    if (!bFailed) bFailed |= Run({"dhclient", "-4", "-nw", "mac0"}, false);
    // The wait count goes on: only the end of a wait resets it.
    if (!bFailed) m_pCheckTimer->start(1000);
    return bFailed;
}

bool cNetworkManageIp::ApplyStatic(const IpSet_st& Settings) {
    // A static apply ends any DHCP wait in progress.
    EndWait();
    bool bFailed = Run({"ip", "link", "delete", "dev", "mac0"}, true);
    bFailed |= Run({"ifconfig", "eth0:0", Settings.IpAddress, "netmask", Settings.Netmask}, false);
    // Compares at most the 16 bytes that each field holds.
    bool bNewGateway = std::strncmp(Settings.Gateway, m_CurrentGateway, 16) != 0;
    // With an unchanged gateway the default route is normally still there.
    bool bRouteFailed = AddDefaultRoute(Settings.Gateway, !bNewGateway);
    bFailed |= bRouteFailed;
    // The old route is deleted only after the new one is in place. If the add fails, the old route
    // stays and m_CurrentGateway still names it, so the next apply sees a new gateway again.
    if (bNewGateway && !bRouteFailed) {
        Run({"route", "del", "-net", "0.0.0.0", "gw", m_CurrentGateway}, true);
        std::snprintf(m_CurrentGateway, sizeof(m_CurrentGateway), "%s", Settings.Gateway);
    }
    // A failure here is only noted, while one for the MAC file below makes the whole apply fail.
    if (!FpFiles::Remove(pUdevNetRules)) qDebug() << "NETWORK: unable to remove" << pUdevNetRules;
    if (!FpFiles::Remove(pMacvlanMacFile)) {
        std::printf(NETWORK_ERROR "Unable to remove %s\n", pMacvlanMacFile);
        bFailed = true;
    }
    // After a failure no signal is sent, and m_Settings stays zeroed from SetNetworkInfo.
    if (bFailed) return true;
    std::memcpy(m_Settings.IpAddress, Settings.IpAddress, 16);
    std::memcpy(m_Settings.Netmask, Settings.Netmask, 16);
    std::memcpy(m_Settings.Gateway, Settings.Gateway, 16);
    // The DNS server is not checked: 15 characters of it at most.
    std::memcpy(m_Settings.Dns, Settings.Dns, 15);
    m_Settings.Dns[15] = '\0';
    m_Settings.IsDhcp = false;
    qDebug() << "NETWORK: static address" << m_Settings.IpAddress << "netmask" << m_Settings.Netmask
             << "gateway" << m_Settings.Gateway;
    // Receivers get a pointer to the member, which the next accepted SetNetworkInfo clears, so
    // they have to copy what they want to keep.
    emit sigNewIpSet(&m_Settings);
    return false;
}

void cNetworkManageIp::EndWait() {
    m_pCheckTimer->stop();
    m_WaitCount = 0;
}

// Runs on each timer tick of a DHCP apply. Without a valid address it returns and waits for the
// next tick; otherwise, or when the wait is used up, it fills m_Settings, stops the timer and
// emits the signal.
void cNetworkManageIp::sltCheckIp() {
    std::string AddrOut;
    Run({"ip", "addr", "show", "mac0"}, true, &AddrOut);
    QString Address = QString::fromStdString(FpNetText::InetAddress(AddrOut));
    if (!Address.isEmpty()) std::printf("%s\n", AddrOut.c_str());

    // These defaults are reported when the wait runs out or when the tool output gives no usable
    // mask or gateway.
    QString Netmask = QStringLiteral("255.255.255.0");
    QString Gateway = QStringLiteral("0.0.0.0");
    if (!FpIp::IsValidAddress(Address)) {
        // Counting from 0, ten ticks without an address raise the count to 10; the eleventh gives
        // up and reports 0.0.0.0.
        if (m_WaitCount <= 9) {
            ++m_WaitCount;
            return;
        }
        Address = QStringLiteral("0.0.0.0");
    } else {
        qDebug() << "DHCP Parsed Addr: " << Address;
        std::string IfOut;
        Run({"ifconfig", "mac0"}, true, &IfOut);
        std::string Broadcast, Mask;
        // The result can be ignored: without a mask line both strings stay empty and fail the
        // checks below, so the defaults hold.
        FpNetText::IfconfigBroadcastAndMask(IfOut, &Broadcast, &Mask);
        QString GuessedGateway = QString::fromStdString(FpNetText::GatewayFromBroadcast(Broadcast));
        qDebug() << "DHCP GW from system_info: " << GuessedGateway;
        qDebug() << "DHCP mask from system_info: " << Mask.c_str();
        if (FpIp::IsValidNetmask(Mask.c_str())) Netmask = QString::fromStdString(Mask);
        if (FpIp::IsValidAddress(GuessedGateway)) {
            Gateway = GuessedGateway;
            QByteArray Gw = Gateway.toLatin1();
            // The route through the former gateway is removed first, and the new gateway is
            // remembered even if the add below fails.
            if (std::strncmp(Gw.constData(), m_CurrentGateway, 16) != 0) {
                Run({"route", "del", "-net", "0.0.0.0", "gw", m_CurrentGateway}, true);
                std::snprintf(m_CurrentGateway, sizeof(m_CurrentGateway), "%s", Gw.constData());
                std::printf("New current gateway %s\n", m_CurrentGateway);
            }
            Run({"route", "add", "default", "gw", Gw.constData(), "mac0"}, false);
        } else {
            std::printf(NETWORK_ERROR "No gateway found for mac0.\n");
        }
    }
    // Stops the timer before the signal goes out. A receiver that applies new DHCP settings at
    // once restarts the timer, and a later stop would end that new wait.
    EndWait();
    std::memset(&m_Settings, 0, sizeof(m_Settings));
    FpIp::CopyField(m_Settings.IpAddress, Address);
    FpIp::CopyField(m_Settings.Netmask, Netmask);
    FpIp::CopyField(m_Settings.Gateway, Gateway);
    // No DNS server is read from the lease; the gateway is reported in its place.
    FpIp::CopyField(m_Settings.Dns, Gateway);
    m_Settings.IsDhcp = true;
    emit sigNewIpSet(&m_Settings);
}
