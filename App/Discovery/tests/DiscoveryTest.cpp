/*
 * Pins down the byte layout of the discovery records, the checks on network settings, and the text
 * and replacement of the interfaces file. The record tests work on raw byte arrays, so a moved or
 * resized field shows up as a wrong byte. ParseNetinfo and WriteInterfacesFile return true on
 * failure, which is why success is expected as false; NetConfigProblem returns an empty text for
 * good settings.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BeaconRecords.h"
#include "NetSettings.h"

namespace {

// Builds an answer as it arrives, byte by byte. The zero fill also ends the copied texts, whose
// lengths leave out the terminator.
std::vector<uint8_t> AnswerBytes() {
    std::vector<uint8_t> B(sizeof(netinfo_t), 0);
    B[0] = 0x02;  // id 2, little-endian
    std::memcpy(&B[offsetof(netinfo_t, ifaaddr)], "192.168.50.20", 13);
    std::memcpy(&B[offsetof(netinfo_t, serial)], "A12345", 6);
    B[offsetof(netinfo_t, dhcp)] = 1;
    // The highest byte of a little-endian 32-bit value, so self must read back as 0x80000000 with
    // its sign bit intact.
    B[offsetof(netinfo_t, self) + 3] = 0x80;
    return B;
}

TEST(NetinfoRecord, OnlyTheExactSizeIsTaken) {
    std::vector<uint8_t> B = AnswerBytes();
    // Enlarged so that the sizes above a full record still lie inside the buffer.
    B.resize(600, 0);
    netinfo_t R;
    // The record takes 320 bytes, so 319 and 321 are the nearest wrong sizes. 552 is the offset at
    // which the record inside a beacon ends.
    for (size_t Size : {0ul, 1ul, 319ul, 321ul, 552ul, 600ul})
        EXPECT_TRUE(ParseNetinfo(B.data(), Size, &R)) << Size;
    EXPECT_TRUE(ParseNetinfo(nullptr, sizeof(netinfo_t), &R));
    ASSERT_FALSE(ParseNetinfo(B.data(), sizeof(netinfo_t), &R));
    EXPECT_EQ(2, R.id);
    EXPECT_EQ("192.168.50.20", FIELD_TEXT(R, ifaaddr));
    EXPECT_EQ("A12345", FIELD_TEXT(R, serial));
    EXPECT_EQ(1, R.dhcp);
    EXPECT_EQ(static_cast<int32_t>(0x80000000u), R.self);
}

// The input has no zero byte at all, so each terminator must come from ParseNetinfo. The ten bytes
// of fwver, for example, must give nine letters.
TEST(NetinfoRecord, TextFieldsEndInsideTheirField) {
    std::vector<uint8_t> B(sizeof(netinfo_t), 'A');
    netinfo_t R;
    ASSERT_FALSE(ParseNetinfo(B.data(), B.size(), &R));
    struct Field {
        const char* pName;
        const char* pText;
        size_t Size;
    };
    for (const Field& F :
         {Field{"version", R.version, 6}, Field{"name", R.name, 16}, Field{"mac", R.macaddr, 32},
          Field{"fwver", R.fwver, 10}, Field{"serial", R.serial, 10}, Field{"unit_name", R.unit_name, 20},
          Field{"model", R.model, 20}}) {
        EXPECT_EQ(std::string(F.Size - 1, 'A'), FieldText(F.pText, F.Size)) << F.pName;
        // Measures the field itself, which shows that the terminator is stored in the record and
        // not just supplied by FieldText.
        EXPECT_EQ(F.Size - 1, std::strlen(F.pText)) << F.pName;
    }
}

// The offsets are written as plain numbers on purpose: taken from the struct, they would move
// along with a layout mistake.
TEST(BeaconRecord, FieldsSitAtTheirOffsets) {
    beacon_t Beacon;
    // Fields that are not set below must be zero for the check of the last 320 bytes.
    std::memset(&Beacon, 0, sizeof(Beacon));
    Beacon.discovery = 0;
    Beacon.change_ip = 1;
    SetField(Beacon.macaddr, sizeof(Beacon.macaddr), "02:aa:bb:cc:dd:ee");
    SetField(Beacon.version, sizeof(Beacon.version), RECORD_VERSION);
    SetField(Beacon.initial, sizeof(Beacon.initial), BEACON_INITIAL);
    FillNetworkRecord(NetConfig_s{"10.1.2.3", "255.255.0.0", "10.1.0.1", "10.1.0.2", false},
                      &Beacon.netsettings);
    uint8_t Wire[sizeof(beacon_t)];
    EncodeBeacon(Beacon, Wire);
    // Reads up to the first zero byte, so a match shows both where a text starts and that it ends.
    auto TextAt = [&](size_t Offset) { return std::string(reinterpret_cast<const char*>(Wire + Offset)); };
    EXPECT_EQ(std::vector<uint8_t>({0, 0, 0, 0}), std::vector<uint8_t>(Wire, Wire + 4));
    EXPECT_EQ("02:aa:bb:cc:dd:ee", TextAt(4));
    EXPECT_EQ("1.0.0", TextAt(36));
    EXPECT_EQ("TarvelqOR", TextAt(46));
    EXPECT_EQ(std::vector<uint8_t>({1, 0, 0, 0}), std::vector<uint8_t>(Wire + 72, Wire + 76));
    // The settings start at 80 with texts 32 bytes apart, at 80, 112, 144 and 176; the DHCP flag
    // follows at 80 + 128 = 208.
    EXPECT_EQ("10.1.2.3", TextAt(80));
    EXPECT_EQ("255.255.0.0", TextAt(112));
    EXPECT_EQ("10.1.0.1", TextAt(144));
    EXPECT_EQ("10.1.0.2", TextAt(176));
    EXPECT_EQ(0, Wire[80 + 128]);
    EXPECT_EQ(std::vector<uint8_t>(sizeof(netinfo_t), 0), std::vector<uint8_t>(Wire + 232, Wire + 552));

    // The beacon still holds the static settings and the new ones carry an address too, so the
    // empty text below shows that DHCP clears it.
    FillNetworkRecord(NetConfig_s{"10.1.2.3", "255.255.0.0", "", "", true}, &Beacon.netsettings);
    EncodeBeacon(Beacon, Wire);
    EXPECT_EQ(1, Wire[80 + 128]);
    EXPECT_EQ("", TextAt(80));  // DHCP sends no addresses
}

TEST(NetSettings, StrictCheckBeforeAnythingIsApplied) {
    struct Case {
        NetConfig_s Config;
        bool Good;
    };
    const Case Cases[] = {
        {{"192.168.50.20", "255.255.255.0", "192.168.50.1", "192.168.50.2", false}, true},
        {{"192.168.50.20", "255.255.255.0", "", "", false}, true},
        {{"", "", "", "", true}, true},
        {{"", "255.255.255.0", "", "", false}, false},
        {{"192.168.50.300", "255.255.255.0", "", "", false}, false},
        {{"192.168.50.20\nreboot", "255.255.255.0", "", "", false}, false},
        {{"192.168.50.20", "255.255.255.0", "192.168.50.1; reboot", "", false}, false},
        {{" 192.168.50.20", "255.255.255.0", "", "", false}, false},
        {{"192.168.50.20", "255.0.255.0", "", "", false}, false},
        {{"192.168.50.0", "255.255.255.0", "", "", false}, false},
        {{"192.168.50.255", "255.255.255.0", "", "", false}, false},
        {{"192.168.50.20", "255.255.255.0", "192.168.51.1", "", false}, false},
        {{"192.168.50.20", "255.255.255.0", "192.168.50.20", "", false}, false},
        {{"192.168.50.20", "255.255.255.0", "", "dns.example", false}, false},
        {{"192.168.50.20", "255.255.255.0", "", "0.0.0.0", false}, false},
        {{"192.168.050.0000000000000000020", "255.255.255.0", "", "", false}, false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(C.Good, NetConfigProblem(C.Config).empty())
            << C.Config.Ip << " / " << C.Config.Mask << " / " << C.Config.Gateway << " / " << C.Config.Dns;
}

TEST(NetSettings, MacTexts) {
    for (const char* pGood : {"02:aa:bb:cc:dd:ee", "02:AA:BB:CC:DD:EE"})
        EXPECT_TRUE(MacTextIsValid(pGood)) << pGood;
    // The last two texts keep the right length of 17 characters, so only a check of each character
    // can refuse them.
    for (const char* pBad : {"", "02:aa:bb:cc:dd", "02:aa:bb:cc:dd:ee:ff", "02-aa-bb-cc-dd-ee",
                             "02:aa:bb:cc:dd:eg", "02:aa:bb:cc:dd:e\n"})
        EXPECT_FALSE(MacTextIsValid(pBad)) << pBad;
}

// Whole texts are compared, so line order and the final newline count. An empty gateway must drop
// its line instead of leaving a keyword without a value.
TEST(NetSettings, InterfacesFileForms) {
    const std::string Head = "auto lo\niface lo inet loopback\n\nauto eth0\n";
    EXPECT_EQ(Head + "iface eth0 inet dhcp\n", InterfacesText(NetConfig_s{"", "", "", "", true}));
    EXPECT_EQ(Head + "iface eth0 inet static\naddress 10.0.0.5\nnetmask 255.0.0.0\ndns-nameserver 10.0.0.9\n",
              InterfacesText(NetConfig_s{"10.0.0.5", "255.0.0.0", "", "10.0.0.9", false}));
    EXPECT_EQ(Head +
                  "iface eth0 inet static\naddress 10.0.0.5\nnetmask 255.0.0.0\ngateway 10.0.0.1\n"
                  "dns-nameserver 10.0.0.9\n",
              InterfacesText(NetConfig_s{"10.0.0.5", "255.0.0.0", "10.0.0.1", "10.0.0.9", false}));
}

TEST(NetSettings, InterfacesFileIsReplacedWhole) {
    // A writable array, because mkdtemp puts the chosen name in place of the X characters.
    char Dir[] = "/tmp/discoverytest.XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(Dir));
    const std::string Path = std::string(Dir) + "/interfaces";
    ASSERT_FALSE(
        WriteInterfacesFile(Path.c_str(), NetConfig_s{"10.0.0.5", "255.0.0.0", "10.0.0.1", "", false}));
    struct stat St;
    ASSERT_EQ(0, ::stat(Path.c_str(), &St));
    EXPECT_EQ(0644u, St.st_mode & 0777);
    // The DHCP text is shorter than the static one, so any remains of the first file would show up
    // after it.
    ASSERT_FALSE(WriteInterfacesFile(Path.c_str(), NetConfig_s{"", "", "", "", true}));
    std::stringstream Text;
    Text << std::ifstream(Path).rdbuf();
    EXPECT_EQ(InterfacesText(NetConfig_s{"", "", "", "", true}), Text.str());
    // The parent directory does not exist, so the write must report failure.
    EXPECT_TRUE(WriteInterfacesFile((std::string(Dir) + "/no/such/interfaces").c_str(), NetConfig_s{}));
    ::unlink(Path.c_str());
    ::rmdir(Dir);
}

}  // namespace
