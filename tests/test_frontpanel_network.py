"""End to end in the main board of a virtual unit: the address manager's
apply (through fpnetapply) puts a static address on eth0:0, follows a DHCP
lease on mac0 and goes back to static, with the address tools acting on the
board's own network and the host's network left alone; the menu program's
network page learns settings whose default route is already in place; and
the menu program applies every "SysInfo", so DHCP sent again renews the lease."""

import ctypes
import json
import os
import select
import subprocess

import pytest

from conftest import wait_until
from touchscreens import find, tap_text, texts
import unit as vunit
from Standins.common import contracts

STATIC = {"IpAddress": "10.20.30.40", "Netmask": "255.255.255.0", "Gateway": "10.20.30.1", "Dns": "10.20.30.2"}
OFFER = {"address": "192.168.50.23", "prefix": 24}
LEASED = {"IpAddress": "192.168.50.23", "Netmask": "255.255.255.0", "Gateway": "192.168.50.1",
          "Dns": "192.168.50.1", "IsDhcp": True}


@pytest.fixture(scope="module")
def fpnetapply(build_dir):
    path = vunit.find_binary(build_dir, "fpnetapply")
    if path is None:
        pytest.skip("fpnetapply is not built in %s (a build without the touch screens)" % build_dir)
    return path


class Applier:
    """fpnetapply in a board: one settings line in, one JSON answer out."""

    def __init__(self, board, binary, log_path):
        self.log = open(log_path, "ab")
        self.proc = subprocess.Popen(board.enter_argv([binary]), env=board.environment(), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.log)

    def apply(self, settings, timeout=30):
        self.proc.stdin.write((json.dumps(settings) + "\n").encode())
        self.proc.stdin.flush()
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        assert ready, "fpnetapply gave no answer"
        line = self.proc.stdout.readline()
        assert line, "fpnetapply ended (see %s)" % self.log.name
        return json.loads(line)

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.log.close()


def ipv4(board_or_host_ip):
    """{label: "a.b.c.d/n"} of every IPv4 address, and the default routes as (gateway, device)."""
    addrs = {}
    for dev in json.loads(board_or_host_ip("-j", "addr", "show").stdout or "[]"):
        for a in dev.get("addr_info", []):
            if a.get("family") == "inet":
                addrs.setdefault(a.get("label", dev["ifname"]), []).append("%s/%d" % (a["local"], a["prefixlen"]))
    routes = {(r.get("gateway"), r.get("dev"))
              for r in json.loads(board_or_host_ip("-j", "-4", "route", "show", "default").stdout or "[]")}
    return addrs, routes


def host_ip(*args):
    return subprocess.run(["ip"] + list(args), stdout=subprocess.PIPE, text=True, check=True)


def host_network():
    addrs, routes = ipv4(host_ip)
    links = sorted(d["ifname"] for d in json.loads(host_ip("-j", "link", "show").stdout))
    return addrs, routes, links


def in_order(lines, expected):
    """True when the expected lines appear in lines in that order."""
    it = iter(lines)
    return all(any(line == want for line in it) for want in expected)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def mac_drawn_for(eth0_mac):
    """The C library's generator seeded with eth0's last four bytes, big-endian;
    six draws modulo 256, the two low bits of the first cleared."""
    libc = ctypes.CDLL(None)
    libc.srand(int("".join(eth0_mac.split(":")[2:]), 16))
    drawn = [libc.rand() % 256 for _ in range(6)]
    drawn[0] &= 0xfc
    return ":".join("%02x" % b for b in drawn)


def test_static_dhcp_and_back_inside_the_main_board(make_unit, fpnetapply, tmp_path):
    host_before = host_network()
    u = make_unit(meters=0, programs=())
    board = u.board("main")
    root = os.path.join(board.dir, "root", "qor_sysapp")
    os.makedirs(root, exist_ok=True)
    with open(u.sim_path("main", "standins", "dhcp.offer.json"), "w") as f:
        json.dump(OFFER, f)
    app = Applier(board, fpnetapply, str(tmp_path / "fpnetapply.log"))
    try:
        # Static: the alias address and the default route are really there.
        seen = len(u.commands())
        answer = app.apply(STATIC)
        assert answer == {"failed": False, "reports": [dict(STATIC, IsDhcp=False)], "waiting": False,
                          "gateway": "10.20.30.1"}
        addrs, routes = ipv4(board.ip)
        assert addrs["eth0:0"] == ["10.20.30.40/24"]
        assert addrs["eth0"] == ["169.254.44.72/16"]
        assert routes == {("10.20.30.1", "eth0")}
        assert read(os.path.join(root, "static_dhcp")) == b"dhcp:N"
        # The board's ifconfig reports in the unit's own tool's form.
        rc, out = u.run("main", ["ifconfig", "eth0:0"])
        assert rc == 0 and "inet addr:10.20.30.40  Bcast:10.20.30.255  Mask:255.255.255.0" in out.splitlines()[1]
        assert in_order(u.commands()[seen:], [
            "dhclient -r mac0", "[stand-in] dhclient -r mac0",
            "ifconfig eth0:0 10.20.30.40 netmask 255.255.255.0",
            "[stand-in] ifconfig eth0:0 10.20.30.40 netmask 255.255.255.0",
            "route add default gw 10.20.30.1", "[stand-in] route add default gw 10.20.30.1",
            "route del -net 0.0.0.0 gw 192.168.1.1"])

        # DHCP: mac0 with a MAC of its own gets the offered lease, which the
        # manager reads back through ip and ifconfig and routes through.
        seen = len(u.commands())
        answer = app.apply({"IsDhcp": True})
        assert answer == {"failed": False, "reports": [LEASED], "waiting": False, "gateway": "192.168.50.1"}
        mac = read(os.path.join(root, "macvlan_macaddress"))
        assert len(mac) == 18 and mac[17:] == b"\0"
        mac = mac[:17].decode()
        eth0 = json.loads(board.ip("-j", "link", "show", "dev", "eth0").stdout)[0]["address"]
        assert mac == mac_drawn_for(eth0)
        link = json.loads(board.ip("-j", "-d", "link", "show", "dev", "mac0").stdout)[0]
        assert link["address"] == mac
        assert link["linkinfo"]["info_kind"] == "macvlan"
        addrs, routes = ipv4(board.ip)
        assert addrs.get("mac0") == ["192.168.50.23/24"]
        assert "eth0:0" not in addrs
        assert routes == {("192.168.50.1", "mac0")}
        assert read(os.path.join(root, "static_dhcp")) == b"dhcp:Y"
        rc, out = u.run("main", ["ifconfig", "mac0"])
        assert rc == 0 and out.splitlines()[0].split()[:5] == ["mac0", "Link", "encap:Ethernet", "HWaddr", mac.upper()]
        assert "inet addr:192.168.50.23  Bcast:192.168.50.255  Mask:255.255.255.0" in out.splitlines()[1]
        assert in_order(u.commands()[seen:], [
            "ifconfig eth0:0 down",
            "ip link add link eth0 mac0 address %s type macvlan" % mac,
            "[stand-in] ip link add link eth0 mac0 address %s type macvlan" % mac,
            "dhclient -4 -nw mac0", "[stand-in] dhclient -4 -nw mac0",
            "ip addr show mac0", "ifconfig mac0", "[stand-in] ifconfig mac0",
            "route del -net 0.0.0.0 gw 10.20.30.1",
            "route add default gw 192.168.50.1 mac0"])
        with open(u.sim_path("main", "standins", "dhclient.leases")) as f:
            assert {"bound": "mac0", "address": "192.168.50.23", "prefix": 24} in [json.loads(x) for x in f]

        # Static again ends the DHCP mode: lease released, mac0 and its MAC gone.
        answer = app.apply(STATIC)
        assert answer == {"failed": False, "reports": [dict(STATIC, IsDhcp=False)], "waiting": False,
                          "gateway": "10.20.30.1"}
        addrs, routes = ipv4(board.ip)
        assert "mac0" not in addrs and addrs["eth0:0"] == ["10.20.30.40/24"]
        assert routes == {("10.20.30.1", "eth0")}
        assert "mac0" not in [d["ifname"] for d in json.loads(board.ip("-j", "link", "show").stdout)]
        assert read(os.path.join(root, "static_dhcp")) == b"dhcp:N"
        assert not os.path.exists(os.path.join(root, "macvlan_macaddress"))
        with open(u.sim_path("main", "standins", "dhclient.leases")) as f:
            assert {"released": "mac0"} in [json.loads(x) for x in f]

        # A static apply during a DHCP wait ends the wait with its own report.
        answer = app.apply({"IsDhcp": True, "wait": False})
        assert answer["waiting"] is True and answer["reports"] == []
        answer = app.apply(dict(STATIC, Gateway="10.20.30.254"))
        assert answer == {"failed": False, "reports": [dict(STATIC, Gateway="10.20.30.254", IsDhcp=False)],
                          "waiting": False, "gateway": "10.20.30.254"}
        addrs, routes = ipv4(board.ip)
        assert routes == {("10.20.30.254", "eth0")}
    finally:
        app.close()

    # Nothing of it reached the host.
    assert host_network() == host_before
    addrs, routes, links = host_network()
    assert "mac0" not in links
    assert not any(a.startswith(("10.20.30.40/", "192.168.50.23/")) for v in addrs.values() for a in v)


def test_network_page_learns_settings_whose_route_the_address_tool_set(make_unit, build_dir):
    """The address tool puts the management address and default route in
    place at boot; the menu program's first apply of the same settings then
    finds the route there, which is no failure: the network page shows them."""
    if vunit.find_binary(build_dir, "panelmenu") is None:
        pytest.skip("panelmenu is not built in " + build_dir)
    u = make_unit(meters=0, programs=("procmon", "webapi"))
    for argv in (["ifconfig", "eth0:0", STATIC["IpAddress"], "netmask", STATIC["Netmask"]],
                 ["route", "add", "default", "gw", STATIC["Gateway"]]):
        rc, out = u.run("main", argv)
        assert rc == 0, out
    u.start_programs(["panelmenu"])
    tap_text(u, "main", "System \nOptions")
    tap_text(u, "main", "Network \nSettings")
    info = {"QORip_address": STATIC["IpAddress"], "QORmask_address": STATIC["Netmask"],
            "QORgateway_address": STATIC["Gateway"], "QORdns": STATIC["Dns"], "QORdhcp": "N"}
    # Sent once: every SysInfo is applied, and each apply holds the screen while its commands run.
    web = u.standin("webapi")
    port, topic = contracts.PORTS["Web"], contracts.WebServer.SysInfoTopic
    wait_until(lambda: web.call({"cmd": "subscribers", "on": port, "topic": topic})["subscriptions"] > 0,
               timeout=30, what="the menu program subscribing to SysInfo")
    assert web.call({"cmd": "publish", "on": port, "topic": topic, "payload": [info]})["subscriptions"] == 1
    menu = [p for p in u.processes if p.name == "panelmenu"][-1]
    # The route add was tried, and refused as the route is there.
    wait_until(lambda: "route add default gw " + STATIC["Gateway"] in u.commands(), timeout=30,
               what="the menu program applying the settings")
    shown = []
    wait_until(lambda: shown.__setitem__(slice(None), texts(u, "main")) or find(shown, STATIC["IpAddress"]),
               timeout=20, interval=0.3, what="the network page showing the unit's address")
    for value in (STATIC["Netmask"], STATIC["Gateway"], STATIC["Dns"]):
        assert find(shown, value), "%s not on the network page: %r" % (value, shown)
    assert not find(shown, "172.27.2.10"), shown
    assert "NETWORK_ERROR" not in menu.output(), menu.output()[-2000:]
    _, routes = ipv4(u.board("main").ip)
    assert routes == {(STATIC["Gateway"], "eth0")}


def test_menu_program_asks_for_a_new_lease_on_each_dhcp_sysinfo(make_unit, build_dir):
    """Each "SysInfo" is applied as it comes: the same DHCP settings sent again
    release the lease and ask anew, as an operator renews it; once sent, once asked."""
    if vunit.find_binary(build_dir, "panelmenu") is None:
        pytest.skip("panelmenu is not built in " + build_dir)
    u = make_unit(meters=0, programs=("procmon", "webapi"))
    os.makedirs(os.path.join(u.board("main").dir, "root", "qor_sysapp"), exist_ok=True)
    with open(u.sim_path("main", "standins", "dhcp.offer.json"), "w") as f:
        json.dump(OFFER, f)
    u.start_programs(["panelmenu"])
    web = u.standin("webapi")
    port, topic = contracts.PORTS["Web"], contracts.WebServer.SysInfoTopic
    wait_until(lambda: web.call({"cmd": "subscribers", "on": port, "topic": topic})["subscriptions"] > 0,
               timeout=30, what="the menu program subscribing to SysInfo")
    menu = [p for p in u.processes if p.name == "panelmenu"][-1]

    def count(line):
        return sum(c == line for c in u.commands())

    def leases():
        try:
            with open(u.sim_path("main", "standins", "dhclient.leases")) as f:
                return [json.loads(x) for x in f]
        except FileNotFoundError:
            return []

    routed = "route add default gw %s mac0" % LEASED["Gateway"]
    route = {(LEASED["Gateway"], "mac0")}
    for n in (1, 2):
        sent = web.call({"cmd": "publish", "on": port, "topic": topic, "payload": [{"QORdhcp": "Y"}]})
        assert sent["subscriptions"] == 1
        # The lease followed to its end: the default route through mac0.
        wait_until(lambda: count(routed) == n and ipv4(u.board("main").ip)[1] == route, timeout=30,
                   what="DHCP apply %d followed to its lease" % n)
        assert count("dhclient -4 -nw mac0") == n, menu.output()[-2000:]
        assert count("dhclient -r mac0") == n
    bound = [x for x in leases() if x.get("bound") == "mac0"]
    assert [x["address"] for x in bound] == [OFFER["address"]] * 2
    assert {"released": "mac0"} in leases()
    addrs, routes = ipv4(u.board("main").ip)
    assert addrs.get("mac0") == ["%s/%d" % (OFFER["address"], OFFER["prefix"])]
    assert routes == route
    assert "NETWORK_ERROR" not in menu.output(), menu.output()[-2000:]
