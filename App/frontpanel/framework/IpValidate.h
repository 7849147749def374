#pragma once
// Strict checks of the texts that reach network commands.

#include <QString>
#include <cstdint>

#include "IpSet.h"

namespace FpIp {
// Dotted-decimal IPv4 of four parts (inet_pton), nothing else.
bool IsValidAddress(const QString& Text);
bool IsValidAddress(const char* pText);
// A valid address whose one bits are contiguous from the top.
bool IsValidNetmask(const QString& Text);
bool IsValidNetmask(const char* pText);
// Six pairs of hex digits separated by ':'.
bool IsValidMac(const QString& Text);
// DHCP, or a static set: every field terminated, address and gateway valid,
// a contiguous mask, and a DNS server that is valid or empty.
bool IsValidSettings(const IpSet_st& Settings);
// What the address manager applies: DHCP, or a static set whose address,
// netmask and gateway are digits and dots only, at most 15 characters each.
// The DNS server is only recorded and not looked at.
bool IsApplicable(const IpSet_st& Settings);
// Copies at most 15 characters and always terminates.
void CopyField(char (&Field)[16], const QString& Text);
}  // namespace FpIp
