"""Board stand-ins for the address tools whose answers the unit's programs read.

Run by a board's command stand-in (cmd_standin.sh), inside the board only:

  nettools.py ifconfig [-a | IFACE]
      the interface report in the form of the unit's own ifconfig
      ("inet addr:A  Bcast:B  Mask:M"), built from the board's real
      interfaces; an alias such as eth0:0 is the address of that label.
  nettools.py dhclient [options] IFACE...
      plays the DHCP client and server: with -r or -x the interfaces' IPv4
      addresses are released; otherwise the interface is brought up and, when
      <sim root>/standins/dhcp.offer.json exists, the offered address is
      bound on it before the command returns (as if the server answered at
      once; -nw changes nothing). No route is set: the programs install the
      default route themselves.

The offer: {"address": "192.168.50.23", "prefix": 24}. Every lease granted
or released is appended to <sim root>/standins/dhclient.leases, one JSON line.
"""

import ipaddress
import json
import os
import shutil
import subprocess
import sys

REAL_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"


def real_ip():
    path = shutil.which("ip", path=REAL_PATH)
    if path is None:
        sys.exit("ip is missing (iproute2)")
    return path


def ip_json(*args):
    r = subprocess.run([real_ip(), "-j"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if r.returncode != 0 or not r.stdout.strip():
        return None
    return json.loads(r.stdout)


def ip(*args):
    return subprocess.run([real_ip()] + list(args), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True).returncode


def sim_root():
    return os.environ.get("UNIT_SIM_ROOT", "")


# -- ifconfig -----------------------------------------------------------------

def _size(n):
    for unit, div in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if n >= div:
            return "%.1f %s" % (n / div, unit)
    return "%.1f B" % n


def report(label, link, addr):
    """One interface (or alias) in the older ifconfig form."""
    lines = []
    if link.get("link_type") == "loopback":
        lines.append("%-10sLink encap:Local Loopback  " % label)
    else:
        lines.append("%-10sLink encap:Ethernet  HWaddr %s  " % (label, link.get("address", "").upper()))
    if addr is not None:
        net = ipaddress.ip_interface("%s/%d" % (addr["local"], addr["prefixlen"]))
        text = "          inet addr:%s  " % addr["local"]
        if addr.get("broadcast"):
            text += "Bcast:%s  " % addr["broadcast"]
        text += "Mask:%s" % net.netmask
        lines.append(text)
    flags = link.get("flags", [])
    words = [f for f in ("UP", "BROADCAST", "LOOPBACK") if f in flags]
    if "LOWER_UP" in flags and "UP" in flags:
        words.append("RUNNING")
    if "MULTICAST" in flags:
        words.append("MULTICAST")
    lines.append("          %s  MTU:%d  Metric:1" % (" ".join(words), link.get("mtu", 1500)))
    if ":" not in label:
        st = link.get("stats64", {})
        rx, tx = st.get("rx", {}), st.get("tx", {})
        lines.append("          RX packets:%d errors:%d dropped:%d overruns:%d frame:0" % (
            rx.get("packets", 0), rx.get("errors", 0), rx.get("dropped", 0), rx.get("over_errors", 0)))
        lines.append("          TX packets:%d errors:%d dropped:%d overruns:0 carrier:%d" % (
            tx.get("packets", 0), tx.get("errors", 0), tx.get("dropped", 0), tx.get("carrier_errors", 0)))
        lines.append("          collisions:%d txqueuelen:%d " % (tx.get("collisions", 0), link.get("txqlen", 0)))
        lines.append("          RX bytes:%d (%s)  TX bytes:%d (%s)" % (
            rx.get("bytes", 0), _size(rx.get("bytes", 0)), tx.get("bytes", 0), _size(tx.get("bytes", 0))))
    return "\n".join(lines) + "\n\n"


def entries():
    """(label, link, IPv4 address or None) for every interface and alias."""
    links = {l["ifname"]: l for l in ip_json("-s", "link", "show") or []}
    out = []
    for dev in ip_json("addr", "show") or []:
        link = dict(links.get(dev["ifname"], {}), **{k: v for k, v in dev.items() if k != "addr_info"})
        v4 = [a for a in dev.get("addr_info", []) if a.get("family") == "inet"]
        own = [a for a in v4 if a.get("label", dev["ifname"]) == dev["ifname"]]
        out.append((dev["ifname"], link, own[0] if own else None))
        for a in v4:
            if a.get("label", dev["ifname"]) != dev["ifname"]:
                out.append((a["label"], link, a))
    return out


def ifconfig(args):
    everything = args == ["-a"]
    wanted = None if not args or everything else args[0]
    found = False
    for label, link, addr in entries():
        if wanted is not None and label != wanted:
            continue
        if wanted is None and not everything and "UP" not in link.get("flags", []):
            continue
        found = True
        sys.stdout.write(report(label, link, addr))
    if wanted is not None and not found:
        sys.stderr.write("%s: error fetching interface information: Device not found\n" % wanted)
        return 1
    return 0


# -- dhclient -----------------------------------------------------------------

WITH_VALUE = {"-cf", "-lf", "-pf", "-sf", "-s", "-g", "-p", "-e", "--timeout"}


def record(entry):
    path = os.path.join(sim_root(), "standins", "dhclient.leases")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "a") as f:
        f.write(json.dumps(entry) + "\n")


def offer():
    try:
        with open(os.path.join(sim_root(), "standins", "dhcp.offer.json")) as f:
            data = json.load(f)
        return ipaddress.ip_interface("%s/%d" % (data["address"], int(data.get("prefix", 24))))
    except (OSError, ValueError, KeyError, TypeError):
        return None


def dhclient(args):
    release = False
    ifaces = []
    i = 0
    while i < len(args):
        a = args[i]
        if a in ("-r", "-x"):
            release = True
        elif a in WITH_VALUE:
            i += 1
        elif not a.startswith("-"):
            ifaces.append(a)
        i += 1
    for iface in ifaces:
        if ip_json("link", "show", "dev", iface) is None:
            continue
        if release:
            if ip("-4", "addr", "flush", "dev", iface) == 0:
                record({"released": iface})
            continue
        ip("link", "set", "dev", iface, "up")
        lease = offer()
        if lease is None:
            continue
        if ip("addr", "replace", str(lease), "brd", str(lease.network.broadcast_address), "dev", iface) == 0:
            record({"bound": iface, "address": str(lease.ip), "prefix": lease.network.prefixlen})
    return 0


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("ifconfig", "dhclient"):
        sys.exit("usage: nettools.py ifconfig|dhclient ARGS...")
    tool, args = sys.argv[1], sys.argv[2:]
    return ifconfig(args) if tool == "ifconfig" else dhclient(args)


if __name__ == "__main__":
    sys.exit(main())
