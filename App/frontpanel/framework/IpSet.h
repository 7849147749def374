#pragma once
// The management-port settings, as the web server, the network page and the
// address manager exchange them.

struct IpSet_st {
    char IpAddress[16];
    char Netmask[16];
    char Gateway[16];
    char Dns[16];
    bool IsDhcp;
};
