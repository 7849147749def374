#pragma once
// Management-port settings: their strict check, the /etc/network/interfaces
// text they become and the settings record of a beacon.

#include <string>

#include "BeaconRecords.h"

struct NetConfig_s {
    std::string Ip;
    std::string Mask;
    std::string Gateway;
    std::string Dns;
    bool Dhcp = false;
};

// Texts of a settings field: at most this many characters.
constexpr size_t NET_TEXT_MAX = 31;

// Empty when the settings may be applied, else why not. DHCP settings carry
// no addresses; static ones need an address and netmask that form a host of
// a network, and a gateway in that network and a name server when given.
std::string NetConfigProblem(const NetConfig_s& Config);
// "xx:xx:xx:xx:xx:xx" in hexadecimal digits.
bool MacTextIsValid(const std::string& Mac);
std::string InterfacesText(const NetConfig_s& Config);
// Truncates (creating with mode 0644) and writes the file. True on failure.
bool WriteInterfacesFile(const char* pPath, const NetConfig_s& Config);
void FillNetworkRecord(const NetConfig_s& Config, network_t* pRecord);
