// The Qt-free readers of network texts: the address file and the output of
// the address tools.
#include <gtest/gtest.h>

#include <string>

#include "NetText.h"

namespace {

// The main board takes only a valid link-local address; a meter board any
// text that begins with "169.254." as it stands, less its line feeds.
TEST(NetText, MainBoardAddressFromTheFileText) {
    struct Case {
        // A std::string with an explicit length, because one row has a zero byte after the eleven
        // characters of its address; a plain C string would end before it.
        std::string Bytes;
        const char* pMain;
        std::string Meter;
    } Cases[] = {
        {"169.254.44.72\n", "169.254.44.72", "169.254.44.72"},
        {"169.254.44.72", "169.254.44.72", "169.254.44.72"},
        {"\n169.254.1.2\n\n", "169.254.1.2", "169.254.1.2"},
        {"169.254.1", "", "169.254.1"},
        {"10.1.2.3\n", "", ""},
        {"169.254.1.2 \n", "", "169.254.1.2 "},
        {"169.254.1.2\r\n", "", "169.254.1.2\r"},
        {std::string("169.254.1.2\0", 12), "", std::string("169.254.1.2\0", 12)},
        {"169.254.001.002", "", "169.254.001.002"},
        {"169.254.1.2;reboot", "", "169.254.1.2;reboot"},
        {" 169.254.1.2", "", ""},
        {"169.25", "", ""},
        {"", "", ""},
    };
    for (const Case& C : Cases) {
        // An empty result means that no address was accepted. Line feeds are dropped at both ends,
        // but a carriage return, a blank or a zero byte stays: it spoils the address for the main
        // board and is handed through for a meter board. A leading blank fails both, as the text
        // no longer begins with "169.254.".
        EXPECT_EQ(FpNetText::MainBoardAddress(C.Bytes.data(), C.Bytes.size()), C.pMain) << C.Bytes;
        EXPECT_EQ(FpNetText::MainBoardAddress(C.Bytes.data(), C.Bytes.size(), true), C.Meter) << C.Bytes;
    }
}

TEST(NetText, InetAddressIsTheFirstIpv4OfIpAddrShow) {
    struct Case {
        const char* pOutput;
        const char* pExpected;
    } Cases[] = {
        {"3: mac0@eth0: <UP> mtu 1500\n    link/ether 02:11:22:33:44:55 brd ff:ff:ff:ff:ff:ff\n"
         "    inet6 fe80::1/64 scope link\n    inet 192.168.7.23/24 brd 192.168.7.255 scope global mac0\n"
         "    inet 10.0.0.9/8 scope global secondary mac0\n",
         "192.168.7.23"},
        {"    inet 192.168.7.23 peer 192.168.7.1/32 scope global mac0\n", "192.168.7.23"},
        {"    inet6 fe80::1/64 scope link\n", ""},
        {"Device \"mac0\" does not exist.\n", ""},
        {"    inet", ""},
        {"", ""},
    };
    for (const Case& C : Cases) EXPECT_EQ(FpNetText::InetAddress(C.pOutput), C.pExpected) << C.pOutput;
}

// A true result does not promise a broadcast address: the loopback output has a mask but no Bcast,
// so that text stays empty.
TEST(NetText, BroadcastAndMaskFromEitherIfconfigForm) {
    struct Case {
        const char* pOutput;
        bool bFound;
        const char* pBroadcast;
        const char* pMask;
    } Cases[] = {
        {"mac0      Link encap:Ethernet  HWaddr 02:11:22:33:44:55  \n"
         "          inet addr:192.168.7.23  Bcast:192.168.7.255  Mask:255.255.255.0\n",
         true, "192.168.7.255", "255.255.255.0"},
        {"lo        Link encap:Local Loopback  \n          inet addr:127.0.0.1  Mask:255.0.0.0\n", true, "",
         "255.0.0.0"},
        {"mac0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
         "        inet 192.168.7.23  netmask 255.255.0.0  broadcast 192.168.255.255\n",
         true, "192.168.255.255", "255.255.0.0"},
        {"mac0: error fetching interface information: Device not found\n", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& C : Cases) {
        // New for each row, so a text left by an earlier row can't pass for a result.
        std::string Broadcast, Mask;
        EXPECT_EQ(FpNetText::IfconfigBroadcastAndMask(C.pOutput, &Broadcast, &Mask), C.bFound) << C.pOutput;
        EXPECT_EQ(Broadcast, C.pBroadcast) << C.pOutput;
        EXPECT_EQ(Mask, C.pMask) << C.pOutput;
    }
}

TEST(NetText, GatewayReplacesEvery255OfTheBroadcastAddress) {
    struct Case {
        const char* pBroadcast;
        const char* pGateway;
    } Cases[] = {
        {"192.168.7.255", "192.168.7.1"}, {"192.168.255.255", "192.168.1.1"}, {"10.255.255.255", "10.1.1.1"},
        {"172.16.3.127", "172.16.3.127"}, {"2555.1.1.1", "15.1.1.1"},         {"", ""},
    };
    for (const Case& C : Cases) EXPECT_EQ(FpNetText::GatewayFromBroadcast(C.pBroadcast), C.pGateway);
}

}  // namespace
