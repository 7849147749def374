"""Subscribers that send a publisher more than it should keep: one oversized
subscription (10 MB), or a flood of small distinct ones (50,000 of 200 bytes,
10 MB on the wire), sent to every TCP port of the contracts that a program of
the unit binds, and the oversized one to every ipc endpoint a program of the
unit publishes on. The publisher drops that connection before it stores much,
the program's resident memory stays within a few MB, and the endpoint still
serves a subscriber of normal size.

The ports come from the contracts' list and their owners from the running
unit (the processes listening on them); the ipc endpoints from the board's
listening Unix sockets. So a port or endpoint added later is covered without
a change here. One whose owner is a stand-in of an outside party is skipped;
a contracts' port that no process of the unit binds fails the test."""

import json
import os
import socket
import struct
import subprocess

import pytest

from conftest import UnitMaker, wait_until
import programs as program_table
import sandbox
import unit as vunit
from Standins.common import contracts
from test_bad_input import rss_kb
from test_benchtest import Console

BIG = 10 * 1024 * 1024
# What a program may grow by over all the ports it owns (ZeroMQ's and the
# allocator's buffers); a subscription kept whole grows it by hundreds of MB.
RSS_GROWTH_KB = 64 * 1024
# A flood of small distinct subscriptions; kept, it costs a publisher about
# 300 MB, where a publisher may grow by a few MB.
FLOOD_COUNT = 50000
FLOOD_BYTES = 200
FLOOD_GROWTH_KB = 8 * 1024
PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "subscriber_probe.py")
PYTHON = "/usr/bin/python3"
STANDINS = {p.name for p in program_table.PROGRAMS if p.standin}
# The unit's own programs that keep running (not the stand-ins, not the address tool).
UNIT_PROGRAMS = [p.name for p in program_table.PROGRAMS if not p.standin and not p.oneshot]


def _address(hex_text):
    """The address of /proc/net/tcp's form: 32-bit words in host order."""
    raw = b"".join(struct.pack("<I", int(hex_text[i:i + 8], 16)) for i in range(0, len(hex_text), 8))
    return socket.inet_ntop(socket.AF_INET if len(raw) == 4 else socket.AF_INET6, raw)


def bound_ports(pid):
    """{port: listening address} of the TCP ports the process listens on and
    the UDP ports it is bound to."""
    inodes = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if link.startswith("socket:["):
                inodes.add(link[len("socket:["):-1])
    except OSError:
        return {}
    found = {}
    for proto in ("tcp", "tcp6", "udp", "udp6"):
        try:
            with open("/proc/%d/net/%s" % (pid, proto)) as f:
                lines = f.read().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            local, state, inode = fields[1], fields[3], fields[9]
            if inode not in inodes or (proto.startswith("tcp") and state != "0A"):
                continue
            address, port = local.split(":")
            found[int(port, 16)] = (proto[:3], _address(address))
    return found


class Owner:
    def __init__(self, name, board, pid, proto, address):
        self.name = name
        self.board = board
        self.pid = pid
        self.proto = proto
        self.address = address

    @property
    def program(self):
        return self.name.split(".")[0]


def owners(unit, processes):
    """{port: [Owner]} of the contracts' ports, over the unit's processes."""
    table = {}
    for name, board, pid in processes:
        for port, (proto, address) in bound_ports(pid).items():
            if port in contracts.PORTS.values():
                table.setdefault(port, []).append(Owner(name, board, pid, proto, address))
    return table


def listening(board):
    """{inode: (kind, address or path, port)} of every listening socket in the
    board's network namespace: TCP ("tcp", address, port) and Unix sockets
    with a path ("ipc", path, None)."""
    found = {}
    for proto in ("tcp", "tcp6"):
        with open("/proc/%d/net/%s" % (board.init_pid, proto)) as f:
            for line in f.read().splitlines()[1:]:
                fields = line.split()
                if fields[3] == "0A":
                    address, port = fields[1].split(":")
                    found[fields[9]] = ("tcp", _address(address), int(port, 16))
    with open("/proc/%d/net/unix" % board.init_pid) as f:
        for line in f.read().splitlines()[1:]:
            fields = line.split()
            # Flags 00010000: accepting connections; a path of its own.
            if len(fields) >= 8 and int(fields[3], 16) & 0x10000 and fields[7].startswith("/"):
                found[fields[6]] = ("ipc", fields[7], None)
    return found


def socket_owners(processes):
    """{socket inode: [(name, pid)]} over the processes' descriptors."""
    owners_of = {}
    for name, _, pid in processes:
        try:
            fds = os.listdir("/proc/%d/fd" % pid)
        except OSError:
            continue
        for fd in fds:
            try:
                link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if link.startswith("socket:["):
                owners_of.setdefault(link[len("socket:["):-1], []).append((name, pid))
    return owners_of


def processes_of(unit, console):
    """(name, board, pid) of every process of the running unit, the console's too."""
    procs = [(p.name, p.board, p.pid) for p in unit.processes if p.running() and p.pid]
    if console is not None:
        procs += [("benchtest", "main", pid) for pid in sandbox.children_of(console.proc.pid)]
    return procs


def endpoint_of(unit, board, kind, where, port):
    if kind == "ipc":
        return "ipc://" + where
    host = unit.board(board).address if where in ("0.0.0.0", "::") else where
    return "tcp://%s:%d" % (host, port)


def unit_sockets(unit, console):
    """The listening sockets of every board, each as (board, endpoint, owner,
    pid): owner is the name of the unit's program holding it, or None with
    the holders' names when none is one of the unit's (a stand-in, or a
    process the unit does not know, named by its command line)."""
    procs = processes_of(unit, console)
    known = {pid for _, _, pid in procs}
    found = []
    for board_name, board in unit.boards.items():
        netns = sandbox.netns_of(board.init_pid)
        # Every process of the board's network, known or not.
        strangers = []
        for entry in os.listdir("/proc"):
            if entry.isdigit() and int(entry) not in known and sandbox.netns_of(int(entry)) == netns:
                try:
                    with open("/proc/%s/cmdline" % entry, "rb") as f:
                        strangers.append((f.read().replace(b"\0", b" ").decode(errors="replace").strip(),
                                          board_name, int(entry)))
                except OSError:
                    pass
        holders = socket_owners([p for p in procs if p[1] == board_name] + strangers)
        for inode, (kind, where, port) in sorted(listening(board).items(), key=lambda i: str(i[1])):
            names = holders.get(inode, [])
            ours = [(n, pid) for n, pid in names if n.split(".")[0] in UNIT_PROGRAMS + program_table.TOOLS]
            endpoint = endpoint_of(unit, board_name, kind, where, port)
            if ours:
                found.append((board_name, endpoint, ours[0][0], ours[0][1]))
            else:
                found.append((board_name, endpoint, None, [n for n, _ in names]))
    return found


# The type a peer of a socket of each type gives in its greeting.
PEER_OF = {"PUB": "SUB", "XPUB": "SUB", "SUB": "PUB", "XSUB": "PUB", "REQ": "DEALER", "REP": "DEALER",
           "DEALER": "DEALER", "ROUTER": "DEALER", "PAIR": "PAIR", "PUSH": "PULL", "PULL": "PUSH"}


def peer_type(unit, board, endpoint, **kw):
    """The socket type of the endpoint's owner as it says in its greeting
    ("PUB" or "XPUB" for a publisher); None when it takes no peer."""
    for ours in ("SUB", "PUB", "DEALER"):
        # A peer of the wrong type may be dropped before the owner's greeting.
        answer = probe(unit, board, endpoint, timeout=5, socket_type=ours, **kw)
        if answer["handshake"]:
            return answer["peer_type"]
    return None


def probe(unit, board, endpoint, subscription_bytes=0, timeout=20, flood=0, source=None, socket_type="SUB"):
    argv = [PYTHON, PROBE, endpoint, "--subscription-bytes", str(subscription_bytes), "--timeout", str(timeout),
            "--flood", str(flood), "--socket-type", socket_type]
    if source:
        argv += ["--source", source]
    b = unit.board(board)
    r = subprocess.run(b.enter_argv(argv), env=b.environment(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=timeout + 30)
    assert r.returncode == 0, r.stderr.decode(errors="replace")
    return json.loads(r.stdout)


@pytest.fixture(scope="module")
def full_unit(build_dir, tmp_path_factory):
    missing = [p for p in UNIT_PROGRAMS + program_table.TOOLS if vunit.find_binary(build_dir, p) is None]
    if missing:
        pytest.skip("not built: " + ", ".join(missing))
    maker = UnitMaker(build_dir, str(tmp_path_factory.mktemp("units")))
    console = None
    try:
        unit = maker(meters=1, programs=[p.name for p in program_table.PROGRAMS])
        console = Console(unit)
        yield unit, console
    finally:
        if console is not None:
            console.close()
        maker.stop_all()


def bound_contract_ports(unit, console):
    """{port: [Owner]} once every port of the contracts is bound."""
    ports = sorted(set(contracts.PORTS.values()))
    table = {}

    def all_bound():
        table.clear()
        table.update(owners(unit, processes_of(unit, console)))
        return all(p in table for p in ports)
    try:
        wait_until(all_bound, timeout=90, interval=0.5, what="every port of the contracts bound")
    except AssertionError:
        raise AssertionError("no process of the unit binds port(s) %s" % [p for p in ports if p not in table])
    return table


def check_still_up(unit, console, tested, growth_kb):
    """Nothing was taken in later either, and every program is still up."""
    first = {}
    for _, name, before, _ in tested:
        first.setdefault(name, before)
    for name, base in first.items():
        pid = next(pid for n, _, pid in processes_of(unit, console) if n == name)
        assert rss_kb(pid) < base + growth_kb, "%s grew from %d kB to %d kB" % (name, base, rss_kb(pid))
    for p in unit.processes:
        if p.name.split(".")[0] in UNIT_PROGRAMS:
            assert p.running(), p.name + " ended:\n" + p.output()[-2000:]
    assert console.running(), console.output[-2000:]


def test_every_publisher_drops_an_oversized_subscription(full_unit):
    unit, console = full_unit
    table = bound_contract_ports(unit, console)
    ports = sorted(table)

    tested, skipped, faults = [], [], []
    for port in ports:
        for owner in table[port]:
            if owner.program in STANDINS:
                skipped.append((port, owner.name))
                continue
            assert owner.proto == "tcp", "%s binds %d for %s" % (owner.name, port, owner.proto)
            host = unit.board(owner.board).address if owner.address in ("0.0.0.0", "::") else owner.address
            endpoint = "tcp://%s:%d" % (host, port)
            before = rss_kb(owner.pid)
            attack = probe(unit, owner.board, endpoint, subscription_bytes=BIG)
            after = rss_kb(owner.pid)
            normal = probe(unit, owner.board, endpoint)
            line = "%s on %s: %d kB before, %d kB after" % (owner.name, endpoint, before, after)
            print(line, attack, normal)
            tested.append((port, owner.name, before, after))
            if not attack["handshake"]:
                faults.append(line + ": took no subscriber")
            elif not attack["dropped"]:
                faults.append(line + ": kept the oversized subscription")
            if after >= before + RSS_GROWTH_KB:
                faults.append(line + ": grew")
            if not normal["handshake"] or normal["dropped"]:
                faults.append(line + ": no longer serves a subscriber %r" % normal)
    assert not faults, "\n".join(faults)
    print("tested:", tested, "skipped (stand-ins):", skipped)
    assert tested
    check_still_up(unit, console, tested, RSS_GROWTH_KB)


def test_every_ipc_publisher_drops_an_oversized_subscription(full_unit):
    unit, console = full_unit
    bound_contract_ports(unit, console)
    tested, skipped, faults = [], [], []
    for board, endpoint, name, pid in unit_sockets(unit, console):
        if not endpoint.startswith("ipc://"):
            continue
        if name is None:
            skipped.append((endpoint, pid))
            continue
        kind = peer_type(unit, board, endpoint)
        if kind is None:
            faults.append("%s on %s takes no peer at all" % (name, endpoint))
            continue
        if kind not in ("PUB", "XPUB"):
            # A subscriber's or a request's endpoint: it takes no subscriptions.
            skipped.append((endpoint, name, kind))
            continue
        before = rss_kb(pid)
        attack = probe(unit, board, endpoint, subscription_bytes=BIG)
        after = rss_kb(pid)
        normal = probe(unit, board, endpoint)
        line = "%s on %s: %d kB before, %d kB after" % (name, endpoint, before, after)
        print(line, attack, normal)
        tested.append((endpoint, name, before, after))
        if not attack["dropped"]:
            faults.append(line + ": kept the oversized subscription")
        if after >= before + RSS_GROWTH_KB:
            faults.append(line + ": grew")
        if not normal["handshake"] or normal["dropped"]:
            faults.append(line + ": no longer serves a subscriber %r" % normal)
    print("tested:", tested, "skipped:", skipped)
    assert not faults, "\n".join(faults)
    assert tested
    check_still_up(unit, console, tested, RSS_GROWTH_KB)


def test_a_flood_of_small_subscriptions_costs_every_publisher_a_few_mb(full_unit):
    unit, console = full_unit
    table = bound_contract_ports(unit, console)
    tested, skipped, faults = [], [], []
    for port in sorted(table):
        for owner in table[port]:
            if owner.program in STANDINS:
                skipped.append((port, owner.name))
                continue
            host = unit.board(owner.board).address if owner.address in ("0.0.0.0", "::") else owner.address
            endpoint = "tcp://%s:%d" % (host, port)
            before = rss_kb(owner.pid)
            attack = probe(unit, owner.board, endpoint, subscription_bytes=FLOOD_BYTES, flood=FLOOD_COUNT,
                           timeout=60)
            normal = probe(unit, owner.board, endpoint, timeout=10)
            after = rss_kb(owner.pid)
            line = "%s on %s: %d kB before, %d kB after" % (owner.name, endpoint, before, after)
            print(line, attack, normal)
            tested.append((port, owner.name, before, after))
            if not attack["handshake"]:
                faults.append(line + ": took no subscriber")
            elif not attack["dropped"]:
                faults.append(line + ": kept %d bytes of subscriptions" % attack["sent"])
            if after >= before + FLOOD_GROWTH_KB:
                faults.append(line + ": grew")
            if not normal["handshake"] or normal["dropped"]:
                faults.append(line + ": no longer serves a subscriber %r" % normal)
    print("tested:", tested, "skipped (stand-ins):", skipped)
    assert not faults, "\n".join(faults)
    assert tested
    check_still_up(unit, console, tested, FLOOD_GROWTH_KB)
