// The address manager: the main board's address, and applying the management
// settings through recorded commands on the simulated board.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "FpFiles.h"
#include "FpTestBench.h"
#include "NetworkManageIp.h"
#include "Sim/SimBoard.h"

namespace {

std::string Captured() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

IpSet_st Static(const char* pAddress, const char* pMask, const char* pGateway, const char* pDns = "8.8.8.8") {
    IpSet_st Set;
    std::memset(&Set, 0, sizeof(Set));
    std::snprintf(Set.IpAddress, 16, "%s", pAddress);
    std::snprintf(Set.Netmask, 16, "%s", pMask);
    std::snprintf(Set.Gateway, 16, "%s", pGateway);
    std::snprintf(Set.Dns, 16, "%s", pDns);
    Set.IsDhcp = false;
    return Set;
}

IpSet_st Dhcp() {
    IpSet_st Set;
    std::memset(&Set, 0, sizeof(Set));
    Set.IsDhcp = true;
    return Set;
}

// A private file-system root, a board with a chosen eth0, and the commands
// answered by a script.
class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        FpTest::UseBuild(eFpBuildMenu);
        ASSERT_TRUE(Root.isValid());
        FpFiles::SetRootForTests(Root.path());
        for (const char* pDir :
             {"/root/qor_sysapp", "/root/qor_mb_qtmenu", "/boot", "/etc/dhcp", "/etc/udev/rules.d"})
            QDir().mkpath(Root.path() + pDir);
        cNetworkManageIp::SetInterfaceQueryForTests([this](const QString& Name, bool bMac) {
            if (Name != "eth0") return QString();
            return bMac ? Eth0Mac : Eth0Address;
        });
        Sim::Shell::ClearRecorded();
        Sim::Shell::SetResponder([this](const std::string& Command) {
            auto It = Answers.find(Command);
            return It != Answers.end() ? It->second : Sim::Shell::Result{};
        });
        QObject::connect(&Manager, &cNetworkManageIp::sigNewIpSet,
                         [this](IpSet_st* p) { Reports.push_back(*p); });
    }
    void TearDown() override {
        Sim::Shell::SetResponder(nullptr);
        cNetworkManageIp::SetInterfaceQueryForTests(nullptr);
        FpFiles::SetRootForTests(QString());
    }
    void WriteFile(const char* pPath, const QByteArray& Bytes) {
        QFile File(Root.path() + pPath);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Bytes);
    }
    QByteArray ReadFile(const char* pPath) {
        QFile File(Root.path() + pPath);
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
    }
    std::vector<std::string> Commands() {
        std::vector<std::string> List = Sim::Shell::Recorded();
        Sim::Shell::ClearRecorded();
        return List;
    }

    QTemporaryDir Root;
    QString Eth0Address = "169.254.44.1";
    QString Eth0Mac = "00:50:C2:12:34:56";
    std::map<std::string, Sim::Shell::Result> Answers;
    std::vector<IpSet_st> Reports;
    cNetworkManageIp Manager;
};

TEST_F(NetworkTest, MainBoardAddressFromTheAddressFiles) {
    struct Case {
        const char* pOwn;
        const char* pFile;  // written with pContent; null: none
        const char* pContent;
        const char* pExpected;
    } Cases[] = {
        {"169.254.44.1", "/root/qor_mb_qtmenu/mb_ipaddress", "169.254.10.20\n", "169.254.10.20"},
        {"169.254.44.1", "/root/qor_mb_qtmenu/mb_ipaddress", "169.254.10.20", "169.254.10.20"},
        {"169.254.44.1", "/root/qor_mb_qtmenu/mb_ipaddress", "10.1.2.3\n", "169.254.44.72"},
        {"169.254.44.1", "/root/qor_mb_qtmenu/mb_ipaddress", "169.254.1", "169.254.44.72"},
        {"169.254.44.1", "/root/qor_mb_qtmenu/mb_ipaddress", "", "169.254.44.72"},
        {"169.254.44.1", nullptr, nullptr, "169.254.44.72"},
        // The main board does not read the meter boards' file.
        {"169.254.44.1", "/boot/mb_ipaddress", "169.254.10.20\n", "169.254.44.72"},
        {"", "/root/qor_mb_qtmenu/mb_ipaddress", "169.254.9.9\n", "169.254.9.9"},
        {"169.254.2.3", "/boot/mb_ipaddress", "169.254.7.8\n", "169.254.7.8"},
        {"169.254.2.4", "/boot/mb_ipaddress", "169.254.7.8\n\n", "169.254.7.8"},
        {"169.254.2.3", "/root/qor_mb_qtmenu/mb_ipaddress", "169.254.7.8\n", "169.254.44.72"},
        // A meter board takes a text that begins with "169.254." as it stands.
        {"169.254.2.3", "/boot/mb_ipaddress", "169.254.1", "169.254.1"},
        {"169.254.2.4", "/boot/mb_ipaddress", "169.254.7.8 extra\n", "169.254.7.8 extra"},
        {"169.254.2.3", "/boot/mb_ipaddress", "10.1.2.3\n", "169.254.44.72"},
        {"169.254.2.3", nullptr, nullptr, "169.254.44.72"},
    };
    for (const Case& C : Cases) {
        QFile::remove(Root.path() + "/root/qor_mb_qtmenu/mb_ipaddress");
        QFile::remove(Root.path() + "/boot/mb_ipaddress");
        if (C.pFile != nullptr) WriteFile(C.pFile, C.pContent);
        Eth0Address = C.pOwn;
        EXPECT_EQ(Manager.GetBoardIP().toStdString(), C.pExpected)
            << "own " << C.pOwn << " file " << (C.pFile ? C.pFile : "-") << " content "
            << (C.pContent ? C.pContent : "-");
    }
}

TEST_F(NetworkTest, HugeAddressFileIsReadOnlyInPart) {
    WriteFile("/root/qor_mb_qtmenu/mb_ipaddress", "169.254.3.3" + QByteArray(1 << 20, '\n'));
    EXPECT_EQ(Manager.GetBoardIP(), "169.254.3.3");
    WriteFile("/root/qor_mb_qtmenu/mb_ipaddress", "169.254.3.3" + QByteArray(1 << 20, '7'));
    EXPECT_EQ(Manager.GetBoardIP(), "169.254.44.72");
}

TEST_F(NetworkTest, StaticApplyRunsTheCommandsAndReports) {
    WriteFile("/root/qor_sysapp/macvlan_macaddress", QByteArray("02:11:22:33:44:55", 18));
    WriteFile("/etc/udev/rules.d/70-persistent-net.rules", "x");
    EXPECT_FALSE(Manager.SetNetworkInfo(Static("10.0.0.5", "255.255.255.0", "10.0.0.1")));
    std::vector<std::string> Expected = {
        "dhclient -r mac0",
        "ip link delete dev mac0",
        "ifconfig eth0:0 10.0.0.5 netmask 255.255.255.0",
        "route add default gw 10.0.0.1",
        "route del -net 0.0.0.0 gw 192.168.1.1",
    };
    EXPECT_EQ(Commands(), Expected);
    EXPECT_EQ(ReadFile("/root/qor_sysapp/static_dhcp"), "dhcp:N");
    EXPECT_EQ(ReadFile("/root/qor_sysapp/macvlan_macaddress"), "<missing>");
    EXPECT_EQ(ReadFile("/etc/udev/rules.d/70-persistent-net.rules"), "<missing>");
    EXPECT_EQ(Manager.CurrentGateway(), "10.0.0.1");
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_STREQ(Reports[0].IpAddress, "10.0.0.5");
    EXPECT_STREQ(Reports[0].Netmask, "255.255.255.0");
    EXPECT_STREQ(Reports[0].Gateway, "10.0.0.1");
    EXPECT_STREQ(Reports[0].Dns, "8.8.8.8");
    EXPECT_FALSE(Reports[0].IsDhcp);
}

TEST_F(NetworkTest, SettingsAreAppliedOnlyWhenTheyChanged) {
    EXPECT_FALSE(Manager.SetNetworkInfo(Static("10.0.0.5", "255.255.255.0", "10.0.0.1")));
    Commands();
    EXPECT_FALSE(Manager.SetNetworkInfo(Static("10.0.0.5", "255.255.255.0", "10.0.0.1")));
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Reports.size(), 1u);
    // A new address with the same gateway: no route is deleted.
    EXPECT_FALSE(Manager.SetNetworkInfo(Static("10.0.0.6", "255.255.255.0", "10.0.0.1")));
    std::vector<std::string> Expected = {"dhclient -r mac0", "ip link delete dev mac0",
                                         "ifconfig eth0:0 10.0.0.6 netmask 255.255.255.0",
                                         "route add default gw 10.0.0.1"};
    EXPECT_EQ(Commands(), Expected);
    EXPECT_EQ(Reports.size(), 2u);
}

TEST_F(NetworkTest, MalformedSettingsRunNothing) {
    IpSet_st Unterminated = Static("10.0.0.5", "255.255.255.0", "10.0.0.1");
    std::memset(Unterminated.IpAddress, '1', 16);
    struct Case {
        IpSet_st Set;
        const char* pWhy;
    } Cases[] = {
        {Static("10.0.0.5;reboot", "255.255.255.0", "10.0.0.1"), "command in address"},
        {Static("10.0.0.5", "255.255.255.0", "$(reboot)"), "command in gateway"},
        {Static("1.2.3", "255.255.255.0", "10.0.0.1"), "three parts"},
        {Static("256.1.1.1", "255.255.255.0", "10.0.0.1"), "part over 255"},
        {Static("10.0.0.5", "255.0.255.0", "10.0.0.1"), "holes in mask"},
        {Static("10.0.0.5", "255.255.255.0", ""), "no gateway"},
        {Static("10.0.0.5", "255.255.255.0", "10.0.0.1", "dns.example"), "DNS not an address"},
        {Static("010.0.0.5", "255.255.255.0", "10.0.0.1"), "leading zero"},
        {Unterminated, "no terminator"},
    };
    for (const Case& C : Cases) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(Manager.SetNetworkInfo(C.Set)) << C.pWhy;
        EXPECT_NE(Captured().find("NETWORK_ERROR : "), std::string::npos) << C.pWhy;
        EXPECT_TRUE(Commands().empty()) << C.pWhy;
        EXPECT_EQ(ReadFile("/root/qor_sysapp/static_dhcp"), "<missing>") << C.pWhy;
    }
    EXPECT_TRUE(Reports.empty());
}

TEST_F(NetworkTest, FailedCommandIsReportedNotTakenForSuccess) {
    Sim::Shell::Result Failed;
    Failed.ExitStatus = 1;
    Answers["ifconfig eth0:0 10.0.0.5 netmask 255.255.255.0"] = Failed;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Manager.SetNetworkInfo(Static("10.0.0.5", "255.255.255.0", "10.0.0.1")));
    EXPECT_NE(
        Captured().find("NETWORK_ERROR : Command failed with status 1: ifconfig eth0:0 10.0.0.5 netmask"),
        std::string::npos);
    EXPECT_TRUE(Reports.empty());
    // The same settings are tried again once the command works.
    Answers.clear();
    Commands();
    EXPECT_FALSE(Manager.SetNetworkInfo(Static("10.0.0.5", "255.255.255.0", "10.0.0.1")));
    EXPECT_FALSE(Commands().empty());
    EXPECT_EQ(Reports.size(), 1u);
}

// The address tool sets the default route at boot; route then refuses the
// same route again. Only the route asked for, already in place, is success.
TEST_F(NetworkTest, DefaultRouteAlreadyInPlaceIsNoFailure) {
    struct Case {
        const char* pRoutes;  // what "ip route show default" prints
        int RoutesExit;
        bool bApplied;
    } Cases[] = {
        {"default via 10.0.0.1 dev eth0 \n", 0, true},
        {"default via 10.0.0.1 dev eth0 onlink\ndefault via 10.0.0.254 dev eth0 metric 5\n", 0, true},
        {"default via 10.0.0.254 dev eth0 \n", 0, false},
        {"default via 10.0.0.10 dev eth0 \n", 0, false},
        {"10.0.0.0/24 dev eth0 proto kernel scope link src 10.0.0.5\n", 0, false},
        {"", 0, false},
        {"default via 10.0.0.1 dev eth0 \n", 1, false},
    };
    for (const Case& C : Cases) {
        cNetworkManageIp Fresh;
        std::vector<IpSet_st> Got;
        QObject::connect(&Fresh, &cNetworkManageIp::sigNewIpSet, [&](IpSet_st* p) { Got.push_back(*p); });
        Sim::Shell::Result Exists, Routes;
        Exists.ExitStatus = 7;
        Exists.Output = "SIOCADDRT: File exists\n";
        Routes.ExitStatus = C.RoutesExit;
        Routes.Output = C.pRoutes;
        Answers["route add default gw 10.0.0.1"] = Exists;
        Answers["ip route show default"] = Routes;
        Commands();
        testing::internal::CaptureStdout();
        EXPECT_EQ(Fresh.SetNetworkInfo(Static("10.0.0.5", "255.255.255.0", "10.0.0.1")), !C.bApplied)
            << C.pRoutes;
        const bool bReported =
            Captured().find("NETWORK_ERROR : Command failed with status 7: route add default gw 10.0.0.1") !=
            std::string::npos;
        EXPECT_EQ(bReported, !C.bApplied) << C.pRoutes;
        const std::vector<std::string> List = Commands();
        EXPECT_NE(std::find(List.begin(), List.end(), "ip route show default"), List.end());
        // The old route goes only once the new one is in place.
        EXPECT_EQ(std::find(List.begin(), List.end(), "route del -net 0.0.0.0 gw 192.168.1.1") != List.end(),
                  C.bApplied)
            << C.pRoutes;
        EXPECT_EQ(Fresh.CurrentGateway(), C.bApplied ? "10.0.0.1" : "192.168.1.1") << C.pRoutes;
        ASSERT_EQ(Got.size(), C.bApplied ? 1u : 0u) << C.pRoutes;
        if (C.bApplied) {
            EXPECT_STREQ(Got[0].IpAddress, "10.0.0.5");
            EXPECT_STREQ(Got[0].Gateway, "10.0.0.1");
            EXPECT_FALSE(Got[0].IsDhcp);
        }
    }
}

TEST_F(NetworkTest, DhcpApplyReusesTheKeptMac) {
    WriteFile("/root/qor_sysapp/macvlan_macaddress", QByteArray("02:11:22:33:44:55", 18));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    EXPECT_NE(Captured().find("Verify vlan mac 02:11:22:33:44:55\n"), std::string::npos);
    std::vector<std::string> Expected = {
        "dhclient -r mac0",        "ifconfig eth0:0 down",
        "ip link delete dev mac0", "ip link add link eth0 mac0 address 02:11:22:33:44:55 type macvlan",
        "dhclient -4 -nw mac0",
    };
    EXPECT_EQ(Commands(), Expected);
    EXPECT_EQ(ReadFile("/root/qor_sysapp/static_dhcp"), "dhcp:Y");
    EXPECT_TRUE(Manager.IsWaitingForLease());
    EXPECT_TRUE(Reports.empty());
}

TEST_F(NetworkTest, SelfMadeMacIsLocallyAdministeredAndStable) {
    QByteArray First, Second;
    for (QByteArray* pMac : {&First, &Second}) {
        QFile::remove(Root.path() + "/root/qor_sysapp/macvlan_macaddress");
        cNetworkManageIp Fresh;
        EXPECT_FALSE(Fresh.SetNetworkInfo(Dhcp()));
        *pMac = ReadFile("/root/qor_sysapp/macvlan_macaddress");
    }
    ASSERT_EQ(First.size(), 18);
    EXPECT_EQ(First.at(17), '\0');
    EXPECT_EQ(First, Second);
    bool bOk = false;
    unsigned FirstByte = First.left(2).toUInt(&bOk, 16);
    ASSERT_TRUE(bOk);
    EXPECT_EQ(FirstByte & 0x03u, 0x02u) << First.constData();
    std::vector<std::string> List = Commands();
    EXPECT_NE(
        std::find(List.begin(), List.end(),
                  "ip link add link eth0 mac0 address " + std::string(First.constData()) + " type macvlan"),
        List.end());
    // Another board draws another address.
    Eth0Mac = "00:50:C2:AB:CD:EF";
    QFile::remove(Root.path() + "/root/qor_sysapp/macvlan_macaddress");
    cNetworkManageIp Other;
    Other.SetNetworkInfo(Dhcp());
    EXPECT_NE(ReadFile("/root/qor_sysapp/macvlan_macaddress"), First);
}

TEST_F(NetworkTest, BrokenKeptMacIsReplaced) {
    WriteFile("/root/qor_sysapp/macvlan_macaddress", "02:11:22:33:44:5G;x");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    EXPECT_NE(Captured().find("NETWORK_ERROR : "), std::string::npos);
    QByteArray Mac = ReadFile("/root/qor_sysapp/macvlan_macaddress");
    ASSERT_EQ(Mac.size(), 18);
    EXPECT_NE(Mac.left(17), QByteArray("02:11:22:33:44:5G"));
}

TEST_F(NetworkTest, DhclientTimeoutIsWrittenOnce) {
    WriteFile("/etc/dhcp/dhclient.conf",
              "option rfc3442-classless-static-routes code 121 = array of unsigned integer 8;");
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    EXPECT_FALSE(Manager.SetNetworkInfo(Static("10.0.0.5", "255.255.255.0", "10.0.0.1")));
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    EXPECT_EQ(ReadFile("/etc/dhcp/dhclient.conf"),
              "option rfc3442-classless-static-routes code 121 = array of unsigned integer 8;\ntimeout 10\n");
}

TEST_F(NetworkTest, StaticApplyEndsADhcpWait) {
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    ASSERT_TRUE(Manager.IsWaitingForLease());
    EXPECT_FALSE(Manager.SetNetworkInfo(Static("10.0.0.5", "255.255.255.0", "10.0.0.1")));
    EXPECT_FALSE(Manager.IsWaitingForLease());
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_FALSE(Reports[0].IsDhcp);
}

TEST_F(NetworkTest, LeaseFoundGivesAddressMaskAndGateway) {
    struct Case {
        const char* pIfconfig;
        const char* pGateway;
        const char* pMask;
    } Cases[] = {
        {"mac0      Link encap:Ethernet  HWaddr 02:11:22:33:44:55\n"
         "          inet addr:192.168.7.23  Bcast:192.168.7.255  Mask:255.255.255.0\n",
         "192.168.7.1", "255.255.255.0"},
        {"mac0      Link encap:Ethernet  HWaddr 02:11:22:33:44:55\n"
         "          inet addr:192.168.7.23  Bcast:192.168.255.255  Mask:255.255.0.0\n",
         "192.168.1.1", "255.255.0.0"},
        {"mac0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
         "        inet 192.168.7.23  netmask 255.255.255.0  broadcast 192.168.7.255\n",
         "192.168.7.1", "255.255.255.0"},
    };
    for (const Case& C : Cases) {
        cNetworkManageIp Fresh;
        std::vector<IpSet_st> Got;
        QObject::connect(&Fresh, &cNetworkManageIp::sigNewIpSet, [&](IpSet_st* p) { Got.push_back(*p); });
        EXPECT_FALSE(Fresh.SetNetworkInfo(Dhcp()));
        Commands();
        Sim::Shell::Result Addr, Ifconfig;
        Addr.Output =
            "3: mac0@eth0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500\n"
            "    inet 192.168.7.23/24 brd 192.168.7.255 scope global mac0\n";
        Ifconfig.Output = C.pIfconfig;
        Answers["ip addr show mac0"] = Addr;
        Answers["ifconfig mac0"] = Ifconfig;
        Fresh.sltCheckIp();
        ASSERT_EQ(Got.size(), 1u);
        EXPECT_STREQ(Got[0].IpAddress, "192.168.7.23");
        EXPECT_STREQ(Got[0].Netmask, C.pMask);
        EXPECT_STREQ(Got[0].Gateway, C.pGateway);
        EXPECT_STREQ(Got[0].Dns, C.pGateway);
        EXPECT_TRUE(Got[0].IsDhcp);
        EXPECT_FALSE(Fresh.IsWaitingForLease());
        std::vector<std::string> List = Commands();
        std::string RouteAdd = std::string("route add default gw ") + C.pGateway + " mac0";
        EXPECT_NE(std::find(List.begin(), List.end(), RouteAdd), List.end());
        bool bGatewayChanged = std::string(C.pGateway) != "192.168.1.1";
        EXPECT_EQ(std::find(List.begin(), List.end(), "route del -net 0.0.0.0 gw 192.168.1.1") != List.end(),
                  bGatewayChanged);
        Answers.clear();
    }
}

TEST_F(NetworkTest, EleventhEmptyCheckEndsTheWaitWithFallbackValues) {
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    for (int i = 0; i < 10; ++i) {
        Manager.sltCheckIp();
        ASSERT_TRUE(Reports.empty()) << "check " << i + 1;
        ASSERT_TRUE(Manager.IsWaitingForLease());
    }
    Manager.sltCheckIp();
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_STREQ(Reports[0].IpAddress, "0.0.0.0");
    EXPECT_STREQ(Reports[0].Netmask, "255.255.255.0");
    EXPECT_STREQ(Reports[0].Gateway, "0.0.0.0");
    EXPECT_TRUE(Reports[0].IsDhcp);
    EXPECT_FALSE(Manager.IsWaitingForLease());
}

TEST_F(NetworkTest, DhcpWithoutALeaseIsTriedAgainWhenSentAgain) {
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    // While the lease is awaited the same settings change nothing.
    Commands();
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    EXPECT_TRUE(Commands().empty());
    for (int i = 0; i < 11; ++i) Manager.sltCheckIp();
    ASSERT_EQ(Reports.size(), 1u);
    ASSERT_STREQ(Reports[0].IpAddress, "0.0.0.0");
    Commands();
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    std::vector<std::string> List = Commands();
    EXPECT_NE(std::find(List.begin(), List.end(), "dhclient -4 -nw mac0"), List.end());
    EXPECT_TRUE(Manager.IsWaitingForLease());
}

TEST_F(NetworkTest, NullSettingsAreIgnored) {
    Manager.sltSetNetworkInfo(nullptr);
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(Reports.empty());
}

}  // namespace
