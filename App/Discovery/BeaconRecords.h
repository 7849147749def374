#pragma once
// The UDP records of unit discovery on port 9999: raw fixed layouts,
// little-endian 32-bit integers and NUL-padded text fields.

#include <Contracts/Wire.h>

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint16_t DISCOVERY_PORT = static_cast<uint16_t>(Wire::Ports::Discovery.Number);
constexpr const char* RECORD_VERSION = "1.0.0";
constexpr const char* BEACON_INITIAL = "TarvelqOR";
constexpr const char* UNIT_MODEL = "qOR-Mirno";

struct network_t {
    char ipaddr[32];
    char netmask[32];
    char gateway[32];
    char dns_nameserver[32];
    int32_t dhcp;
    char unit_name[20];
};

struct netinfo_t {
    int32_t id;
    char version[6];
    char name[16];
    char ifaaddr[32];
    char maskaddr[32];
    char brdaddr[32];
    char gateway[32];
    char macaddr[32];
    char dnsserver[32];
    char type[32];
    char fwver[10];
    char serial[10];
    char unit_name[20];
    char model[20];
    char padding[2];
    int32_t dhcp;
    int32_t self;
};

struct beacon_t {
    int32_t discovery;
    char macaddr[32];
    char version[10];
    char initial[20];
    char padding[2];
    int32_t blink;
    int32_t change_ip;
    int32_t unit_name;
    network_t netsettings;
    netinfo_t netinfo;
};

static_assert(sizeof(network_t) == 152, "network_t is 152 bytes");
static_assert(offsetof(network_t, dhcp) == 128 && offsetof(network_t, unit_name) == 132, "network_t layout");
static_assert(sizeof(netinfo_t) == 320, "netinfo_t is 320 bytes");
static_assert(offsetof(netinfo_t, fwver) == 250 && offsetof(netinfo_t, model) == 290 &&
                  offsetof(netinfo_t, dhcp) == 312 && offsetof(netinfo_t, self) == 316,
              "netinfo_t layout");
static_assert(sizeof(beacon_t) == 552, "beacon_t is 552 bytes");
static_assert(offsetof(beacon_t, blink) == 68 && offsetof(beacon_t, netsettings) == 80 &&
                  offsetof(beacon_t, netinfo) == 232,
              "beacon_t layout");

// Copies a text into a fixed field: at most Size - 1 bytes, the rest zero.
void SetField(char* pField, size_t Size, const char* pText);
// The text of a fixed field, up to its first NUL or its end.
std::string FieldText(const char* pField, size_t Size);
#define FIELD_TEXT(Record, Member) FieldText((Record).Member, sizeof((Record).Member))

// A received answer: accepted only at exactly sizeof(netinfo_t) bytes; every
// text field is cut to its size with a NUL in its last byte, so nothing read
// from it runs past its field. True when the datagram is refused.
bool ParseNetinfo(const uint8_t* pData, size_t Size, netinfo_t* pOut);

// The beacon as it goes on the wire.
void EncodeBeacon(const beacon_t& Beacon, uint8_t (&Out)[sizeof(beacon_t)]);
