#pragma once
// eth0 address and MAC, endpoint texts, and the address, mask and gateway
// validators. Bool results are true on failure unless the name says "Is".
//
// Addresses are accepted only in strict dotted-decimal form (inet_pton):
// four decimal numbers 0..255, no blanks, line ends, trailing characters or
// leading zeros ("01.2.3.4" would be octal to inet_aton). Validated texts
// reach shell commands and network files, so nothing looser passes.

#include <cstdint>

// Buffer sizes of the texts these helpers write.
enum {
    IP_STRING_SIZE = 16,
    MAC_STRING_SIZE = 18,
    TCP_SOCKET_STRING_SIZE = 32,
};

void CreateTcpSocketStringFromIpAndPort(char* pSs, const char* pIp, const char* pPort);
bool GetLinkLocalAddressFromIoctl(const char* pIface, char* Llip);
// The same without the diagnostic, for callers that wait for the address.
bool GetLinkLocalAddressQuietly(const char* pIface, char* Llip);
bool GetMacBytesFromIoctl(uint8_t MacBytes[6]);
void GetMacStringFromBytes(char* MacString, const uint8_t* MacBytes);
bool GetMacStringFromIoctl(char* MacString);
void CreateIpStringFromBytes(char* IpAddr, const uint8_t Bytes[4]);
void GetMaskFromNumBits(char* MaskString, unsigned NumBits);
// The address word as stored (network byte order); 0 when the text is not a
// strict dotted quad.
uint32_t GetUint32FromIpString(const char* pIp);

bool IpAddrIsValid(const char* pIpAddr);
bool IpAddrIsLinkLocalAndValid(const char* pIpAddr);
bool NetmaskIsValid(const char* pNetmask);
// These two return true when valid.
bool IpAddrAndMaskAreValid(const char* pIp, const char* pMask, bool PrintErrors);
bool GatewayIsValid(const char* pIp, const char* pMask, const char* pGateway, bool PrintErrors);
