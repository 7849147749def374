/*
 * Queries network interfaces through ioctl, turns addresses into text, and judges whether IPv4
 * settings fit together. The functions that ask the kernel return true on failure, while the
 * validity checks return true for good input, so the two kinds of result must not be mixed. Text
 * addresses go through one parser, and the resulting words stay in network byte order until a
 * check needs numeric bit order. Output buffers belong to the caller and must have the fixed size
 * that the formatter assumes.
 */
#include "NetworkUtils.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {
const char NET_ERROR[] = "NET ERROR : ";
const char ETH0[] = "eth0";

// Strict dotted-decimal parse; false when the text is not one.
bool ParseIp(const char* pIp, uint32_t* pWord) {
    if (pIp == nullptr) return false;
    struct in_addr Addr {};
    // inet_pton returns 1 only for four decimal parts from 0 to 255; otherwise pWord is left
    // unwritten.
    if (inet_pton(AF_INET, pIp, &Addr) != 1) return false;
    *pWord = Addr.s_addr;
    return true;
}

// Copies an interface name into the request; the name is cut to fit.
void SetIfName(struct ifreq* pReq, const char* pIface) {
    std::memset(pReq, 0, sizeof(*pReq));
    std::snprintf(pReq->ifr_name, sizeof(pReq->ifr_name), "%s", pIface);
}
}  // namespace

void CreateTcpSocketStringFromIpAndPort(char* pSs, const char* pIp, const char* pPort) {
    UNIT_ASSERT(pSs != nullptr);
    UNIT_ASSERT(pIp != nullptr);
    UNIT_ASSERT(pPort != nullptr);
    std::memset(pSs, 0, TCP_SOCKET_STRING_SIZE);
    int Len = std::snprintf(pSs, TCP_SOCKET_STRING_SIZE, "tcp://%s:%s", pIp, pPort);
    // snprintf returns the length the full text needs, so TCP_SOCKET_STRING_SIZE or more means the
    // endpoint was cut.
    UNIT_ASSERT(Len > 0 && Len < TCP_SOCKET_STRING_SIZE);
}

bool GetLinkLocalAddressFromIoctl(const char* pIface, char* Llip) {
    UNIT_ASSERT(pIface != nullptr);
    UNIT_ASSERT(Llip != nullptr);
    const bool Failed = GetLinkLocalAddressQuietly(pIface, Llip);
    if (Failed) std::printf("%s - getting link local IP address.\n", NET_ERROR);
    return Failed;
}

// Fetches the interface's IPv4 address, whatever its prefix. Llip is emptied first and filled only
// when the socket, the ioctl and the address check all succeed, so a failure leaves an empty
// string.
bool GetLinkLocalAddressQuietly(const char* pIface, char* Llip) {
    UNIT_ASSERT(pIface != nullptr);
    UNIT_ASSERT(Llip != nullptr);
    std::memset(Llip, 0, IP_STRING_SIZE);
    bool Failed = true;
    int Fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (Fd >= 0) {
        struct ifreq Req;
        SetIfName(&Req, pIface);
        Req.ifr_addr.sa_family = AF_INET;
        int Result = Platform::Ioctl(Fd, SIOCGIFADDR, &Req);
        // Closing before the result is examined covers both outcomes with one call.
        close(Fd);
        if (Result == 0) {
            struct sockaddr_in Sin;
            std::memcpy(&Sin, &Req.ifr_addr, sizeof(Sin));
            char Text[INET_ADDRSTRLEN] = {0};
            if (inet_ntop(AF_INET, &Sin.sin_addr, Text, sizeof(Text)) != nullptr && IpAddrIsValid(Text)) {
                std::snprintf(Llip, IP_STRING_SIZE, "%s", Text);
                Failed = false;
            }
        }
    }
    return Failed;
}

// MacBytes receives the address of eth0, or six zeros on failure, so the caller has defined bytes
// either way.
bool GetMacBytesFromIoctl(uint8_t MacBytes[6]) {
    UNIT_ASSERT(MacBytes != nullptr);
    bool Failed = true;
    int Fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (Fd >= 0) {
        struct ifreq Req;
        SetIfName(&Req, ETH0);
        if (Platform::Ioctl(Fd, SIOCGIFHWADDR, &Req) == 0) {
            std::memcpy(MacBytes, Req.ifr_hwaddr.sa_data, 6);
            Failed = false;
        }
        close(Fd);
    }
    if (Failed) {
        std::memset(MacBytes, 0, 6);
        std::printf("%sUnable to get mac address from ioctl.\n", NET_ERROR);
    }
    return Failed;
}

void GetMacStringFromBytes(char* MacString, const uint8_t* MacBytes) {
    UNIT_ASSERT(MacString != nullptr);
    UNIT_ASSERT(MacBytes != nullptr);
    std::snprintf(MacString, MAC_STRING_SIZE, "%02x:%02x:%02x:%02x:%02x:%02x", MacBytes[0], MacBytes[1],
                  MacBytes[2], MacBytes[3], MacBytes[4], MacBytes[5]);
}

bool GetMacStringFromIoctl(char* MacString) {
    UNIT_ASSERT(MacString != nullptr);
    uint8_t Bytes[6];
    if (GetMacBytesFromIoctl(Bytes)) {
        // A failure gives an empty string, not the text of the zeroed bytes.
        std::memset(MacString, 0, MAC_STRING_SIZE);
        return true;
    }
    GetMacStringFromBytes(MacString, Bytes);
    return false;
}

void CreateIpStringFromBytes(char* IpAddr, const uint8_t Bytes[4]) {
    UNIT_ASSERT(IpAddr != nullptr);
    UNIT_ASSERT(Bytes != nullptr);
    std::snprintf(IpAddr, IP_STRING_SIZE, "%u.%u.%u.%u", Bytes[0], Bytes[1], Bytes[2], Bytes[3]);
}

void GetMaskFromNumBits(char* MaskString, unsigned NumBits) {
    UNIT_ASSERT(MaskString != nullptr);
    std::memset(MaskString, 0, IP_STRING_SIZE);
    uint32_t Mask = 0;
    // For 24 bits the shift is 8, giving 0xFFFFFF00 or 255.255.255.0. Zero is kept out because a
    // shift by 32 is undefined; it and counts above 32 give 0.0.0.0.
    if (NumBits >= 1 && NumBits <= 32) Mask = 0xFFFFFFFFu << (32 - NumBits);
    std::snprintf(MaskString, IP_STRING_SIZE, "%u.%u.%u.%u", (Mask >> 24) & 0xFF, (Mask >> 16) & 0xFF,
                  (Mask >> 8) & 0xFF, Mask & 0xFF);
}

uint32_t GetUint32FromIpString(const char* pIp) {
    uint32_t Word = 0;
    if (!ParseIp(pIp, &Word)) return 0;
    return Word;
}

bool IpAddrIsValid(const char* pIpAddr) {
    uint32_t Word = 0;
    if (!ParseIp(pIpAddr, &Word)) return false;
    return Word != 0 && Word != 0xFFFFFFFFu;
}

bool IpAddrIsLinkLocalAndValid(const char* pIpAddr) {
    return IpAddrIsValid(pIpAddr) && std::strncmp(pIpAddr, "169.254.", 8) == 0;
}

bool NetmaskIsValid(const char* pNetmask) {
    if (!IpAddrIsValid(pNetmask)) return false;
    // Contiguity must be judged with the most significant bit first, which
    // is host order, not the stored word.
    uint32_t Mask = ntohl(GetUint32FromIpString(pNetmask));
    uint32_t Inverted = ~Mask;
    return (Inverted & (Inverted + 1)) == 0;
}

bool IpAddrAndMaskAreValid(const char* pIp, const char* pMask, bool PrintErrors) {
    if (!IpAddrIsValid(pIp)) return false;
    if (!NetmaskIsValid(pMask)) {
        if (PrintErrors) std::printf("%sThe IP Mask (%s) is invalid.\n", NET_ERROR, pMask ? pMask : "(null)");
        return false;
    }
    uint32_t Ip = GetUint32FromIpString(pIp);
    uint32_t Mask = GetUint32FromIpString(pMask);
    uint32_t Host = Ip & ~Mask;
    uint32_t Network = Ip & Mask;
    if (Host == 0) {
        if (PrintErrors)
            std::printf("%sThe Host ID cannot be zero.\n - IP Address %s and complement of IP Mask %s.\n",
                        NET_ERROR, pIp, pMask);
        return false;
    }
    if (Network == 0) {
        if (PrintErrors)
            std::printf("%sThe network prefix cannot be zero. (IP Address %s and IP Mask %s.)\n", NET_ERROR,
                        pIp, pMask);
        return false;
    }
    if (Host == ~Mask) {
        if (PrintErrors)
            std::printf(
                "%sThe Host ID cannot be all ones. \n - IP Address %s and IP Mask %s results in 0x%08x.\n",
                NET_ERROR, pIp, pMask, ~Mask);
        return false;
    }
    if (Network == Mask) {
        if (PrintErrors)
            std::printf(
                "%sThe network prefix cannot be all ones.\n - IP Address %s and IP Mask %s results in "
                "0x%08x.\n",
                NET_ERROR, pIp, pMask, Network);
        return false;
    }
    return true;
}

// pIp and pMask are not validated here, and text that does not parse becomes 0, so run
// IpAddrAndMaskAreValid on them first.
bool GatewayIsValid(const char* pIp, const char* pMask, const char* pGateway, bool PrintErrors) {
    if (!IpAddrIsValid(pGateway)) {
        if (PrintErrors)
            std::printf("%sThe gateway address %s is invalid.\n", NET_ERROR, pGateway ? pGateway : "(null)");
        return false;
    }
    uint32_t Ip = GetUint32FromIpString(pIp);
    uint32_t Mask = GetUint32FromIpString(pMask);
    uint32_t Gateway = GetUint32FromIpString(pGateway);
    if ((Gateway & Mask) != (Ip & Mask)) {
        if (PrintErrors)
            std::printf("%sNetwork prefix does not match IP. (IP Address %s, Gateway %s.)\n", NET_ERROR,
                        pIp ? pIp : "(null)", pGateway);
        return false;
    }
    // A match with a valid, non-zero gateway proves that pIp parsed, so it can be printed without
    // a null check.
    if (Gateway == Ip) {
        if (PrintErrors)
            std::printf("%sIp and Gateway cannot have same host ID. (IP Address %s, Gateway %s.)\n",
                        NET_ERROR, pIp, pGateway);
        return false;
    }
    return true;
}
