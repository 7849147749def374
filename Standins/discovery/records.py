"""The UDP records of unit discovery on port 9999 (little-endian integers,
NUL-padded text fields), for the stand-in and the tests."""

import struct

from Standins.common import contracts

PORT = contracts.PORTS["Discovery"]
# network_t: ipaddr, netmask, gateway, dns_nameserver, dhcp, unit_name
NETWORK = struct.Struct("<32s32s32s32si20s")
# netinfo_t: id, version, name, ifaaddr, maskaddr, brdaddr, gateway, macaddr,
# dnsserver, type, fwver, serial, unit_name, model, padding, dhcp, self
NETINFO = struct.Struct("<i6s16s32s32s32s32s32s32s32s10s10s20s20s2xii")
NETINFO_FIELDS = ("id", "version", "name", "ifaaddr", "maskaddr", "brdaddr", "gateway", "macaddr", "dnsserver",
                  "type", "fwver", "serial", "unit_name", "model", "dhcp", "self")
# beacon_t: discovery, macaddr, version, initial, padding, blink, change_ip,
# unit_name, then network_t and netinfo_t
BEACON_HEAD = struct.Struct("<i32s10s20s2xiii")
BEACON_SIZE = BEACON_HEAD.size + NETWORK.size + NETINFO.size
assert (NETWORK.size, NETINFO.size, BEACON_SIZE) == (152, 320, 552)


def text(field):
    """A text field up to its first NUL, bytes that are not UTF-8 replaced."""
    return field.split(b"\0", 1)[0].decode("utf-8", "replace")


def field(value, size):
    """A text cut to size - 1 bytes and NUL-padded."""
    return value.encode("utf-8")[:size - 1]


def pack_netinfo(**values):
    sizes = {"version": 6, "name": 16, "fwver": 10, "serial": 10, "unit_name": 20, "model": 20}
    out = []
    for name in NETINFO_FIELDS:
        if name in ("id", "dhcp", "self"):
            out.append(int(values.get(name, 0)))
        else:
            out.append(field(values.get(name, ""), sizes.get(name, 32)))
    return NETINFO.pack(*out)


def unpack_beacon(data):
    """The beacon's fields as a dict; None unless exactly a beacon's size."""
    if len(data) != BEACON_SIZE:
        return None
    discovery, mac, version, initial, blink, change_ip, unit_name = BEACON_HEAD.unpack_from(data, 0)
    ip, mask, gw, dns, dhcp, name = NETWORK.unpack_from(data, BEACON_HEAD.size)
    return {"discovery": discovery, "mac": text(mac), "version": text(version), "initial": text(initial),
            "blink": blink, "change_ip": change_ip,
            "settings": {"raw": (ip, mask, gw, dns), "ipaddr": text(ip), "mask": text(mask), "gw": text(gw),
                         "dns": text(dns), "dhcp": dhcp}}


def pack_beacon(discovery=1, mac="", change_ip=0, settings=None):
    head = BEACON_HEAD.pack(discovery, field(mac, 32), b"1.0.0", b"TarvelqOR", 0, change_ip, 0)
    s = settings or {}
    net = NETWORK.pack(field(s.get("ipaddr", ""), 32), field(s.get("mask", ""), 32), field(s.get("gw", ""), 32),
                       field(s.get("dns", ""), 32), int(s.get("dhcp", 0)), b"")
    return head + net + bytes(NETINFO.size)
