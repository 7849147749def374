// The address manager: the main board's address, and applying the management
// settings through recorded commands on the simulated board.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FpFiles.h"
#include "FpTestBench.h"
#include "NetworkManageIp.h"
#include "Sim/SimBoard.h"

namespace {

// Flushes before ending the capture, so that buffered text is part of the result. Needs a
// CaptureStdout before it.
std::string Captured() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Builds static settings. Each text is cut to 15 characters plus the terminator, so a test that
// needs a field without a terminator has to overwrite it afterwards. The memset gives the unused
// bytes a known value.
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

// DHCP settings with all address fields empty; a DHCP apply is expected to work without them.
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
    // Manager is a member and so already exists when this runs: the root, the interface query and
    // the responder affect only what it looks up afterwards.
    void SetUp() override {
        FpTest::UseBuild(eFpBuildMenu);
        ASSERT_TRUE(Root.isValid());
        FpFiles::SetRootForTests(Root.path());
        // WriteFile does not create directories, so those the tests and the manager write into
        // must exist first.
        for (const char* pDir :
             {"/root/qor_sysapp", "/root/qor_mb_qtmenu", "/boot", "/etc/dhcp", "/etc/udev/rules.d"})
            QDir().mkpath(Root.path() + pDir);
        // Reads the two members at the time of the call, so a test can change eth0 between
        // applies. Any other interface name gets an empty answer.
        cNetworkManageIp::SetInterfaceQueryForTests([this](const QString& Name, bool bMac) {
            if (Name != "eth0") return QString();
            return bMac ? Eth0Mac : Eth0Address;
        });
        // The record belongs to the simulated shell, not to the fixture, and could still hold the
        // commands of an earlier test.
        Sim::Shell::ClearRecorded();
        // A command is looked up by its exact text. One without an answer gets a default Result,
        // which the manager takes as success with no output.
        Sim::Shell::SetResponder([this](const std::string& Command) {
            auto It = Answers.find(Command);
            return It != Answers.end() ? It->second : Sim::Shell::Result{};
        });
        // Keeps a copy of each report, so a later one can't alter those already checked.
        QObject::connect(&Manager, &cNetworkManageIp::sigNewIpSet,
                         [this](IpSet_st* p) { Reports.push_back(*p); });
    }
    // The responder and the interface query are static hooks that capture this fixture, so they
    // must be gone before it is destroyed.
    void TearDown() override {
        Sim::Shell::SetResponder(nullptr);
        cNetworkManageIp::SetInterfaceQueryForTests(nullptr);
        FpFiles::SetRootForTests(QString());
    }
    // Replaces any earlier content. The file closes on return, so the manager reads complete
    // bytes. A failed ASSERT leaves only this helper, not the test that called it.
    void WriteFile(const char* pPath, const QByteArray& Bytes) {
        QFile File(Root.path() + pPath);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Bytes);
    }
    // The marker for a file that can't be opened keeps an absent file apart from an empty one.
    QByteArray ReadFile(const char* pPath) {
        QFile File(Root.path() + pPath);
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
    }
    // Returns the recorded commands and clears the record, so each list covers only what ran since
    // the last call. Tests call it as a bare statement to discard commands, and must keep the list
    // if they need it twice.
    std::vector<std::string> Commands() {
        std::vector<std::string> List = Sim::Shell::Recorded();
        Sim::Shell::ClearRecorded();
        return List;
    }

    QTemporaryDir Root;
    QString Eth0Address = "169.254.44.1";
    // Its last four bytes seed the generator for a self-made MAC.
    QString Eth0Mac = "00:50:C2:12:34:56";
    std::map<std::string, Sim::Shell::Result> Answers;
    std::vector<IpSet_st> Reports;
    // Declared last and so destroyed first, while the list its signal writes to still exists.
    cNetworkManageIp Manager;
};

// A file that is absent, empty, refused or meant for the other kind of board ends in the fixed
// address 169.254.44.72. The text "169.254.1" shows the two rules side by side: the main board
// falls back, a meter board returns it as it is.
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
        // Both files go before each row, so one left by the row before can't supply the address.
        QFile::remove(Root.path() + "/root/qor_mb_qtmenu/mb_ipaddress");
        QFile::remove(Root.path() + "/boot/mb_ipaddress");
        if (C.pFile != nullptr) WriteFile(C.pFile, C.pContent);
        Eth0Address = C.pOwn;
        EXPECT_EQ(Manager.GetBoardIP().toStdString(), C.pExpected)
            << "own " << C.pOwn << " file " << (C.pFile ? C.pFile : "-") << " content "
            << (C.pContent ? C.pContent : "-");
    }
}

// The file is the address followed by 2^20 line feeds, which are dropped, so the address still
// comes out whole.
TEST_F(NetworkTest, HugeAddressFileIsReadOnlyInPart) {
    WriteFile("/root/qor_mb_qtmenu/mb_ipaddress", "169.254.3.3" + QByteArray(1 << 20, '\n'));
    EXPECT_EQ(Manager.GetBoardIP(), "169.254.3.3");
    WriteFile("/root/qor_mb_qtmenu/mb_ipaddress", "169.254.3.3" + QByteArray(1 << 20, '7'));
    EXPECT_EQ(Manager.GetBoardIP(), "169.254.44.72");
}

// The order matters: the DHCP client lets go of mac0 before the interface is deleted, and the old
// default route is removed only after the new one has been added. The lists are compared whole, so
// an extra command fails as well.
TEST_F(NetworkTest, StaticApplyRunsTheCommandsAndReports) {
    // Length 18 takes in the terminating zero after the 17 characters, the form in which the
    // manager keeps this file.
    WriteFile("/root/qor_sysapp/macvlan_macaddress", QByteArray("02:11:22:33:44:55", 18));
    WriteFile("/etc/udev/rules.d/70-persistent-net.rules", "x");
    // SetNetworkInfo returns false when the settings were applied and true when they failed.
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
    // A static apply also discards the kept MAC, so a later DHCP apply has to make a new one, and
    // it removes the udev rules file.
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

// Every message is applied: the same settings again run the commands again
// and are reported again, without a route del as the gateway stays.
TEST_F(NetworkTest, SameStaticSettingsAreAppliedAgain) {
    EXPECT_FALSE(Manager.SetNetworkInfo(Static("10.0.0.5", "255.255.255.0", "10.0.0.1")));
    // Discards the commands of the first apply, the only one here that deletes the starting route.
    Commands();
    const std::vector<std::string> Again = {"dhclient -r mac0", "ip link delete dev mac0",
                                            "ifconfig eth0:0 10.0.0.5 netmask 255.255.255.0",
                                            "route add default gw 10.0.0.1"};
    EXPECT_FALSE(Manager.SetNetworkInfo(Static("10.0.0.5", "255.255.255.0", "10.0.0.1")));
    EXPECT_EQ(Commands(), Again);
    EXPECT_EQ(Reports.size(), 2u);
    EXPECT_EQ(ReadFile("/root/qor_sysapp/static_dhcp"), "dhcp:N");
    // A new address with the same gateway: no route is deleted either.
    EXPECT_FALSE(Manager.SetNetworkInfo(Static("10.0.0.6", "255.255.255.0", "10.0.0.1")));
    std::vector<std::string> Expected = {"dhclient -r mac0", "ip link delete dev mac0",
                                         "ifconfig eth0:0 10.0.0.6 netmask 255.255.255.0",
                                         "route add default gw 10.0.0.1"};
    EXPECT_EQ(Commands(), Expected);
    ASSERT_EQ(Reports.size(), 3u);
    EXPECT_STREQ(Reports[2].IpAddress, "10.0.0.6");
}

// Address, netmask and gateway reach the commands: anything but digits and
// dots, or more than 15 characters, and nothing is written, run or reported.
TEST_F(NetworkTest, MalformedSettingsRunNothing) {
    IpSet_st Unterminated = Static("10.0.0.5", "255.255.255.0", "10.0.0.1");
    // Fills all 16 bytes, leaving no terminator within the field. The characters themselves are
    // allowed, so it is the length that must fail; the mask full of dots below works in the same
    // way.
    std::memset(Unterminated.IpAddress, '1', 16);
    IpSet_st LongMask = Static("10.0.0.5", "255.255.255.0", "10.0.0.1");
    std::memset(LongMask.Netmask, '.', 16);
    struct Case {
        IpSet_st Set;
        const char* pWhy;
    } Cases[] = {
        {Static("10.0.0.5;reboot", "255.255.255.0", "10.0.0.1"), "command in address"},
        {Static("10.0.0.5", "255.255.255.0 up", "10.0.0.1"), "blank in netmask"},
        {Static("10.0.0.5", "255.255.255.0", "$(reboot)"), "command in gateway"},
        {Static("10.0.0.5", "255.255.255.0", "-1.0.0.1"), "sign in gateway"},
        {Unterminated, "address without terminator"},
        {LongMask, "netmask without terminator"},
    };
    for (const Case& C : Cases) {
        testing::internal::CaptureStdout();
        // True means refused.
        EXPECT_TRUE(Manager.SetNetworkInfo(C.Set)) << C.pWhy;
        EXPECT_NE(Captured().find("NETWORK_ERROR : "), std::string::npos) << C.pWhy;
        EXPECT_TRUE(Commands().empty()) << C.pWhy;
        // The mode file is still absent, so the check comes before the first write and not only
        // before the commands.
        EXPECT_EQ(ReadFile("/root/qor_sysapp/static_dhcp"), "<missing>") << C.pWhy;
    }
    EXPECT_TRUE(Reports.empty());
}

// Digits and dots are all that is asked; the DNS server is only recorded,
// cut to 15 characters.
TEST_F(NetworkTest, DigitsAndDotsAreApplied) {
    IpSet_st LongDns = Static("10.0.0.5", "255.255.255.0", "10.0.0.1");
    // Sixteen characters without a terminator, which must come back as fifteen and a terminator.
    std::memset(LongDns.Dns, 'x', 16);
    struct Case {
        IpSet_st Set;
        const char* pAddress;
        const char* pMask;
        const char* pDns;
    } Cases[] = {
        {Static("1.2.3", "255.255.255.0", "10.0.0.1"), "1.2.3", "255.255.255.0", "8.8.8.8"},
        {Static("010.0.0.5", "255.0.255.0", "10.0.0.1"), "010.0.0.5", "255.0.255.0", "8.8.8.8"},
        {Static("10.0.0.5", "255.255.255.0", "10.0.0.1", "dns.example"), "10.0.0.5", "255.255.255.0",
         "dns.example"},
        {LongDns, "10.0.0.5", "255.255.255.0", "xxxxxxxxxxxxxxx"},
    };
    for (const Case& C : Cases) {
        // All rows share one manager, so reports and commands of the row before are dropped first.
        Reports.clear();
        Commands();
        EXPECT_FALSE(Manager.SetNetworkInfo(C.Set)) << C.pAddress;
        const std::vector<std::string> List = Commands();
        EXPECT_NE(std::find(List.begin(), List.end(),
                            std::string("ifconfig eth0:0 ") + C.pAddress + " netmask " + C.pMask),
                  List.end())
            << C.pAddress;
        ASSERT_EQ(Reports.size(), 1u) << C.pAddress;
        EXPECT_STREQ(Reports[0].IpAddress, C.pAddress);
        EXPECT_STREQ(Reports[0].Dns, C.pDns);
        EXPECT_EQ(ReadFile("/root/qor_sysapp/static_dhcp"), "dhcp:N");
    }
}

TEST_F(NetworkTest, FailedCommandIsReportedNotTakenForSuccess) {
    Sim::Shell::Result Failed;
    Failed.ExitStatus = 1;
    // Only this command fails; all others still get the default answer.
    Answers["ifconfig eth0:0 10.0.0.5 netmask 255.255.255.0"] = Failed;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Manager.SetNetworkInfo(Static("10.0.0.5", "255.255.255.0", "10.0.0.1")));
    EXPECT_NE(
        Captured().find("NETWORK_ERROR : Command failed with status 1: ifconfig eth0:0 10.0.0.5 netmask"),
        std::string::npos);
    // A failed step leaves the settings unreported, so listeners do not show an address that was
    // never set.
    EXPECT_TRUE(Reports.empty());
    // The same settings are tried again once the command works.
    Answers.clear();
    // Drops what the failed apply ran, so that the check below sees only commands of the second
    // attempt.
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
        // The return value is true on failure, hence the negation.
        EXPECT_EQ(Fresh.SetNetworkInfo(Static("10.0.0.5", "255.255.255.0", "10.0.0.1")), !C.bApplied)
            << C.pRoutes;
        const bool bReported =
            Captured().find("NETWORK_ERROR : Command failed with status 7: route add default gw 10.0.0.1") !=
            std::string::npos;
        EXPECT_EQ(bReported, !C.bApplied) << C.pRoutes;
        const std::vector<std::string> List = Commands();
        // The routes are looked up in every row, since it is the refused route add that leads to
        // the question.
        EXPECT_NE(std::find(List.begin(), List.end(), "ip route show default"), List.end());
        // The old route goes only once the new one is in place.
        EXPECT_EQ(std::find(List.begin(), List.end(), "route del -net 0.0.0.0 gw 192.168.1.1") != List.end(),
                  C.bApplied)
            << C.pRoutes;
        // After a failure the old gateway stays on record, in step with the route that was not
        // deleted.
        EXPECT_EQ(Fresh.CurrentGateway(), C.bApplied ? "10.0.0.1" : "192.168.1.1") << C.pRoutes;
        ASSERT_EQ(Got.size(), C.bApplied ? 1u : 0u) << C.pRoutes;
        if (C.bApplied) {
            EXPECT_STREQ(Got[0].IpAddress, "10.0.0.5");
            EXPECT_STREQ(Got[0].Gateway, "10.0.0.1");
            EXPECT_FALSE(Got[0].IsDhcp);
        }
    }
}

// The alias with the static address is taken down and the old mac0 deleted before mac0 is created
// again, this time with the kept MAC; only then is a lease requested.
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
    // The apply itself only starts the wait. The report follows from sltCheckIp once an address is
    // found or the wait ends.
    EXPECT_TRUE(Manager.IsWaitingForLease());
    EXPECT_TRUE(Reports.empty());
}

// The C library's generator seeded with eth0's last four bytes (big-endian),
// six draws modulo 256, the first with its two low bits cleared.
QByteArray MacDrawnFor(uint32_t Seed) {
    // Reseeds the generator of the whole process, so the manager must have made its own draws
    // before this is called.
    std::srand(Seed);
    unsigned Byte[6];
    // One draw for each byte, in order; drawing in another order would give another MAC from the
    // same seed.
    for (unsigned& B : Byte) B = static_cast<unsigned>(std::rand()) % 256u;
    // Bit 0 of the first byte marks a group address, which an interface can't have as its own. The
    // mask turns 0x57 into 0x54, for example.
    Byte[0] &= 0xfcu;
    char Text[18];
    std::snprintf(Text, sizeof(Text), "%02x:%02x:%02x:%02x:%02x:%02x", Byte[0], Byte[1], Byte[2], Byte[3],
                  Byte[4], Byte[5]);
    // Seventeen characters and the terminator, to match the bytes of the file.
    return QByteArray(Text, 18);
}

// The seed is read from the last four bytes: 00:50:C2:12:34:56 gives 0xC2123456, and
// 02:00:00:00:00:01 gives 1. The same eth0 therefore leads to the same MAC each time.
TEST_F(NetworkTest, SelfMadeMacIsDrawnFromEth0sMac) {
    struct Case {
        const char* pEth0Mac;
        uint32_t Seed;
    } Cases[] = {
        {"00:50:C2:12:34:56", 0xC2123456u}, {"00:50:C2:AB:CD:EF", 0xC2ABCDEFu}, {"02:00:00:00:00:01", 1u}};
    std::vector<QByteArray> Drawn;
    for (const Case& C : Cases) {
        Eth0Mac = C.pEth0Mac;
        // A MAC kept from the row before would be reused instead of a new one being drawn.
        QFile::remove(Root.path() + "/root/qor_sysapp/macvlan_macaddress");
        cNetworkManageIp Fresh;
        EXPECT_FALSE(Fresh.SetNetworkInfo(Dhcp()));
        const QByteArray Mac = ReadFile("/root/qor_sysapp/macvlan_macaddress");
        EXPECT_EQ(Mac, MacDrawnFor(C.Seed)) << C.pEth0Mac;
        ASSERT_EQ(Mac.size(), 18) << C.pEth0Mac;
        EXPECT_EQ(Mac.at(17), '\0');
        // Reads the first two hex digits as a number and checks that the two low bits are clear.
        EXPECT_EQ(Mac.left(2).toUInt(nullptr, 16) & 0x03u, 0u) << Mac.constData();
        const std::vector<std::string> List = Commands();
        // constData ends at the zero byte, so the command must carry the 17 visible characters
        // without the terminator that the file holds.
        EXPECT_NE(
            std::find(List.begin(), List.end(),
                      "ip link add link eth0 mac0 address " + std::string(Mac.constData()) + " type macvlan"),
            List.end());
        Drawn.push_back(Mac);
    }
    EXPECT_NE(Drawn[0], Drawn[1]);
}

TEST_F(NetworkTest, BrokenKeptMacIsReplaced) {
    // "G" is no hex digit and more text follows. As the MAC becomes part of an ip link command,
    // such content must not be used.
    WriteFile("/root/qor_sysapp/macvlan_macaddress", "02:11:22:33:44:5G;x");
    testing::internal::CaptureStdout();
    // A broken file is reported but does not stop the apply: a new MAC takes its place.
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    EXPECT_NE(Captured().find("NETWORK_ERROR : "), std::string::npos);
    QByteArray Mac = ReadFile("/root/qor_sysapp/macvlan_macaddress");
    ASSERT_EQ(Mac.size(), 18);
    EXPECT_NE(Mac.left(17), QByteArray("02:11:22:33:44:5G"));
}

// Every DHCP apply appends the line, each on a line of its own; a static
// apply appends nothing.
TEST_F(NetworkTest, DhclientTimeoutIsAppendedOnEveryDhcpApply) {
    // Ends without a line feed, so the manager has to add one before its own line, or the two
    // would run together.
    const QByteArray Option =
        "option rfc3442-classless-static-routes code 121 = array of unsigned integer 8;";
    WriteFile("/etc/dhcp/dhclient.conf", Option);
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    EXPECT_EQ(ReadFile("/etc/dhcp/dhclient.conf"), Option + "\ntimeout 10\n");
    EXPECT_FALSE(Manager.SetNetworkInfo(Static("10.0.0.5", "255.255.255.0", "10.0.0.1")));
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    // Three DHCP applies give three lines; the static one in between adds none.
    EXPECT_EQ(ReadFile("/etc/dhcp/dhclient.conf"), Option + "\ntimeout 10\ntimeout 10\ntimeout 10\n");
    // With the file gone it is created anew, and no empty line comes before the text.
    QFile::remove(Root.path() + "/etc/dhcp/dhclient.conf");
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    EXPECT_EQ(ReadFile("/etc/dhcp/dhclient.conf"), "timeout 10\n");
}

// The wait must stop here, or a later check could report DHCP values over the static ones. The one
// report is the static apply's.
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
        // Called directly, so the test need not wait for the timer.
        Fresh.sltCheckIp();
        ASSERT_EQ(Got.size(), 1u);
        EXPECT_STREQ(Got[0].IpAddress, "192.168.7.23");
        EXPECT_STREQ(Got[0].Netmask, C.pMask);
        EXPECT_STREQ(Got[0].Gateway, C.pGateway);
        // A lease found this way is reported with its gateway as the DNS server.
        EXPECT_STREQ(Got[0].Dns, C.pGateway);
        EXPECT_TRUE(Got[0].IsDhcp);
        EXPECT_FALSE(Fresh.IsWaitingForLease());
        std::vector<std::string> List = Commands();
        // Unlike the static apply, the route names mac0, the interface that holds the lease.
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

// DHCP sent again releases the lease and asks anew, during a wait, after a
// lease was found and after a wait that found none: how a lease is renewed.
TEST_F(NetworkTest, DhcpSentAgainAsksForALeaseAgain) {
    // Searches for the request from the release onwards, so the order counts. It uses up the
    // recorded commands, so it can be asked once for each apply.
    auto AskedAgain = [this]() {
        const std::vector<std::string> List = Commands();
        auto Release = std::find(List.begin(), List.end(), "dhclient -r mac0");
        return Release != List.end() && std::find(Release, List.end(), "dhclient -4 -nw mac0") != List.end();
    };
    Sim::Shell::Result Addr, Ifconfig;
    Addr.Output = "    inet 192.168.7.23/24 brd 192.168.7.255 scope global mac0\n";
    Ifconfig.Output = "          inet addr:192.168.7.23  Bcast:192.168.7.255  Mask:255.255.255.0\n";

    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    Commands();
    // An empty check, so that the next apply falls within a wait that is already under way.
    Manager.sltCheckIp();
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    EXPECT_TRUE(AskedAgain()) << "during the wait";
    EXPECT_TRUE(Manager.IsWaitingForLease());
    EXPECT_TRUE(Reports.empty());

    Answers["ip addr show mac0"] = Addr;
    Answers["ifconfig mac0"] = Ifconfig;
    Manager.sltCheckIp();
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_FALSE(Manager.IsWaitingForLease());
    // Drops the commands of the lease check, leaving only the next apply for AskedAgain.
    Commands();
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    EXPECT_TRUE(AskedAgain()) << "after a lease";
    ASSERT_TRUE(Manager.IsWaitingForLease());
    EXPECT_EQ(Reports.size(), 1u) << "the new lease is reported once found";
    Manager.sltCheckIp();
    ASSERT_EQ(Reports.size(), 2u);
    EXPECT_STREQ(Reports[1].IpAddress, "192.168.7.23");
    EXPECT_TRUE(Reports[1].IsDhcp);

    // Without answers the eleven checks below find no address, and the third report holds the
    // fallback values.
    Answers.clear();
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    for (int i = 0; i < 11; ++i) Manager.sltCheckIp();
    ASSERT_EQ(Reports.size(), 3u);
    ASSERT_STREQ(Reports[2].IpAddress, "0.0.0.0");
    Commands();
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    EXPECT_TRUE(AskedAgain()) << "after a wait without a lease";
    EXPECT_TRUE(Manager.IsWaitingForLease());
}

// An apply restarts the timer but not the count of empty checks: the wait
// still ends at the eleventh empty check since it began. Its end resets it.
TEST_F(NetworkTest, DhcpApplyDuringAWaitKeepsTheCount) {
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    // Five empty checks before the second apply and five after it make ten, so the next one is the
    // eleventh and must end the wait. Had the apply reset the count, six more would be needed.
    for (int i = 0; i < 5; ++i) Manager.sltCheckIp();
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    ASSERT_TRUE(Manager.IsWaitingForLease());
    for (int i = 0; i < 5; ++i) {
        Manager.sltCheckIp();
        ASSERT_TRUE(Reports.empty()) << "check " << i + 6;
    }
    Manager.sltCheckIp();
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_STREQ(Reports[0].IpAddress, "0.0.0.0");
    EXPECT_FALSE(Manager.IsWaitingForLease());

    // The count starts from zero for a new wait: ten empty checks pass again without a report, and
    // the eleventh brings the second one.
    EXPECT_FALSE(Manager.SetNetworkInfo(Dhcp()));
    for (int i = 0; i < 10; ++i) {
        Manager.sltCheckIp();
        ASSERT_EQ(Reports.size(), 1u) << "check " << i + 1 << " of the next wait";
    }
    Manager.sltCheckIp();
    EXPECT_EQ(Reports.size(), 2u);
}

// The slot takes a pointer, and null must return before any command runs or any report goes out.
TEST_F(NetworkTest, NullSettingsAreIgnored) {
    Manager.sltSetNetworkInfo(nullptr);
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(Reports.empty());
}

}  // namespace
