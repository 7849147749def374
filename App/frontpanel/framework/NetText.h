#pragma once
// Reading the network texts that come from outside the program: addresses,
// the main board's address file and the output of the address tools. No Qt
// here, so the parsers build and are fuzzed on their own.

#include <cstddef>
#include <string>

namespace FpNetText {
// Dotted-decimal IPv4 of four parts (inet_pton), at most 15 characters.
bool IsValidAddress(const char* pText);
// A valid address whose one bits are contiguous from the top.
bool IsValidNetmask(const char* pText);
// Six pairs of hex digits separated by ':' (exactly Len == 17 characters).
bool IsValidMac(const char* pText, size_t Len);

// The main board's address from the bytes of an address file, line feeds
// dropped: on the main board only a valid link-local address is taken, on a
// meter board any text that begins with "169.254.". Empty otherwise.
std::string MainBoardAddress(const char* pBytes, size_t Len, bool bMeterBoard = false);

// The first IPv4 address of "ip addr show" output ("inet A/N ..."), empty
// when there is none.
std::string InetAddress(const std::string& IpAddrOutput);

// Broadcast address and mask from ifconfig output, in the tools' older form
// ("Bcast:B  Mask:M") or the newer one ("netmask M  broadcast B"). False
// when no line holds a mask.
bool IfconfigBroadcastAndMask(const std::string& IfconfigOutput, std::string* pBroadcast, std::string* pMask);

// The router is taken to sit at .1 of the leased network: every "255" of
// the broadcast address becomes "1".
std::string GatewayFromBroadcast(const std::string& Broadcast);

// Whether "ip route show default" output lists a default route through
// exactly this gateway ("default via G ...").
bool HasDefaultRouteVia(const std::string& IpRouteOutput, const std::string& Gateway);
}  // namespace FpNetText
