/*
 * Converts discovery records between memory and their wire form. Positions come from offsetof, so
 * the structs' layout is the wire layout and their integers alone need byte conversion. Incoming
 * records are checked for size before a byte is read; outgoing ones are copied whole and then have
 * each integer rewritten.
 */
#include "BeaconRecords.h"

#include <cstring>

namespace {
int32_t Le32(const uint8_t* p) {
    // Bytes 01 02 00 00 give 0x0201, or 513. Each byte is widened to unsigned first, as shifting a
    // promoted int by 24 could reach the sign bit.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void PutLe32(uint8_t* p, int32_t Value) {
    const uint32_t V = static_cast<uint32_t>(Value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(V >> (8 * i));
}

// Text fields of the answer record, each cut to its size.
template <size_t N>
void CopyText(char (&Field)[N], const uint8_t* pData, size_t Offset) {
    std::memcpy(Field, pData + Offset, N);
    // Overwrites the last byte even if it held text: the 6-byte version field keeps five
    // characters, just enough for "1.0.0".
    Field[N - 1] = '\0';
}
}  // namespace

void SetField(char* pField, size_t Size, const char* pText) {
    // Clearing first supplies both the terminator and the zero tail, so no old bytes stay in the
    // field.
    std::memset(pField, 0, Size);
    if (pText == nullptr || Size == 0) return;
    std::strncpy(pField, pText, Size - 1);
}

std::string FieldText(const char* pField, size_t Size) {
    size_t Length = 0;
    while (Length < Size && pField[Length] != '\0') ++Length;
    return std::string(pField, Length);
}

bool ParseNetinfo(const uint8_t* pData, size_t Size, netinfo_t* pOut) {
    // On refusal *pOut is left untouched, so callers must not read it.
    if (pData == nullptr || pOut == nullptr || Size != sizeof(netinfo_t)) return true;
    netinfo_t& R = *pOut;
    // Also clears the padding, which is not copied from the datagram.
    std::memset(&R, 0, sizeof(R));
    R.id = Le32(pData + offsetof(netinfo_t, id));
    CopyText(R.version, pData, offsetof(netinfo_t, version));
    CopyText(R.name, pData, offsetof(netinfo_t, name));
    CopyText(R.ifaaddr, pData, offsetof(netinfo_t, ifaaddr));
    CopyText(R.maskaddr, pData, offsetof(netinfo_t, maskaddr));
    CopyText(R.brdaddr, pData, offsetof(netinfo_t, brdaddr));
    CopyText(R.gateway, pData, offsetof(netinfo_t, gateway));
    CopyText(R.macaddr, pData, offsetof(netinfo_t, macaddr));
    CopyText(R.dnsserver, pData, offsetof(netinfo_t, dnsserver));
    CopyText(R.type, pData, offsetof(netinfo_t, type));
    CopyText(R.fwver, pData, offsetof(netinfo_t, fwver));
    CopyText(R.serial, pData, offsetof(netinfo_t, serial));
    CopyText(R.unit_name, pData, offsetof(netinfo_t, unit_name));
    CopyText(R.model, pData, offsetof(netinfo_t, model));
    R.dhcp = Le32(pData + offsetof(netinfo_t, dhcp));
    R.self = Le32(pData + offsetof(netinfo_t, self));
    return false;
}

void EncodeBeacon(const beacon_t& Beacon, uint8_t (&Out)[sizeof(beacon_t)]) {
    // Text and padding go out exactly as they are, so callers zero the beacon before filling it.
    std::memcpy(Out, &Beacon, sizeof(Beacon));
    // Integers little-endian whatever the processor.
    PutLe32(Out + offsetof(beacon_t, discovery), Beacon.discovery);
    PutLe32(Out + offsetof(beacon_t, blink), Beacon.blink);
    PutLe32(Out + offsetof(beacon_t, change_ip), Beacon.change_ip);
    PutLe32(Out + offsetof(beacon_t, unit_name), Beacon.unit_name);
    // Nested fields add two offsets: 80 for netsettings plus 128 for dhcp puts this integer at
    // byte 208.
    PutLe32(Out + offsetof(beacon_t, netsettings) + offsetof(network_t, dhcp), Beacon.netsettings.dhcp);
    PutLe32(Out + offsetof(beacon_t, netinfo) + offsetof(netinfo_t, id), Beacon.netinfo.id);
    PutLe32(Out + offsetof(beacon_t, netinfo) + offsetof(netinfo_t, dhcp), Beacon.netinfo.dhcp);
    PutLe32(Out + offsetof(beacon_t, netinfo) + offsetof(netinfo_t, self), Beacon.netinfo.self);
}
