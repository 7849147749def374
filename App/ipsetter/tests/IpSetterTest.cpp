/*
 * Checks the address tool at two levels: its text rules through tables of cases, and its runs on a
 * simulated board. The runs use a fixture that puts the tool's files under a temporary root, loads
 * a serial number into a simulated EEPROM and answers shell commands itself. Commands are recorded
 * as text with the unit's paths, while the responder carries out the file commands under the
 * temporary root, so a test can check both the order of commands and the files left behind. Root,
 * board, clock and responder are shared by the process, so the fixture sets them before a test and
 * puts them back afterwards.
 */
#include <Sim/EepromChip.h>
#include <Sim/SimBoard.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../DeviceWidgets/tests/DeviceTestSupport.h"
#include "IpSetter.h"

namespace {

// The rule takes 140000 from the serial and splits the rest into the last two octets: 151336
// leaves 11336, which is 44 * 256 + 72, so 169.254.44.72. 205534 leaves 65534 and gives 255.254,
// the highest address the rule hands out. 140257, 140515 and 140516 would give 1.1, 2.3 and 2.4,
// which are taken, so they fall back. The serial must be digits from first to last: a leading
// blank or a trailing newline is not skipped.
TEST(AddressFromSerial, RuleAndFallbacks) {
    struct Case {
        const char* Serial;
        const char* Address;
        // Same sense as the return value: true means the fallback was used, so the rows that
        // follow the rule hold false.
        bool Fallback;
    } Cases[] = {
        {"140001", "169.254.0.1", false},
        {"140256", "169.254.1.0", false},
        {"151336", "169.254.44.72", false},
        {"205534", "169.254.255.254", false},
        {"140000", "169.254.44.90", true},
        {"000123", "169.254.44.90", true},
        {"", "169.254.44.90", true},
        {nullptr, "169.254.44.90", true},
        {"14a001", "169.254.44.90", true},
        {" 140001", "169.254.44.90", true},
        {"140001\n", "169.254.44.90", true},
        {"-140001", "169.254.44.90", true},
        {"99999999999999", "169.254.44.90", true},
        // Beyond the last octet.
        {"205536", "169.254.44.90", true},
        {"999999", "169.254.44.90", true},
        // Fixed addresses of the internal network: broadcast, gateway, meter boards.
        {"205535", "169.254.44.90", true},
        {"140257", "169.254.44.90", true},
        {"140515", "169.254.44.90", true},
        {"140516", "169.254.44.90", true},
    };
    for (const Case& C : Cases) {
        // Prefilled, so a path that leaves the buffer unwritten shows up. The 16 bytes hold the
        // longest dotted quad, 15 characters, and its terminator.
        char Address[16] = "junk";
        bool Fallback = false;
        std::string Out = CaptureOutput([&] { Fallback = AddressFromSerial(C.Serial, Address); });
        // A null char pointer must not be streamed, so the null row gets a label of its own.
        EXPECT_STREQ(C.Address, Address) << (C.Serial ? C.Serial : "null");
        EXPECT_EQ(C.Fallback, Fallback) << (C.Serial ? C.Serial : "null");
    }
}

TEST(InterfacesText, KeywordsLastOccurrenceWinsAndCommentsAreSkipped) {
    struct Case {
        const char* Text;
        bool Static;
        const char* Address;
        const char* Netmask;
        const char* Gateway;
    } Cases[] = {
        {"auto eth0\niface eth0 inet static\naddress 10.0.0.5\nnetmask 255.255.255.0\ngateway 10.0.0.1\n",
         true, "10.0.0.5", "255.255.255.0", "10.0.0.1"},
        {"iface eth0 inet static\n  address 10.0.0.5\naddress 10.0.0.6\n# address 1.2.3.4\nnetmask 255.0.0.0",
         true, "10.0.0.6", "255.0.0.0", ""},
        {"auto eth0\niface eth0 inet dhcp\n", false, "", "", ""},
        {"# static\ngateway\taddress\n", false, "", "", "address"},
        {"", false, "", "", ""},
    };
    for (const Case& C : Cases) {
        MgmtSettings_s S = ParseInterfacesText(C.Text);
        EXPECT_EQ(C.Static, S.Static) << C.Text;
        EXPECT_EQ(C.Address, S.Address) << C.Text;
        EXPECT_EQ(C.Netmask, S.Netmask) << C.Text;
        EXPECT_EQ(C.Gateway, S.Gateway) << C.Text;
    }
}

// The value starts right behind the first colon, so a blank there belongs to it: the second text
// gives that blank, because the quote before 151336 already ends the value. In the third text the
// second colon is the value for the same reason. Without a closing quote the result is empty, not
// the digits read so far.
TEST(SerialFile, FirstValueAfterTheFirstColon) {
    struct Case {
        const char* Text;
        const char* Serial;
    } Cases[] = {{"{\"sn\":\"151336\",\"x\":\"y\"}", "151336"},
                 {"{\"sn\": \"151336\"}", " "},
                 {"{\"sn\"::\"\"\"151336\"}", ":"},
                 {"no colon here", ""},
                 {"{\"sn\":\"151336", ""},
                 {"{\"sn\":", ""}};
    for (const Case& C : Cases) EXPECT_EQ(C.Serial, SerialFromFileText(C.Text)) << C.Text;
}

// Length and characters both count. The row ending in ";x " has the right 17 characters but wrong
// ones from the fifteenth on; the row with the newline holds a good address and one character too
// many.
TEST(MacText, StrictForm) {
    struct Case {
        const char* Text;
        bool Valid;
    } Cases[] = {{"02:1a:2B:3c:4d:5e", true},
                 {"02:1a:2b:3c:4d:5", false},
                 {"02:1a:2b:3c:4d:5e\n", false},
                 {"02-1a-2b-3c-4d-5e", false},
                 {"02:1a:2b:3c:4d;x ", false},
                 {"", false},
                 {nullptr, false}};
    for (const Case& C : Cases) EXPECT_EQ(C.Valid, MacTextIsValid(C.Text)) << (C.Text ? C.Text : "null");
}

// A whole run of the tool on the simulated board, its files under a private
// folder and its commands recorded.
class IpsetterRun : public testing::Test {
protected:
    // The reset comes first, so chips and devices of an earlier test are gone before this one adds
    // its own. A failed ASSERT ends SetUp at once with Root still empty, and TearDown runs all the
    // same.
    void SetUp() override {
        Sim::Board::Instance().Reset();
        Sim::Clock::UseVirtual(true);
        // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer
        // to a literal.
        char Template[] = "/tmp/ipsetter-test.XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(Template));
        Root = Template;
        // mkdir makes one level at a time, so parents stand before their children in the list.
        for (const char* Dir : {"/etc", "/etc/network", "/root", "/root/qor_sysapp", "/run", "/run/shm"})
            ::mkdir((Root + Dir).c_str(), 0755);
        IpsetterSetRoot(Root);
        uint8_t Mac[6] = {2, 0, 0, 0, 0, 1};
        Chip = std::make_shared<Sim::EepromChip>();
        // Serial 140258 is 258 above 140000, and 258 is 1 * 256 + 2, so runs that take the serial
        // from the EEPROM expect 169.254.1.2.
        Chip->SetContents(Sim::EepromChip::ProgrammedImage("140258", Mac, "Unit"));
        Sim::Board::Instance().AddI2cChip(1, 0x50, Chip);
        WritePassword("secret-word\n", 0600);
        Sim::Shell::ClearRecorded();
        // The responder reads HostAddresses and Reachable when a command runs, so a test may
        // change them after SetUp. It captures this and must not outlive the fixture.
        Sim::Shell::SetResponder([this](const std::string& Cmd) {
            Sim::Shell::Result R;
            if (Cmd == "hostname -I > /root/qor_sysapp/ipaddresses")
                std::ofstream(Root + "/root/qor_sysapp/ipaddresses") << HostAddresses;
            // The file commands act on the test's folder, as the shell would.
            std::istringstream Words(Cmd);
            // Splitting at blanks copes with the two spaces in commands such as "cp
            // /root/eth0_address". A command that starts with another word, such as sshpass,
            // touches no file here.
            std::string Verb, From, To;
            Words >> Verb >> From >> To;
            if (Verb == "rm") ::unlink((Root + From).c_str());
            // With an error_code, copy_file does not throw out of the responder; a failed copy
            // becomes exit status 1, as the shell would report it.
            std::error_code Failed;
            if (Verb == "cp")
                std::filesystem::copy_file(Root + From, Root + To,
                                           std::filesystem::copy_options::overwrite_existing, Failed);
            if (Failed) R.ExitStatus = 1;
            if (Cmd.rfind("ping ", 0) == 0) R.ExitStatus = Cmd.find(Reachable) != std::string::npos ? 0 : 1;
            return R;
        });
    }
    // The responder points at this fixture, so it is taken out before anything else is put back.
    void TearDown() override {
        Sim::Shell::SetResponder(nullptr);
        Sim::Shell::ClearRecorded();
        IpsetterSetRoot("");
        Sim::Clock::UseVirtual(false);
        Sim::Board::Instance().Reset();
        std::error_code Ignored;
        // Only a folder made from the template is deleted; a Root that was never set is left
        // alone.
        if (Root.rfind("/tmp/ipsetter-test.", 0) == 0) std::filesystem::remove_all(Root, Ignored);
    }
    // The stream is a temporary that closes at the end of its statement, so the text is written
    // before the mode changes. The chmod is needed because a new file's mode depends on the umask
    // and a rewritten file keeps its old one.
    void WritePassword(const std::string& Text, mode_t Mode) {
        std::string Path = Root + "/root/qor_sysapp/meter_login";
        std::ofstream(Path) << Text;
        ::chmod(Path.c_str(), Mode);
    }
    void Write(const char* pUnitPath, const std::string& Text) { std::ofstream(Root + pUnitPath) << Text; }
    std::string Read(const char* pUnitPath) {
        std::ifstream In(Root + pUnitPath);
        // An absent file gets a text of its own, so a test can tell it from an empty one.
        if (!In) return "(missing)";
        std::stringstream S;
        S << In.rdbuf();
        return S.str();
    }
    // Keeps the order in which the commands ran, which the callers compare.
    std::vector<std::string> Matching(const std::string& Needle) {
        std::vector<std::string> Out;
        for (const auto& C : Sim::Shell::Recorded())
            if (C.find(Needle) != std::string::npos) Out.push_back(C);
        return Out;
    }
    // The tool has to return 0 in each run made through here, also without meter boards or without
    // the I2C bus.
    std::string Run() {
        return CaptureOutput([] { EXPECT_EQ(0, IpsetterMain()); });
    }
    std::string Root;
    // Holds no link-local address, so the tool goes on past its first check.
    std::string HostAddresses = "10.1.1.9 \n";
    // Part of both meter boards' addresses, so by default both answer a ping.
    std::string Reachable = "172.27.2.";
    std::shared_ptr<Sim::EepromChip> Chip;
};

TEST_F(IpsetterRun, WritesTheBoardFilesAndHandsOverToBothMeterBoards) {
    std::string Out = Run();
    EXPECT_EQ(
        "### Created during MFG. Do not modify this file\n\n"
        "### Address is based on serial number 140258\n"
        "auto lo\niface lo inet loopback\n\nauto eth0\niface eth0 inet static\n"
        "address 169.254.1.2\nnetmask 255.255.0.0\ngateway 169.254.1.1\n",
        Read("/etc/network/interfaces"));
    EXPECT_EQ("169.254.1.2\n", Read("/root/qor_mb_qtmenu/mb_ipaddress"));
    EXPECT_EQ("169.254.1.2\n", Read("/root/eth0_address"));
    // The responder really deletes files, so these four show that the tool removed its hand-over
    // files and scripts after use.
    EXPECT_EQ("(missing)", Read("/root/interfaces_3"));
    EXPECT_EQ("(missing)", Read("/root/interfaces_4"));
    EXPECT_EQ("(missing)", Read("/root/qor_sysapp/set_my_ip.sh"));
    EXPECT_EQ("(missing)", Read("/root/qor_sysapp/set_my_ll.sh"));

    // The steps for one board, in order: the address file, its read-only mode, the network file,
    // and last a sync on the board itself.
    const char* Board3[] = {
        "sshpass -f /root/qor_sysapp/meter_login scp -p /root/eth0_address "
        "root@172.27.2.3:/boot/mb_ipaddress",
        "sshpass -f /root/qor_sysapp/meter_login ssh root@172.27.2.3 chmod 444 /boot/mb_ipaddress",
        "sshpass -f /root/qor_sysapp/meter_login scp -p /root/interfaces_3 root@172.27.2.3:/boot/interfaces",
        "sshpass -f /root/qor_sysapp/meter_login ssh root@172.27.2.3 sync"};
    // The @ keeps the ping out of the match, since that command names the address without a user.
    EXPECT_EQ(std::vector<std::string>(std::begin(Board3), std::end(Board3)), Matching("@172.27.2.3"));
    EXPECT_EQ(4u, Matching("@172.27.2.4").size());
    EXPECT_EQ(1u, Matching("ping -c 1 172.27.2.4").size());
    // The link-local address is applied, then the management settings.
    std::vector<std::string> Scripts = Matching("/root/qor_sysapp/set_my_");
    // The management script is shown first but run last, after the link-local script has been run
    // and removed. The texts are compared whole, so the two blanks in "rm  /root" count.
    const std::vector<std::string> Expected = {
        "cat /root/qor_sysapp/set_my_ip.sh", "cat /root/qor_sysapp/set_my_ll.sh",
        "/root/qor_sysapp/set_my_ll.sh",     "rm /root/qor_sysapp/set_my_ll.sh",
        "/root/qor_sysapp/set_my_ip.sh",     "cat /root/qor_sysapp/set_my_ip.sh",
        "rm  /root/qor_sysapp/set_my_ip.sh"};
    EXPECT_EQ(Expected, Scripts);
    // The main board's address file is a copy of eth0_address; the meter
    // boards' files go once handed over.
    const std::vector<std::string> Files = {"cp  /root/eth0_address /root/qor_mb_qtmenu/mb_ipaddress",
                                            "rm /root/interfaces_3", "rm /root/interfaces_4"};
    // The rm filter asks for /root/interfaces, which keeps the removal of the two scripts out of
    // the comparison.
    std::vector<std::string> FileCommands;
    for (const auto& C : Sim::Shell::Recorded())
        if (C.rfind("cp ", 0) == 0 || C.rfind("rm /root/interfaces", 0) == 0) FileCommands.push_back(C);
    EXPECT_EQ(Files, FileCommands);
    // The password itself never reaches a command line.
    EXPECT_TRUE(Matching("secret-word").empty());
}

// One link-local address among the host's addresses ends the tool after its first command: no
// network file is written and no meter board is contacted.
TEST_F(IpsetterRun, LinkLocalBoardIsLeftAlone) {
    HostAddresses = "169.254.1.2 192.168.1.4 \n";
    Run();
    EXPECT_EQ(std::vector<std::string>{"hostname -I > /root/qor_sysapp/ipaddresses"}, Sim::Shell::Recorded());
    EXPECT_EQ("(missing)", Read("/etc/network/interfaces"));
}

TEST_F(IpsetterRun, AbsentMeterBoardsStillGiveTheMainBoardItsFile) {
    Reachable = "nobody";
    std::string Out = Run();
    // The search text stops before the number, so the test leaves the code's value open.
    EXPECT_NE(std::string::npos,
              Out.find("Could not send MB Address or interfaces file to 172.27.2.3, code "));
    // A board that does not answer is tried five times, against once for a board that does.
    EXPECT_EQ(5u, Matching("ping -c 1 172.27.2.4").size());
    EXPECT_TRUE(Matching("sshpass").empty());
    EXPECT_EQ("169.254.1.2\n", Read("/root/qor_mb_qtmenu/mb_ipaddress"));
}

// A password file that is used gives eight sshpass commands, four steps for each of two boards.
// One that is refused costs only the hand-over: the main board's own address file is written in
// each row.
TEST_F(IpsetterRun, PasswordFileMustBeOwnerOnly) {
    struct Case {
        const char* What;
        const char* Text;
        mode_t Mode;
        bool Used;
    } Cases[] = {{"owner only", "pw\n", 0600, true},
                 {"readable by group", "pw\n", 0640, false},
                 {"readable by all", "pw\n", 0644, false},
                 {"empty", "", 0600, false}};
    for (const Case& C : Cases) {
        ::unlink((Root + "/etc/network/interfaces").c_str());
        // The counts below are for one run, so the commands of the row before must go.
        Sim::Shell::ClearRecorded();
        WritePassword(C.Text, C.Mode);
        Run();
        EXPECT_EQ(C.Used ? 8u : 0u, Matching("sshpass").size()) << C.What;
        EXPECT_EQ("169.254.1.2\n", Read("/root/qor_mb_qtmenu/mb_ipaddress")) << C.What;
    }
    ::unlink((Root + "/root/qor_sysapp/meter_login").c_str());
    // An absent password file has the same effect as a refused one.
    Sim::Shell::ClearRecorded();
    Run();
    EXPECT_TRUE(Matching("sshpass").empty());
}

// Settings that fail a check are not repaired or used in part: the script falls back to a macvlan
// interface with DHCP. The row with the NUL builds a std::string because a plain literal would end
// there and hide the rest of the value. The value 010 is refused since some address parsers read a
// leading zero as octal, which would make it 8.
TEST_F(IpsetterRun, ManagementSettingsReachTheScriptOnlyWhenValid) {
    struct Case {
        const char* What;
        std::string Interfaces;
        const char* Script;
    } Cases[] = {
        {"static", "iface eth0 inet static\naddress 10.0.0.5\nnetmask 255.255.255.0\ngateway 10.0.0.1\n",
         "ifconfig eth0:0 10.0.0.5 netmask 255.255.255.0\nroute add default gw 10.0.0.1\n"},
        {"last wins",
         "iface eth0 inet static\naddress 10.0.0.5\naddress 10.0.0.7\nnetmask 255.255.255.0\n"
         "gateway 10.0.0.1\n",
         "ifconfig eth0:0 10.0.0.7 netmask 255.255.255.0\nroute add default gw 10.0.0.1\n"},
        {"command in gateway",
         "iface eth0 inet static\naddress 10.0.0.5\nnetmask 255.255.255.0\n"
         "gateway 10.0.0.1;reboot\n",
         "ip li add link eth0 mac0 address 02:aa:bb:cc:dd:ee type macvlan\ndhclient -nw mac0\n"},
        {"no gateway", "iface eth0 inet static\naddress 10.0.0.5\nnetmask 255.255.255.0\n",
         "ip li add link eth0 mac0 address 02:aa:bb:cc:dd:ee type macvlan\ndhclient -nw mac0\n"},
        {"nul inside a value",
         std::string("iface eth0 inet static\naddress 10.0.0.5\nnetmask 255.255.255.0") +
             std::string(1, '\0') + "\v;reboot\ngateway 10.0.0.1\n",
         "ip li add link eth0 mac0 address 02:aa:bb:cc:dd:ee type macvlan\ndhclient -nw mac0\n"},
        {"octal-looking",
         "iface eth0 inet static\naddress 010.0.0.5\nnetmask 255.255.255.0\ngateway 10.0.0.1\n",
         "ip li add link eth0 mac0 address 02:aa:bb:cc:dd:ee type macvlan\ndhclient -nw mac0\n"},
        {"dhcp", "iface eth0 inet dhcp\n",
         "ip li add link eth0 mac0 address 02:aa:bb:cc:dd:ee type macvlan\ndhclient -nw mac0\n"},
    };
    for (const Case& C : Cases) {
        Write("/etc/network/interfaces", C.Interfaces);
        // A stored address of 17 characters and a NUL is reused, so the expected DHCP script can
        // be written out in full.
        Write("/root/qor_sysapp/macvlan_macaddress", std::string("02:aa:bb:cc:dd:ee") + '\0');
        // Called on its own, this step leaves the script in place to be read; a whole run removes
        // it.
        CaptureOutput([] { SetMgmtIface(); });
        EXPECT_EQ(C.Script, Read("/root/qor_sysapp/set_my_ip.sh")) << C.What;
        struct stat St {};
        ASSERT_EQ(0, ::stat((Root + "/root/qor_sysapp/set_my_ip.sh").c_str(), &St));
        // The tool starts the script by its path, so the execute bits must be set.
        EXPECT_EQ(0755u, St.st_mode & 0777u) << C.What;
    }
}

// The stored text is one digit short, with a newline as its seventeenth character, so it must be
// refused and a new address made and stored.
TEST_F(IpsetterRun, MacvlanAddressIsReusedOrMadeLocallyAdministered) {
    Write("/root/qor_sysapp/macvlan_macaddress", "02:aa:bb:cc:dd:e\n");
    CaptureOutput([] { SetMgmtIface(); });
    std::string Mac = Read("/root/qor_sysapp/macvlan_macaddress");
    ASSERT_EQ(18u, Mac.size());
    EXPECT_EQ('\0', Mac[17]);
    Mac.resize(17);
    ASSERT_TRUE(MacTextIsValid(Mac.c_str())) << Mac;
    unsigned First = std::stoul(Mac.substr(0, 2), nullptr, 16);
    // In the first octet, bit 0 clear means a unicast address and bit 1 set means a locally
    // administered one, so the low two bits must read 2.
    EXPECT_EQ(2u, First & 3u);
    EXPECT_NE(std::string::npos, Read("/root/qor_sysapp/set_my_ip.sh").find(Mac));
    // Made once, then reused.
    CaptureOutput([] { SetMgmtIface(); });
    EXPECT_EQ(Mac, Read("/root/qor_sysapp/macvlan_macaddress").substr(0, 17));
}

// The file is asked first, and 140003 there gives 0.3. A value with a letter or a newline is not
// cut down to its digits; the EEPROM's 140258 is used instead and gives 1.2. With neither source
// the fallback address is written.
TEST_F(IpsetterRun, SerialComesFromTheFileWhenItHoldsOneElseFromTheEeprom) {
    struct Case {
        const char* What;
        const char* File;  // null: no file
        bool EepromPresent;
        const char* Address;
    } Cases[] = {
        {"file", "{\"SerialNumber\":\"140003\"}", true, "169.254.0.3\n"},
        {"file without serial", "{\"SerialNumber\":\"14x003\"}", true, "169.254.1.2\n"},
        {"file with newline", "{\"SerialNumber\":\"140003\n\"}", true, "169.254.1.2\n"},
        {"no file", nullptr, true, "169.254.1.2\n"},
        {"no file, no eeprom", nullptr, false, "169.254.44.90\n"},
    };
    ::mkdir((Root + "/run/shm/database").c_str(), 0755);
    for (const Case& C : Cases) {
        ::unlink((Root + "/run/shm/database/other_unit_info.json").c_str());
        if (C.File != nullptr) Write("/run/shm/database/other_unit_info.json", C.File);
        // The chip is set for each row, so a row does not depend on what the one before left on
        // the bus.
        if (C.EepromPresent) {
            Sim::Board::Instance().AddI2cChip(1, 0x50, Chip);
        } else {
            Sim::Board::Instance().RemoveI2cChip(1, 0x50);
        }
        Run();
        EXPECT_EQ(C.Address, Read("/root/qor_mb_qtmenu/mb_ipaddress")) << C.What;
    }
}

TEST_F(IpsetterRun, ModeLinesShowWhatTheNetworkFileSaid) {
    struct Case {
        const char* What;
        const char* Interfaces;
        const char* Line;
        size_t Syncs;
    } Cases[] = {
        {"static",
         "auto eth0\niface eth0 inet static\naddress 10.0.0.5\nnetmask 255.255.255.0\ngateway 10.0.0.1\n",
         "Static mode: iface eth0 inet static\n\n", 0},
        // The MAC is reused, and the disk is still synced before the script.
        {"dhcp", "auto eth0\niface eth0 inet dhcp\n", "DHCP mode: \n", 1},
    };
    for (const Case& C : Cases) {
        Write("/etc/network/interfaces", C.Interfaces);
        Write("/root/qor_sysapp/macvlan_macaddress", std::string("02:aa:bb:cc:dd:ee") + '\0');
        Sim::Shell::ClearRecorded();
        std::string Out = CaptureOutput([] { SetMgmtIface(); });
        EXPECT_EQ(1u, DeviceTest::CountOf(Out, C.Line)) << C.What << Out;
        std::vector<std::string> Syncs;
        // Compares the whole command, so only a sync on this board counts.
        for (const auto& Cmd : Sim::Shell::Recorded())
            if (Cmd == "sync") Syncs.push_back(Cmd);
        EXPECT_EQ(C.Syncs, Syncs.size()) << C.What;
    }
}

TEST_F(IpsetterRun, NetworkFileThatCannotBeWrittenStopsBeforeTheHandOver) {
    // Without its folder the file cannot be created, whatever rights the test runs with.
    std::filesystem::remove_all(Root + "/etc/network");
    testing::internal::CaptureStderr();
    std::string Out = CaptureOutput([] { InitializeIpFile("140258"); });
    std::string Err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, Err.find("error in opening file: ")) << Err;
    EXPECT_EQ(1u, DeviceTest::CountOf(Err, "Error in creating /etc/network/interfaces\n")) << Err;
    EXPECT_EQ(std::string::npos, Err.find("Error in open:")) << Err;
    // No ping means the hand-over was not even begun, so the meter boards keep the addresses they
    // have.
    EXPECT_TRUE(Matching("ping").empty());
    EXPECT_EQ("(missing)", Read("/root/qor_mb_qtmenu/mb_ipaddress"));
}

TEST_F(IpsetterRun, SerialFromTheEepromIsShownOrShownEmpty) {
    struct Case {
        const char* What;
        const char* Serial;
        int Rc;
        const char* Line;
    } Cases[] = {{"programmed", "140258", 0, "\nSerial Number for Device is 140258 \n"},
                 {"garbled", "14x258", -1, "\nSerial Number for Device is  \n"}};
    for (const Case& C : Cases) {
        uint8_t Mac[6] = {2, 0, 0, 0, 0, 1};
        Chip->SetContents(Sim::EepromChip::ProgrammedImage(C.Serial, Mac, "Unit"));
        // Room for the six digits of a serial and the terminator.
        char Sn[7] = "junk";
        int Rc = 0;
        std::string Out = CaptureOutput([&] { Rc = GetSnFromEeprom(Sn, sizeof(Sn)); });
        EXPECT_EQ(C.Rc, Rc) << C.What;
        EXPECT_EQ(C.Line, Out) << C.What;
    }
}

// Without the bus there is no serial, so the board gets the fallback address, and the header of
// the network file ends with an empty serial number.
TEST_F(IpsetterRun, MissingI2cBusIsReportedAndTheToolEndsWell) {
    Sim::Board::Instance().SetDevicePresent("/dev/i2c-1", false);
    std::string Out = Run();
    EXPECT_NE(std::string::npos, Out.find("ipsetter: I2C bus 1 cannot be opened"));
    EXPECT_EQ("169.254.44.90\n", Read("/root/qor_mb_qtmenu/mb_ipaddress"));
    EXPECT_NE(std::string::npos, Read("/etc/network/interfaces").find("serial number \n"));
}

}  // namespace
