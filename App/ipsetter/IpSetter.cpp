/*
 * Gives the board two addresses: a link-local one on eth0, worked out from the serial number, and
 * a management one, static or from DHCP. IpsetterMain stops at once when the first current address
 * is already link-local. Otherwise it turns the old interfaces file into a management script,
 * finds the serial number, overwrites the interfaces file, passes addresses to the two meter
 * boards, sets eth0 and runs the management script last. The steps share no objects but meet in
 * files on disk, so their order matters. Boolean results differ in sense: the writers and
 * AddressFromSerial return true for failure or fallback, the checks return true for success.
 */
#include "IpSetter.h"

#include <Platform/Platform.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "I2cBus.h"
#include "NetworkUtils.h"
#include "Prom.h"

namespace {

// Prefix for the paths this code opens itself, set through IpsetterSetRoot. The shell command
// strings carry their paths without it.
std::string FileRoot;

const char FALLBACK_ADDRESS[] = "169.254.44.90";
const char MB_GATEWAY[] = "169.254.1.1";
const char LL_NETMASK[] = "255.255.0.0";
// Serial numbers up to and including this one give no offset and so get the fallback address;
// 140001 is the first that counts.
const long SERIAL_BASE = 140000;

const char INTERFACES_PATH[] = "/etc/network/interfaces";
const char SET_MY_IP[] = "/root/qor_sysapp/set_my_ip.sh";
const char SET_MY_LL[] = "/root/qor_sysapp/set_my_ll.sh";
const char MACVLAN_FILE[] = "/root/qor_sysapp/macvlan_macaddress";
const char IPADDRESSES_FILE[] = "/root/qor_sysapp/ipaddresses";
const char SN_FILE[] = "/run/shm/database/other_unit_info.json";
// Working copies for the two meter boards, deleted again at the end of copy_eth0_to_FP;
// ETH0_ADDRESS stays.
const char IF_FILE_3[] = "/root/interfaces_3";
const char IF_FILE_4[] = "/root/interfaces_4";
const char ETH0_ADDRESS[] = "/root/eth0_address";
const char MB_ADDRESS_FILE[] = "/root/qor_mb_qtmenu/mb_ipaddress";
// The meter boards' login password: an owner-only file, handed to sshpass
// by its name so that it never shows on a command line.
const char METER_PASSWORD_FILE[] = "/root/qor_sysapp/meter_login";
const char METER_LOGIN_USER[] = "root";

// Addresses a board of the internal network must never take.
const char* const RESERVED_ADDRESSES[] = {"169.254.1.1", "169.254.2.3", "169.254.2.4", "169.254.255.255"};

// Every command runs through the shell as it stands, its output shown; the
// results are not looked at.
void Shell(const char* pCommand) { Platform::System(pCommand); }

// Returns true on failure, so callers can chain calls with || and stop at the first file that
// fails. The old content is gone as soon as the open succeeds, even if the write then fails.
bool WriteFile(const char* pUnitPath, const std::string& Text, mode_t Mode,
               const char* pOpenError = "Error in open") {
    std::string Path = IpsetterPath(pUnitPath);
    int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, Mode);
    if (Fd < 0) {
        std::perror(pOpenError);
        std::fprintf(stderr, "Error in creating %s\n", pUnitPath);
        return true;
    }
    // An existing file keeps its owner but gets the mode the file needs.
    ::fchmod(Fd, Mode);
    // A short write counts as a failure too; it is not continued.
    bool Failed = ::write(Fd, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size());
    // close stands first in the expression so that it runs even after a failed write; the other
    // way round, || would skip it and leak the descriptor.
    Failed = ::close(Fd) != 0 || Failed;
    if (Failed) std::fprintf(stderr, "Error in creating %s\n", pUnitPath);
    return Failed;
}

// At most MaxBytes of a file; false when it cannot be opened.
bool ReadFile(const char* pUnitPath, size_t MaxBytes, std::string* pText) {
    pText->clear();
    std::ifstream In(IpsetterPath(pUnitPath), std::ios::binary);
    if (!In) return false;
    std::vector<char> Buf(MaxBytes);
    In.read(Buf.data(), static_cast<std::streamsize>(MaxBytes));
    // Reading a file shorter than MaxBytes sets the stream's fail state, yet gcount still tells
    // how much arrived, so short files are returned whole.
    pText->assign(Buf.data(), static_cast<size_t>(In.gcount()));
    return true;
}

// Makes the folder that will hold the file, and the one above it. For
// /root/qor_sysapp/set_my_ip.sh these are /root and /root/qor_sysapp. Results are ignored because
// an existing folder also makes mkdir fail; a real failure shows up when the file is written.
void MakeParent(const char* pUnitPath) {
    std::string Dir = IpsetterPath(pUnitPath);
    Dir = Dir.substr(0, Dir.rfind('/'));
    // One level is enough for the tool's folders; the root exists.
    std::string Parent = Dir.substr(0, Dir.rfind('/'));
    // Parent is empty when the file's folder sits directly under / and no root prefix is set.
    if (!Parent.empty()) ::mkdir(Parent.c_str(), 0755);
    ::mkdir(Dir.c_str(), 0755);
}

// True for an empty text as well, so callers that need content must check the length themselves.
bool HasOnly(const std::string& Text, const char* pAllowed) {
    return Text.find_first_not_of(pAllowed) == std::string::npos;
}

bool SerialTextIsValid(const char* pSerial) {
    size_t Len = std::strlen(pSerial);
    return Len == PROM_SN_SIZE && HasOnly(pSerial, "0123456789");
}

// The meter boards' password file is usable only when nobody but its owner
// can read it.
bool MeterPasswordUsable() {
    struct stat St {};
    std::string Path = IpsetterPath(METER_PASSWORD_FILE);
    if (::stat(Path.c_str(), &St) != 0 || !S_ISREG(St.st_mode) || St.st_size == 0) {
        std::printf("ipsetter: no meter-board password in %s; the meter boards are not given their files.\n",
                    METER_PASSWORD_FILE);
        return false;
    }
    // Any group or other permission bit refuses the file: 0600 and 0400 pass, 0640 leaves 040 and
    // fails. The owner must be the effective user of this process.
    if ((St.st_mode & 077) != 0 || St.st_uid != ::geteuid()) {
        std::printf("ipsetter: %s must belong to this user and be readable by it only; not used.\n",
                    METER_PASSWORD_FILE);
        return false;
    }
    return true;
}

void RunRemote(const std::string& Command) {
    std::string Full = std::string("sshpass -f ") + METER_PASSWORD_FILE + " " + Command;
    Shell(Full.c_str());
}

// Needs ETH0_ADDRESS and the interfaces file written beforehand. Each step runs even if the one
// before failed, and sync comes last so that both copies reach the board's storage.
void HandOver(const char* pBoardIp, const char* pInterfacesFile) {
    const std::string Target = std::string(METER_LOGIN_USER) + "@" + pBoardIp;
    RunRemote(std::string("scp -p ") + ETH0_ADDRESS + " " + Target + ":/boot/mb_ipaddress");
    RunRemote("ssh " + Target + " chmod 444 /boot/mb_ipaddress");
    RunRemote(std::string("scp -p ") + pInterfacesFile + " " + Target + ":/boot/interfaces");
    RunRemote("ssh " + Target + " sync");
}

// pLast holds the last two numbers of the address, so "2.3" gives 169.254.2.3.
std::string MeterInterfaces(const char* pLast) {
    return std::string("auto lo\n") + "iface lo inet loopback\n\n" + "auto eth0\n" +
           "iface eth0 inet static\n" + "address 169.254." + pLast + "\n";
}

std::string NewMacText() {
    std::random_device Device;
    // The time is mixed into the seed because the standard allows random_device to be
    // deterministic, which alone could repeat the same address.
    std::mt19937 Gen(Device() ^ static_cast<unsigned>(std::time(nullptr)));
    uint8_t Mac[6];
    for (uint8_t& B : Mac) B = static_cast<uint8_t>(Gen() & 0xFF);
    // Locally administered unicast.
    Mac[0] = static_cast<uint8_t>((Mac[0] & 0xFC) | 0x02);
    char Text[MAC_STRING_SIZE];
    GetMacStringFromBytes(Text, Mac);
    return Text;
}

}  // namespace

void IpsetterSetRoot(const std::string& Root) { FileRoot = Root; }

std::string IpsetterPath(const char* pUnitPath) { return FileRoot + pUnitPath; }

// Always leaves a complete address in pAddress, which must hold IP_STRING_SIZE bytes, and returns
// true when that is the fallback. Serial 141234 gives N = 1234, split into 1234 >> 8 = 4 and 1234
// & 255 = 210, hence 169.254.4.210.
bool AddressFromSerial(const char* pSerial, char* pAddress) {
    std::snprintf(pAddress, IP_STRING_SIZE, "%s", FALLBACK_ADDRESS);
    if (pSerial == nullptr || pSerial[0] == '\0' || std::strlen(pSerial) > 9 ||
        !HasOnly(pSerial, "0123456789"))
        return true;
    // At most nine digits get here, so the value fits a long even where that has 32 bits.
    long N = std::strtol(pSerial, nullptr, 10) - SERIAL_BASE;
    if (N <= 0) return true;
    // The offset has to fit the last two address bytes; 205535 is the highest serial that passes
    // this test.
    if (N > 0xFFFF) {
        std::printf("ipsetter: serial number %s gives no link-local address; using %s.\n", pSerial,
                    FALLBACK_ADDRESS);
        return true;
    }
    char Derived[IP_STRING_SIZE];
    std::snprintf(Derived, sizeof(Derived), "169.254.%ld.%ld", N >> 8, N & 255);
    bool Usable = IpAddrIsLinkLocalAndValid(Derived);
    for (const char* pReserved : RESERVED_ADDRESSES) Usable = Usable && std::strcmp(Derived, pReserved) != 0;
    if (!Usable) {
        std::printf("ipsetter: serial number %s gives %s, which is not free for this board; using %s.\n",
                    pSerial, Derived, FALLBACK_ADDRESS);
        return true;
    }
    std::snprintf(pAddress, IP_STRING_SIZE, "%s", Derived);
    return false;
}

// Reads the file as one flat list, not per interface: a later address, netmask or gateway line
// replaces an earlier one, whichever iface it stands under. One static iface line is enough to set
// Static, and a later dhcp line does not clear it.
MgmtSettings_s ParseInterfacesText(const std::string& Text) {
    MgmtSettings_s S;
    std::istringstream In(Text);
    std::string Line;
    while (std::getline(In, Line)) {
        std::istringstream Words(Line);
        std::string Key;
        std::string Value;
        if (!(Words >> Key) || Key[0] == '#') continue;
        if (Key == "iface") {
            std::string Word;
            while (Words >> Word)
                if (Word == "static") {
                    S.Static = true;
                    S.StaticLine += Line + "\n";
                }
            continue;
        }
        // A key without a value leaves Value empty and so blanks the setting.
        Words >> Value;
        if (Key == "address") S.Address = Value;
        if (Key == "netmask") S.Netmask = Value;
        if (Key == "gateway") S.Gateway = Value;
    }
    return S;
}

bool StaticSettingsUsable(const MgmtSettings_s& S, bool PrintErrors) {
    // The checks read up to a NUL, so a value holding one is refused whole:
    // only strict dotted quads reach the script.
    for (const std::string* p : {&S.Address, &S.Netmask, &S.Gateway})
        if (p->find('\0') != std::string::npos) return false;
    // The gateway is checked against address and mask, so its check runs only after those two have
    // passed.
    return IpAddrAndMaskAreValid(S.Address.c_str(), S.Netmask.c_str(), PrintErrors) &&
           GatewayIsValid(S.Address.c_str(), S.Netmask.c_str(), S.Gateway.c_str(), PrintErrors);
}

// Accepts exactly six pairs of hex digits of either case with colons at indexes 2, 5, 8, 11 and
// 14. The cast is needed because isxdigit is undefined for negative char values.
bool MacTextIsValid(const char* pText) {
    if (pText == nullptr || std::strlen(pText) != 17) return false;
    for (int i = 0; i < 17; ++i) {
        const char c = pText[i];
        if (i % 3 == 2 ? c != ':' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Takes the text between the first colon and the next quote, skipping quotes right after the
// colon: {"sn":"141234"} gives 141234. Without a colon or a closing quote the result is empty.
// Nothing is checked here; GetSn tests the digits.
std::string SerialFromFileText(const std::string& Text) {
    size_t Colon = Text.find(':');
    if (Colon == std::string::npos) return std::string();
    size_t Start = Text.find_first_not_of('"', Colon + 1);
    if (Start == std::string::npos) return std::string();
    size_t End = Text.find('"', Start);
    if (End == std::string::npos) return std::string();
    return Text.substr(Start, End - Start);
}

// True when the first address listed is link-local; later ones don't count. An empty list gives
// false, so the setup goes ahead.
bool MoveMgmtIP() {
    Shell("hostname -I > /root/qor_sysapp/ipaddresses");
    std::string Text;
    // A list that cannot be read is not link-local.
    if (!ReadFile(IPADDRESSES_FILE, 50, &Text)) return false;
    return Text.compare(0, 8, "169.254.") == 0;
}

// Only prepares the management script; IpsetterMain runs it at the end. It must run before
// InitializeIpFile, which overwrites the interfaces file read here.
void SetMgmtIface() {
    MakeParent(SET_MY_IP);
    std::string Text;
    ReadFile(INTERFACES_PATH, 4096, &Text);
    MgmtSettings_s S = ParseInterfacesText(Text);
    std::string Script;
    if (S.Static) {
        std::printf("Static mode: %s\n", S.StaticLine.c_str());
        if (StaticSettingsUsable(S, true)) {
            std::printf("MB eth0:0 address %s mask %s gw %s\n", S.Address.c_str(), S.Netmask.c_str(),
                        S.Gateway.c_str());
            Script = "ifconfig eth0:0 " + S.Address + " netmask " + S.Netmask + "\n" +
                     "route add default gw " + S.Gateway + "\n";
        } else {
            std::printf(
                "ipsetter: static management settings are incomplete or invalid; the management port "
                "uses DHCP.\n");
        }
    }
    // Still empty both when no static interface was configured and when its settings were refused,
    // so both cases end in DHCP.
    if (Script.empty()) {
        std::string Mac;
        ReadFile(MACVLAN_FILE, MAC_STRING_SIZE, &Mac);
        // The file is stored with a trailing NUL, which has to go before the text is used in a
        // command. A text without one is kept whole.
        Mac = Mac.substr(0, Mac.find('\0'));
        if (MacTextIsValid(Mac.c_str())) {
            std::printf("Verify vlan mac %s\n", Mac.c_str());
        } else {
            // A new address is made only when the stored one is missing or malformed; keeping it
            // lets the DHCP server see the same client on every run.
            Mac = NewMacText();
            WriteFile(MACVLAN_FILE, Mac + std::string(1, '\0'), 0644);
        }
        Shell("sync");
        std::printf("DHCP mode: %s\n", "");
        // The DHCP client goes to the background at once: boot does not
        // wait for a server.
        Script = "ip li add link eth0 mac0 address " + Mac + " type macvlan\n" + "dhclient -nw mac0\n";
    }
    if (WriteFile(SET_MY_IP, Script, 0755)) return;
    Shell("cat /root/qor_sysapp/set_my_ip.sh");
}

// Returns 0 with a valid serial in pSn, otherwise -1. A buffer that is too short is refused before
// it is touched; in the other failures pSn ends up empty.
int GetSnFromEeprom(char* pSn, int len) {
    if (len < PROM_SN_SIZE + 1) return -1;
    pSn[0] = '\0';
    // A missing bus would end the process inside the device class.
    int Fd = Platform::Open("/dev/i2c-1", O_RDWR);
    if (Fd < 0) {
        std::printf("ipsetter: I2C bus 1 cannot be opened; no serial number from the EEPROM.\n");
        return -1;
    }
    Platform::Close(Fd);
    // The bus must be up before the PROM object is made, and the object must be gone before the
    // bus closes. If no image was read, pSn stays empty and fails the check below.
    InitI2cBusses();
    CreateProm();
    if (pProm->ImageRead) pProm->GetSerialNumber(pSn);
    DestroyProm();
    CloseI2cBusses();
    // Only a serial of six digits is shown or used.
    if (!SerialTextIsValid(pSn)) pSn[0] = '\0';
    std::printf("\nSerial Number for Device is %s \n", pSn);
    return pSn[0] == '\0' ? -1 : 0;
}

// Tries the file first and the EEPROM when that gives no valid serial. If both fail dst is an
// empty string, which InitializeIpFile turns into the fallback address.
void GetSn(char* dst, int len) {
    if (dst == nullptr || len <= 0) return;
    dst[0] = '\0';
    std::string Text;
    std::string Serial;
    if (ReadFile(SN_FILE, 100, &Text)) {
        std::printf("\n\n Reading Serial from File \n");
        Serial = SerialFromFileText(Text);
        if (!SerialTextIsValid(Serial.c_str())) {
            std::printf("ipsetter: %s holds no serial number; reading the EEPROM.\n", SN_FILE);
            Serial.clear();
        } else {
            std::printf("\n\n ipsetter based on SN (%s)\n", Serial.c_str());
        }
    }
    if (Serial.empty()) {
        std::printf("\n\n Reading Serial from Eeprom \n");
        char Sn[PROM_SN_SIZE + 1];
        if (GetSnFromEeprom(Sn, sizeof(Sn)) != 0) {
            std::fprintf(stderr, "Error while reading SN from Eeprom\n");
            return;
        }
        Serial = Sn;
    }
    // The copy always keeps its terminator.
    std::snprintf(dst, static_cast<size_t>(len), "%s", Serial.c_str());
}

// Stops before contacting any board if an interfaces file cannot be written. Unreachable boards or
// an unusable password skip only the handover; the local copy of the address is still made.
void copy_eth0_to_FP(const char* address) {
    if (WriteFile(IF_FILE_3, MeterInterfaces("2.3"), 0644) ||
        WriteFile(IF_FILE_4, MeterInterfaces("2.4"), 0644))
        return;
    WriteFile(ETH0_ADDRESS, std::string(address) + "\n", 0644);
    const bool CanLogIn = MeterPasswordUsable();

    // The ping comes first so that no copy is tried on a board that doesn't answer. This board
    // gets a single try, the next one up to five.
    int Status = Platform::System("ping -c 1 172.27.2.3");
    if (Status != 0) {
        std::printf("Could not send MB Address or interfaces file to 172.27.2.3, code %d\n", Status);
    } else if (CanLogIn) {
        HandOver("172.27.2.3", IF_FILE_3);
    }
    for (int Try = 1; Try <= 5; ++Try) {
        if (Platform::System("ping -c 1 172.27.2.4") == 0) {
            if (CanLogIn) HandOver("172.27.2.4", IF_FILE_4);
            // Waits a second after a success as well, except on the fifth try. A board that never
            // answers costs four of these pauses besides the pings.
            if (Try < 5) Platform::Usleep(1000000);
            break;
        }
        if (Try < 5) Platform::Usleep(1000000);
    }
    MakeParent(MB_ADDRESS_FILE);
    Shell("cp  /root/eth0_address /root/qor_mb_qtmenu/mb_ipaddress");
    Shell("rm /root/interfaces_3");
    Shell("rm /root/interfaces_4");
}

void InitializeIpFile(const char* serial) {
    char Address[IP_STRING_SIZE];
    // The result can be ignored, since Address is filled either way, even for a null serial.
    AddressFromSerial(serial, Address);
    // Only a validated serial text goes into the file's comment.
    const char* pSerial = (serial != nullptr && SerialTextIsValid(serial)) ? serial : "";
    std::string Text = std::string("### Created during MFG. Do not modify this file\n\n") +
                       "### Address is based on serial number " + pSerial + "\n" + "auto lo\n" +
                       "iface lo inet loopback\n\n" + "auto eth0\n" + "iface eth0 inet static\n" +
                       "address " + Address + "\n" + "netmask " + LL_NETMASK + "\n" + "gateway " +
                       MB_GATEWAY + "\n";
    // A failure here leaves the meter boards and eth0 as they were.
    if (WriteFile(INTERFACES_PATH, Text, 0644, "error in opening file")) return;
    copy_eth0_to_FP(Address);
    // The folder must exist by now; in IpsetterMain, SetMgmtIface has made it. eth0 changes its
    // address only after the handover to the boards has ended.
    if (WriteFile(SET_MY_LL, std::string("ifconfig eth0 ") + Address + " netmask " + LL_NETMASK + "\n", 0755))
        return;
    Shell("cat /root/qor_sysapp/set_my_ll.sh");
    Shell("/root/qor_sysapp/set_my_ll.sh");
    Shell("rm /root/qor_sysapp/set_my_ll.sh");
}

int IpsetterMain() {
    if (MoveMgmtIP()) return 0;
    SetMgmtIface();
    char Serial[PROM_SN_SIZE + 1];
    GetSn(Serial, sizeof(Serial));
    InitializeIpFile(Serial);
    // Runs once eth0 has its link-local address, because the script adds to that interface: an
    // alias eth0:0 for static settings or a macvlan mac0 for DHCP.
    Shell("/root/qor_sysapp/set_my_ip.sh");
    Shell("cat /root/qor_sysapp/set_my_ip.sh");
    Shell("rm  /root/qor_sysapp/set_my_ip.sh");
    return 0;
}
