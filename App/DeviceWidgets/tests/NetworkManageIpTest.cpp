/*
 * Checks that the network manager issues the right shell commands, in the right order, when it
 * applies address settings. Commands go to a recorded shell whose responder answers from the
 * Outputs and Statuses maps, and tests compare the record with the expected list. The manager's
 * name server file is pointed at a temporary directory so its text can be read back. AddIp returns
 * true on failure.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "NetworkManageIp.h"

namespace {

const char kAddrShow[] =
    "2: eth0: <BROADCAST,MULTICAST,UP> mtu 1500 qdisc mq state UP group default qlen 1000\n"
    "    inet 192.168.0.9/24 brd 192.168.0.255 scope global eth0\n"
    "       valid_lft forever preferred_lft forever\n"
    "    inet 169.254.7.8/16 brd 169.254.255.255 scope link eth0:0\n"
    "    inet 10.1.2.3/8 scope global secondary eth0\n";
// The default line is deleted; the subnet route below it is not in the expected commands.
const char kRouteList[] =
    "default via 192.168.0.1 proto static\n"
    "192.168.0.0/24 proto kernel scope link src 192.168.0.9\n";

// A responder that knows a few commands; everything else exits 0 silently.
class ManageIp : public cRecordedShell {
protected:
    void SetUp() override {
        cRecordedShell::SetUp();
        Outputs["ip -4 addr show dev eth0"] = kAddrShow;
        Outputs["ip -4 route list dev eth0"] = kRouteList;
        // The lambda reads the maps through this, so a test can change an answer after SetUp and
        // the next command sees it.
        Sim::Shell::SetResponder([this](const std::string& Command) {
            Sim::Shell::Result R;
            auto Out = Outputs.find(Command);
            if (Out != Outputs.end()) R.Output = Out->second;
            auto Status = Statuses.find(Command);
            if (Status != Statuses.end()) R.ExitStatus = Status->second;
            return R;
        });
        Manager.SetResolvConfPath(ResolvConf.c_str());
    }

    // Zeroed settings leave IsDHCP false, which selects the static path; snprintf cuts an overlong
    // text and terminates it.
    static IpSet_s Static(const char* pIp, const char* pMask, const char* pGateway, const char* pDns) {
        IpSet_s Settings{};
        snprintf(Settings.IpAddress, sizeof(Settings.IpAddress), "%s", pIp);
        snprintf(Settings.Netmask, sizeof(Settings.Netmask), "%s", pMask);
        snprintf(Settings.Gateway, sizeof(Settings.Gateway), "%s", pGateway);
        snprintf(Settings.Dns, sizeof(Settings.Dns), "%s", pDns);
        return Settings;
    }

    // Commands that clear the old setup, in the order AddIp must run them before it adds anything:
    // interface lookup, addresses, default route, name server file, DHCP client.
    std::vector<std::string> Removal() const {
        return {"ip address show dev eth0",
                "ip -4 addr show dev eth0",
                "ip -4 addr del 192.168.0.9/24 dev eth0",
                "ip -4 addr del 10.1.2.3/8 dev eth0",
                "ip -4 route list dev eth0",
                "ip -4 route del default via 192.168.0.1 proto static dev eth0",
                "rm -rf " + ResolvConf,
                "killall dhclient"};
    }

    std::string FileText(const std::string& Path) {
        std::ifstream In(Path);
        std::stringstream Text;
        Text << In.rdbuf();
        return Text.str();
    }

    std::map<std::string, std::string> Outputs;
    std::map<std::string, int> Statuses;
    cTempDir Dir;
    // Members are initialised in declaration order, so Dir must stay above ResolvConf.
    std::string ResolvConf = Dir.File("resolv.conf");
    cNetworkManageIp Manager;
};

TEST_F(ManageIp, StartsOnEth0AndCutsLongInterfaceNames) {
    EXPECT_STREQ(Manager.Iface, "eth0");
    // 21 letters go in and the first 16, a to p, remain.
    Manager.SetIface("abcdefghijklmnopqrstu");
    EXPECT_STREQ(Manager.Iface, "abcdefghijklmnop");
}

TEST_F(ManageIp, DhcpRemovesUserSettingsThenStartsTheClient) {
    IpSet_s Dhcp{};
    Dhcp.IsDHCP = true;
    EXPECT_FALSE(Manager.AddIp(&Dhcp));
    std::vector<std::string> Expected = Removal();
    Expected.push_back("dhclient -4 -nw eth0");
    EXPECT_EQ(Sim::Shell::Recorded(), Expected);

    // The same call fails once the client's start command exits with 1.
    Statuses["dhclient -4 -nw eth0"] = 1;
    EXPECT_TRUE(Manager.AddIp(&Dhcp));
}

// The default route is added after the address, since its gateway is reached through that network.
// The name server file ends without a newline.
TEST_F(ManageIp, StaticSetsAddressRouteAndNameServer) {
    IpSet_s Settings = Static("192.168.0.5", "255.255.255.0", "192.168.0.1", "8.8.4.4");
    EXPECT_FALSE(Manager.AddIp(&Settings));
    std::vector<std::string> Expected = Removal();
    Expected.push_back("ip -4 addr add 192.168.0.5/255.255.255.0 brd + dev eth0");
    Expected.push_back("route add default gw 192.168.0.1");
    EXPECT_EQ(Sim::Shell::Recorded(), Expected);
    EXPECT_EQ(FileText(ResolvConf), "nameserver 8.8.4.4");
    struct stat Info {};
    ASSERT_EQ(stat(ResolvConf.c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0644u & ~static_cast<unsigned>(umask(umask(0))));
}

TEST_F(ManageIp, StaticSkipsAGatewayOutsideTheNetwork) {
    IpSet_s Settings = Static("192.168.0.5", "255.255.255.0", "192.168.7.1", "8.8.4.4");
    EXPECT_FALSE(Manager.AddIp(&Settings));
    std::vector<std::string> Recorded = Sim::Shell::Recorded();
    ASSERT_FALSE(Recorded.empty());
    EXPECT_EQ(Recorded.back(), "ip -4 addr add 192.168.0.5/255.255.255.0 brd + dev eth0");
    EXPECT_EQ(FileText(ResolvConf), "nameserver 8.8.4.4");
}

// Exit status 2 from the address command must end the work: it stays the last command and the name
// server file does not exist.
TEST_F(ManageIp, FailedAddressStopsRouteAndNameServer) {
    Statuses["ip -4 addr add 192.168.0.5/255.255.255.0 brd + dev eth0"] = 2;
    IpSet_s Settings = Static("192.168.0.5", "255.255.255.0", "192.168.0.1", "8.8.4.4");
    EXPECT_TRUE(Manager.AddIp(&Settings));
    EXPECT_EQ(Sim::Shell::Recorded().back(), "ip -4 addr add 192.168.0.5/255.255.255.0 brd + dev eth0");
    struct stat Info {};
    EXPECT_NE(stat(ResolvConf.c_str(), &Info), 0);
}

// Comparing the whole command list shows that a refused request removes nothing. A null request
// and the names eth0;reboot and -help must be refused before a shell command runs; a bad mask or
// address is noticed after the interface lookup.
TEST_F(ManageIp, PrecheckFailuresChangeNothing) {
    struct Case {
        const char* pName;
        const char* pIface;
        IpSet_s Settings;
        bool NullSettings;
        const char* pPrinted;
        std::vector<std::string> Commands;
    };
    IpSet_s Good = Static("192.168.0.5", "255.255.255.0", "", "");
    IpSet_s Unterminated = Good;
    // Fills the whole field with digits and no terminator, so reading it as a plain string would
    // run past its end.
    memset(Unterminated.IpAddress, '1', sizeof(Unterminated.IpAddress));
    const Case Cases[] = {
        {"Null", "eth0", Good, true, "NET ERROR : Null input to AddIp.\n", {}},
        {"MissingInterface",
         "nosuch0",
         Good,
         false,
         "NET ERROR : Interface nosuch0 is not part of the system.\n",
         {"ip address show dev nosuch0"}},
        {"ShellTextInterface",
         "eth0;reboot",
         Good,
         false,
         "NET ERROR : Interface eth0;reboot is not part of the system.\n",
         {}},
        {"OptionInterface",
         "-help",
         Good,
         false,
         "NET ERROR : Interface -help is not part of the system.\n",
         {}},
        {"BadMask",
         "eth0",
         Static("192.168.0.5", "255.0.0.255", "", ""),
         false,
         "NET ERROR : The IP Mask (255.0.0.255) is invalid.\n",
         {"ip address show dev eth0"}},
        {"AddressWithNewline",
         "eth0",
         Static("192.168.0.5\n", "255.255.255.0", "", ""),
         false,
         "",
         {"ip address show dev eth0"}},
        {"UnterminatedField", "eth0", Unterminated, false, "", {"ip address show dev eth0"}},
    };
    Statuses["ip address show dev nosuch0"] = 1;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.pName);
        // The cases share one manager and one record, so earlier commands are dropped first.
        Sim::Shell::ClearRecorded();
        Manager.SetIface(C.pIface);
        bool Failed = false;
        std::string Printed =
            CaptureOutput([&] { Failed = Manager.AddIp(C.NullSettings ? nullptr : &C.Settings); });
        EXPECT_TRUE(Failed);
        EXPECT_EQ(Printed, C.pPrinted);
        EXPECT_EQ(Sim::Shell::Recorded(), C.Commands);
    }
}

TEST_F(ManageIp, AtMostTenAddressLinesAreHandled) {
    std::string Lines;
    for (int i = 1; i <= 12; ++i) Lines += "    inet 10.0.0." + std::to_string(i) + "/8 scope global eth0\n";
    Outputs["ip -4 addr show dev eth0"] = Lines;
    Outputs["ip -4 route list dev eth0"] = "";
    Manager.DeleteUserIps();
    std::vector<std::string> Deleted;
    for (const std::string& Command : Sim::Shell::Recorded())
        if (Command.rfind("ip -4 addr del ", 0) == 0) Deleted.push_back(Command);
    ASSERT_EQ(Deleted.size(), 10u);
    EXPECT_EQ(Deleted.front(), "ip -4 addr del 10.0.0.1/8 dev eth0");
    EXPECT_EQ(Deleted.back(), "ip -4 addr del 10.0.0.10/8 dev eth0");
}

TEST_F(ManageIp, NameServerFileThatCannotBeMade) {
    // The parent directory no/such does not exist, so the file cannot be created.
    std::string Missing = Dir.File("no/such/resolv.conf");
    Manager.SetResolvConfPath(Missing.c_str());
    IpSet_s Settings = Static("192.168.0.5", "255.255.255.0", "", "8.8.4.4");
    bool Failed = false;
    std::string Printed = CaptureOutput([&] { Failed = Manager.AddIp(&Settings); });
    EXPECT_TRUE(Failed);
    EXPECT_EQ(Printed, "NET ERROR : Unable to create " + Missing + ".  Result: -1\n");
}

}  // namespace
