#!/usr/bin/python3
"""Discovery responder stand-in: answers discovery beacons on UDP port 9999 and
applies management settings requests for this board's MAC.

  A discovery request (a 552-byte beacon with "discovery" 1) is answered by a
  320-byte unit record, broadcast to port 9999 from the management address
  (eth0:0 or mac0, not 169.254.x.x) when there is one.
  A settings request ("discovery" 0, "change_ip" 1) naming this board's eth0
  MAC is checked strictly (every text ends inside its field; a DHCP request
  carries no addresses; a static one an address and netmask that form a host
  of a network, a gateway in it and a name server when given) and only then
  written to the interfaces file; everything else is recorded as refused.

Control commands (JSON on the --control REP socket):
  {"cmd": "answer", "id": 0, "extra_bytes": 0}  id and length change of the following answers
  {"cmd": "received"}                          -> {"received": [...]} beacons seen
  {"cmd": "applied"}                           -> {"applied": [...], "refused": [...]}
"""

import argparse
import ipaddress
import re
import signal
import socket
import subprocess
import sys

from Standins.common import control
from Standins.discovery import records

DOTTED = re.compile(r"^[0-9]{1,3}(\.[0-9]{1,3}){3}$")


MANAGEMENT = re.compile(r"\binet ([0-9.]+)/[0-9]+ .*\s(eth0:0|mac0)(\\|\s|$)")


def management_address():
    """(label, address) of the management interface, or (None, None)."""
    out = subprocess.run(["ip", "-4", "-o", "addr", "show"], capture_output=True, text=True).stdout
    found = (None, None)
    for line in out.splitlines():
        m = MANAGEMENT.search(line)
        if m and not m.group(1).startswith("169"):
            found = (m.group(2), m.group(1))
    return found


def own_mac():
    with open("/sys/class/net/eth0/address") as f:
        return f.read().strip()


def dotted(value):
    if not DOTTED.match(value):
        return None
    try:
        return ipaddress.IPv4Address(value)
    except ValueError:
        return None


def settings_problem(beacon):
    """None when the settings may be applied, else why not."""
    s = beacon["settings"]
    if any(b"\0" not in f for f in s["raw"]):
        return "a text runs to the end of its field"
    if s["dhcp"] not in (0, 1):
        return "dhcp is %d" % s["dhcp"]
    if s["dhcp"] == 1:
        return None
    ip, mask = dotted(s["ipaddr"]), dotted(s["mask"])
    if ip is None or int(ip) in (0, 0xFFFFFFFF):
        return "bad address %r" % s["ipaddr"]
    if mask is None or int(mask) in (0, 0xFFFFFFFF):
        return "bad netmask %r" % s["mask"]
    inverted = ~int(mask) & 0xFFFFFFFF
    if inverted & (inverted + 1):
        return "netmask %r is not contiguous" % s["mask"]
    host = int(ip) & inverted
    if host in (0, inverted) or int(ip) & int(mask) == 0:
        return "address %s is no host of netmask %s" % (ip, mask)
    if s["gw"]:
        gw = dotted(s["gw"])
        if gw is None or int(gw) in (0, 0xFFFFFFFF) or int(gw) & int(mask) != int(ip) & int(mask) or gw == ip:
            return "bad gateway %r" % s["gw"]
    if s["dns"]:
        dns = dotted(s["dns"])
        if dns is None or int(dns) in (0, 0xFFFFFFFF):
            return "bad name server %r" % s["dns"]
    return None


def interfaces_text(s):
    text = "auto lo\niface lo inet loopback\n\nauto eth0\n"
    if s["dhcp"] == 1:
        return text + "iface eth0 inet dhcp\n"
    text += "iface eth0 inet static\n"
    for key, name in (("ipaddr", "address"), ("mask", "netmask"), ("gw", "gateway"), ("dns", "dns-nameserver")):
        if s[key]:
            text += "%s %s\n" % (name, s[key])
    return text


class Responder:
    def __init__(self, args, recorder):
        self.args = args
        self.recorder = recorder
        self.answer_id = 0
        self.extra_bytes = 0
        self.received = []
        self.applied = []
        self.refused = []

    def answer(self, sock_for):
        label, address = management_address()
        record = records.pack_netinfo(
            id=self.answer_id, version="1.0.0", name=label or "", ifaaddr=address or "",
            maskaddr="255.255.255.0" if address else "", macaddr=own_mac(), fwver=self.args.fwver,
            serial=self.args.serial, unit_name=self.args.name, model="qOR-Mirno", dhcp=0)
        if self.extra_bytes >= 0:
            record += bytes(self.extra_bytes)
        else:
            record = record[:self.extra_bytes]
        out = sock_for(address)
        try:
            out.sendto(record, ("255.255.255.255", records.PORT))
        finally:
            out.close()

    def beacon(self, data, sender, sock_for):
        beacon = records.unpack_beacon(data)
        if beacon is None:
            return  # answers of other units, or nothing of ours
        self.received.append({k: v for k, v in beacon.items() if k != "settings"} | {"from": sender})
        if beacon["discovery"] == 1:
            self.answer(sock_for)
            return
        if beacon["change_ip"] != 1 or beacon["mac"] != own_mac():
            return
        settings = {k: v for k, v in beacon["settings"].items() if k != "raw"}
        problem = settings_problem(beacon)
        if problem:
            self.refused.append(dict(settings, reason=problem))
            self.recorder.add({"refused": settings, "reason": problem})
            print("RESPONDER : settings refused: %s" % problem, flush=True)
            return
        with open(self.args.interfaces, "w") as f:
            f.write(interfaces_text(settings))
        self.applied.append(settings)
        self.recorder.add({"applied": settings})
        print("RESPONDER : settings applied: %s" % settings, flush=True)

    def handle(self, cmd):
        kind = cmd.get("cmd")
        if kind == "answer":
            answer_id, extra = cmd.get("id", 0), cmd.get("extra_bytes", 0)
            if not isinstance(answer_id, int) or not isinstance(extra, int) or not -320 < extra <= 1000:
                return "answer takes an int id and extra_bytes from -319 to 1000"
            self.answer_id, self.extra_bytes = answer_id, extra
            return {}
        if kind == "received":
            return {"received": self.received}
        if kind == "applied":
            return {"applied": self.applied, "refused": self.refused}
        return "unknown command %r" % (kind,)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--control", required=True)
    parser.add_argument("--serial", default="B00042")
    parser.add_argument("--name", default="Peer Unit")
    parser.add_argument("--fwver", default="2.4.1")
    parser.add_argument("--interfaces", default="/etc/network/interfaces")
    parser.add_argument("--device", default="eth0")
    parser.add_argument("--record", help="file of applied and refused settings, one JSON line each")
    args = parser.parse_args(argv)

    import zmq
    ctx = zmq.Context()
    ctl = ctx.socket(zmq.REP)
    control.bind(ctl, args.control)
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    udp.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    udp.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, args.device.encode())
    udp.bind(("0.0.0.0", records.PORT))

    def sock_for(address):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, args.device.encode())
        s.bind((address or "0.0.0.0", 0))
        return s

    responder = Responder(args, control.Recorder(args.record))
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    print("RESPONDER : UDP %d on %s, control %s" % (records.PORT, args.device, args.control), flush=True)
    poller = zmq.Poller()
    poller.register(ctl, zmq.POLLIN)
    poller.register(udp.fileno(), zmq.POLLIN)
    while not stopping:
        try:
            ready = dict(poller.poll(500))
        except zmq.ZMQError:
            continue
        if udp.fileno() in ready:
            data, sender = udp.recvfrom(2048)
            responder.beacon(data, sender[0], sock_for)
        if ctl in ready:
            control.serve_one(ctl, responder.handle)
    udp.close()
    ctl.close(0)
    ctx.term()
    return 0


if __name__ == "__main__":
    sys.exit(main())
