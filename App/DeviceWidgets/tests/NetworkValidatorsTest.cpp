/*
 * Checks the address and netmask validators, the text builders and the interface queries. Most
 * tests walk tables of input and expected result; where a validator can print, a pair runs once
 * with printing on, to compare the exact message, and once with it off, to see silence. The last
 * tests use real sockets and the interfaces of the machine. Validators return true for good input,
 * whereas the interface queries return true on failure.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "DeviceTestSupport.h"
#include "NetworkUtils.h"

namespace {

struct TextCase {
    const char* pText;
    bool Valid;
};

// The brackets make trailing blanks visible in a trace, and the null check is needed because
// std::string must not be built from a null pointer.
std::string Show(const char* pText) { return pText ? "<" + std::string(pText) + ">" : "(null)"; }

TEST(IpAddrIsValid, DottedQuadsOnly) {
    const TextCase Cases[] = {
        {"192.168.123.221", true},
        {"1.1.1.1", true},
        {"0.0.0.1", true},
        {"10.0.0.0", true},
        {"0.0.0.0", false},
        {"255.255.255.255", false},
        {"", false},
        {nullptr, false},
        {"192.168.123", false},
        {"192.168.1.2.3", false},
        {"192.168.123.256", false},
        {"A.B.C.D", false},
        {"127.1", false},
        {"0x7f.0.0.1", false},
        {"1..2.3", false},
        {"1.2.3.4.", false},
        {"-1.2.3.4", false},
    };
    for (const TextCase& C : Cases) {
        SCOPED_TRACE(Show(C.pText));
        EXPECT_EQ(IpAddrIsValid(C.pText), C.Valid);
    }
}

// Addresses reach shell commands and network files: blanks, line ends,
// trailing text and leading zeros (octal to inet_aton) are all refused.
TEST(IpAddrIsValid, StrictAgainstDecoratedText) {
    const char* const Cases[] = {"1.2.3.4 ",  "1.2.3.4\n", " 1.2.3.4",  "1.2.3.4\t",        "1.2.3.4;reboot",
                                 "1.2.3.4 x", "01.2.3.4",  "1.2.3.010", "1.2.3.4$(reboot)", "1. 2.3.4"};
    for (const char* pText : Cases) {
        SCOPED_TRACE(Show(pText));
        EXPECT_FALSE(IpAddrIsValid(pText));
        EXPECT_EQ(GetUint32FromIpString(pText), 0u);
    }
}

// Both conditions count: the prefix must be 169.254 and the text must pass as an address, so
// 169.254.1 and a trailing blank fail.
TEST(IpAddrIsLinkLocalAndValid, OnlyValid169254) {
    const TextCase Cases[] = {{"169.254.123.221", true}, {"169.254.0.1", true}, {"123.221.169.254", false},
                              {"192.168.123", false},    {"169.254.1", false},  {"169.25.1.1", false},
                              {"169.254.1.1 ", false},   {nullptr, false}};
    for (const TextCase& C : Cases) {
        SCOPED_TRACE(Show(C.pText));
        EXPECT_EQ(IpAddrIsLinkLocalAndValid(C.pText), C.Valid);
    }
}

TEST(NetmaskIsValid, ContiguousFromTheTopBit) {
    const TextCase Cases[] = {
        {"255.255.255.254", true}, {"192.0.0.0", true},
        {"128.0.0.0", true},       {"255.255.255.0", true},
        {"255.255.254.0", true},   {"255.255.255.252", true},
        {"128.0.0", false},        {"128.0.0.1", false},
        {"64.0.0.0", false},       {"0.0.0.0", false},
        {"0.0.0.1", false},        {"255.255.255.255", false},
        {"FF.FF.FF.0", false},     {"one.two.three.four", false},
        {"255.0.255.0", false},    {"255.255.0.255", false},
        {"0.255.255.255", false},  {"255.255.255.0 ", false},
        {nullptr, false},
    };
    for (const TextCase& C : Cases) {
        SCOPED_TRACE(Show(C.pText));
        EXPECT_EQ(NetmaskIsValid(C.pText), C.Valid);
    }
}

TEST(GetUint32FromIpString, WordAsStored) {
    EXPECT_EQ(GetUint32FromIpString("1.2.3.4"), htonl(0x01020304u));
    EXPECT_EQ(GetUint32FromIpString("255.255.255.0"), htonl(0xFFFFFF00u));
    EXPECT_EQ(GetUint32FromIpString("1.2.3"), 0u);
    EXPECT_EQ(GetUint32FromIpString(nullptr), 0u);
}

struct PairCase {
    const char* pIp;
    const char* pMask;
    bool Valid;
    const char* pMessage;  // printed with PrintErrors
};

TEST(IpAddrAndMaskAreValid, EachRuleWithItsMessage) {
    const PairCase Cases[] = {
        {"192.168.0.5", "255.255.255.0", true, ""},
        {"10.1.2.3", "255.0.0.0", true, ""},
        {"192.168.0.5 ", "255.255.255.0", false, ""},
        {"192.168.0.3", "255.0.0.255", false, "NET ERROR : The IP Mask (255.0.0.255) is invalid.\n"},
        {"0.0.0.123", "255.255.255.0", false,
         "NET ERROR : The network prefix cannot be zero. (IP Address 0.0.0.123 and IP Mask "
         "255.255.255.0.)\n"},
        {"192.168.0.0", "255.255.0.0", false,
         "NET ERROR : The Host ID cannot be zero.\n - IP Address 192.168.0.0 and complement of IP Mask "
         "255.255.0.0.\n"},
        {"192.168.255.255", "255.255.0.0", false,
         "NET ERROR : The Host ID cannot be all ones. \n - IP Address 192.168.255.255 and IP Mask "
         "255.255.0.0 "
         "results in 0xffff0000.\n"},
        {"255.255.1.2", "255.255.0.0", false,
         "NET ERROR : The network prefix cannot be all ones.\n - IP Address 255.255.1.2 and IP Mask "
         "255.255.0.0 "
         "results in 0x0000ffff.\n"},
    };
    for (const PairCase& C : Cases) {
        SCOPED_TRACE(std::string(C.pIp) + " / " + C.pMask);
        bool Result = false;
        std::string Printed = CaptureOutput([&] { Result = IpAddrAndMaskAreValid(C.pIp, C.pMask, true); });
        EXPECT_EQ(Result, C.Valid);
        EXPECT_EQ(Printed, C.pMessage);
        std::string Quiet = CaptureOutput([&] { Result = IpAddrAndMaskAreValid(C.pIp, C.pMask, false); });
        EXPECT_EQ(Result, C.Valid);
        EXPECT_EQ(Quiet, "");
    }
}

TEST(GatewayIsValid, SameNetworkOtherHost) {
    struct Case {
        const char* pIp;
        const char* pGateway;
        bool Valid;
        const char* pMessage;
    };
    const Case Cases[] = {
        {"192.168.0.2", "192.168.0.1", true, ""},
        {"192.168.2.2", "192.168.0.1", false,
         "NET ERROR : Network prefix does not match IP. (IP Address 192.168.2.2, Gateway 192.168.0.1.)\n"},
        {"192.168.0.1", "192.168.0.1", false,
         "NET ERROR : Ip and Gateway cannot have same host ID. (IP Address 192.168.0.1, Gateway "
         "192.168.0.1.)\n"},
        {"192.168.0.2", "192.168.1", false, "NET ERROR : The gateway address 192.168.1 is invalid.\n"},
        {"192.168.0.2", "192.168.0.1\n", false,
         "NET ERROR : The gateway address 192.168.0.1\n is invalid.\n"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.pIp) + " via " + C.pGateway);
        bool Result = false;
        std::string Printed =
            CaptureOutput([&] { Result = GatewayIsValid(C.pIp, "255.255.255.0", C.pGateway, true); });
        EXPECT_EQ(Result, C.Valid);
        EXPECT_EQ(Printed, C.pMessage);
        std::string Quiet =
            CaptureOutput([&] { Result = GatewayIsValid(C.pIp, "255.255.255.0", C.pGateway, false); });
        EXPECT_EQ(Result, C.Valid);
        EXPECT_EQ(Quiet, "");
    }
}

TEST(GetMaskFromNumBits, LeadingOnes) {
    struct Case {
        unsigned Bits;
        const char* pMask;
    };
    const Case Cases[] = {{1, "128.0.0.0"},        {8, "255.0.0.0"},        {24, "255.255.255.0"},
                          {31, "255.255.255.254"}, {32, "255.255.255.255"}, {0, "0.0.0.0"},
                          {33, "0.0.0.0"},         {0xFFFFFFFFu, "0.0.0.0"}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Bits);
        char Mask[IP_STRING_SIZE];
        // Filling with x exposes a result that is not terminated.
        memset(Mask, 'x', sizeof(Mask));
        GetMaskFromNumBits(Mask, C.Bits);
        EXPECT_STREQ(Mask, C.pMask);
    }
}

TEST(AddressTexts, FromBytes) {
    char Ip[IP_STRING_SIZE];
    const uint8_t IpBytes[4] = {169, 254, 255, 0};
    CreateIpStringFromBytes(Ip, IpBytes);
    EXPECT_STREQ(Ip, "169.254.255.0");

    char Mac[MAC_STRING_SIZE];
    // 0x0B and 0x01 check that a small byte keeps its leading zero, and the letters come out in
    // lower case.
    const uint8_t MacBytes[6] = {0xDE, 0xAD, 0x0B, 0xEE, 0xF0, 0x01};
    GetMacStringFromBytes(Mac, MacBytes);
    EXPECT_STREQ(Mac, "de:ad:0b:ee:f0:01");
}

TEST(CreateTcpSocketString, FitsUpTo31Characters) {
    char Endpoint[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(Endpoint, "169.254.100.200", "123456789");
    EXPECT_STREQ(Endpoint, "tcp://169.254.100.200:123456789");
    EXPECT_EQ(strlen(Endpoint), 31u);
}

// A text that does not fit or a null pointer ends the process; the patterns leave the source line
// number open.
TEST(NetworkUtilsDeathTest, OversizedOrNullEndpointEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char Endpoint[TCP_SOCKET_STRING_SIZE];
    EXPECT_DEATH(CreateTcpSocketStringFromIpAndPort(Endpoint, "169.254.100.200", "1234567890"),
                 "NetworkUtils:[0-9]+ CreateTcpSocketStringFromIpAndPort\\(\\)");
    EXPECT_DEATH(CreateTcpSocketStringFromIpAndPort(Endpoint, nullptr, "5591"),
                 "NetworkUtils:[0-9]+ CreateTcpSocketStringFromIpAndPort\\(\\): pIp != nullptr");
    EXPECT_DEATH(GetLinkLocalAddressFromIoctl("eth0", nullptr),
                 "NetworkUtils:[0-9]+ GetLinkLocalAddressFromIoctl\\(\\): Llip != nullptr");
    EXPECT_DEATH(GetMacStringFromBytes(nullptr, nullptr), "NetworkUtils:[0-9]+ GetMacStringFromBytes\\(\\)");
}

// ---- interface ioctls (real sockets, real interfaces) ----------------------------

TEST(InterfaceAddress, LoopbackAndMissingInterface) {
    char Address[IP_STRING_SIZE];
    memset(Address, 'x', sizeof(Address));
    bool Failed = true;
    std::string Printed = CaptureOutput([&] { Failed = GetLinkLocalAddressFromIoctl("lo", Address); });
    EXPECT_FALSE(Failed);
    EXPECT_STREQ(Address, "127.0.0.1");
    EXPECT_EQ(Printed, "");

    memset(Address, 'x', sizeof(Address));
    Printed = CaptureOutput([&] { Failed = GetLinkLocalAddressFromIoctl("nosuchif9", Address); });
    EXPECT_TRUE(Failed);
    // On failure the whole buffer must be zero, not just its first byte; comparing strings of the
    // full size checks that.
    EXPECT_EQ(std::string(Address, sizeof(Address)), std::string(sizeof(Address), '\0'));
    EXPECT_EQ(Printed, "NET ERROR :  - getting link local IP address.\n");
}

}  // namespace

namespace {

// eth0's address as the kernel shows it, or "" without eth0.
std::string KernelMacOfEth0() {
    FILE* pFile = fopen("/sys/class/net/eth0/address", "r");
    if (pFile == nullptr) return "";
    char Line[64] = {0};
    if (fgets(Line, sizeof(Line), pFile) == nullptr) Line[0] = '\0';
    fclose(pFile);
    // fgets keeps the line end, so it is trimmed before the text is compared.
    std::string Text(Line);
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' ')) Text.pop_back();
    return Text;
}

// The expectation depends on the machine: with an eth0 address the two texts must match, otherwise
// the call must fail, clear the buffer and print its message.
TEST(InterfaceMac, MatchesTheKernelOrFailsCleanly) {
    std::string Expected = KernelMacOfEth0();
    char Mac[MAC_STRING_SIZE];
    memset(Mac, 'x', sizeof(Mac));
    bool Failed = false;
    std::string Printed = CaptureOutput([&] { Failed = GetMacStringFromIoctl(Mac); });
    if (!Expected.empty()) {
        EXPECT_FALSE(Failed);
        EXPECT_EQ(std::string(Mac), Expected);
        EXPECT_EQ(Printed, "");
    } else {
        EXPECT_TRUE(Failed);
        EXPECT_EQ(std::string(Mac, sizeof(Mac)), std::string(sizeof(Mac), '\0'));
        EXPECT_EQ(Printed, "NET ERROR : Unable to get mac address from ioctl.\n");
    }
}

}  // namespace
