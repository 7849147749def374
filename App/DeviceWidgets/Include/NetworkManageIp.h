#pragma once
// Sets an interface's address, mask, gateway and DNS, or starts DHCP on it.
// Every command runs from an argument list, never through a shell.

#include <cstdint>

struct IpSet_s {
    char IpAddress[16];
    char Netmask[16];
    char Gateway[16];
    char Dns[16];
    bool IsDHCP;
};

class cNetworkManageIp {
public:
    cNetworkManageIp();

    // At most 16 characters are kept.
    void SetIface(const char* pNewIface);
    // True on failure; a failed precheck changes nothing.
    bool AddIp(const IpSet_s* pNewSettings);

    bool PrecheckNewSettings();
    bool IfaceExists();
    void DeleteUserIps();
    void SplitLines();
    void DeleteAddresses();
    void DeleteGateway();
    bool ManageIp();
    bool SetDhcp();
    bool SetStaticIp();
    bool SetDns();

    // The name server file; tests point it at a private file.
    void SetResolvConfPath(const char* pPath) { pResolvConf = pPath; }

    char Cmd[128];
    char Iface[17];
    char CmdRetBuf[512];
    char* pLine[10];
    uint8_t NumLines;
    const IpSet_s* pIpSet;

private:
    const char* pResolvConf;
};
