#pragma once
// ipsetter: moves the management settings to their own interface, derives
// the board's internal link-local address from the serial number, writes
// the board's network file and hands the addresses to the meter boards.

#include <string>

// Where the tool's files live; empty for the unit's own paths. Tests move
// them under a private folder.
void IpsetterSetRoot(const std::string& Root);
std::string IpsetterPath(const char* pUnitPath);

// The link-local address of a serial number, into a buffer of 16 bytes.
// False when the rule gave it; true when the serial gave no usable address
// and the fallback 169.254.44.90 was used (with a message).
bool AddressFromSerial(const char* pSerial, char* pAddress);

// Management settings found in the network file (last occurrence of each
// keyword wins).
struct MgmtSettings_s {
    bool Static = false;
    // The lines that made it static, as found.
    std::string StaticLine;
    std::string Address;
    std::string Netmask;
    std::string Gateway;
};
MgmtSettings_s ParseInterfacesText(const std::string& Text);
// Static settings whose address, mask and gateway may go into the script.
bool StaticSettingsUsable(const MgmtSettings_s& S, bool PrintErrors);
// A MAC text of exactly "xx:xx:xx:xx:xx:xx" (hex digits).
bool MacTextIsValid(const char* pText);
// The first value of the serial-number file: the text after its first colon,
// quotes skipped, up to the next quote. Empty when there is none.
std::string SerialFromFileText(const std::string& Text);

bool MoveMgmtIP();
void SetMgmtIface();
void GetSn(char* dst, int len);
int GetSnFromEeprom(char* pSn, int len);
void InitializeIpFile(const char* serial);
void copy_eth0_to_FP(const char* address);
int IpsetterMain();
