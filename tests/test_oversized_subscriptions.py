"""One oversized subscription (10 MB) sent to every TCP port of the contracts
that a program of the unit binds: the publisher drops that connection before
it stores the subscription, the program's resident memory stays flat, and the
port still serves a subscriber of normal size.

The ports come from the contracts' list and their owners from the running
unit (the processes listening on them), so a port added later is covered
without a change here. A port whose owner is a stand-in of an outside party is
skipped; a contracts' port that no process of the unit binds fails the test."""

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


def probe(unit, board, endpoint, subscription_bytes=0, timeout=20):
    argv = [PYTHON, PROBE, endpoint, "--subscription-bytes", str(subscription_bytes), "--timeout", str(timeout)]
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


def test_every_publisher_drops_an_oversized_subscription(full_unit):
    unit, console = full_unit

    def processes():
        procs = [(p.name, p.board, p.pid) for p in unit.processes if p.running() and p.pid]
        procs += [("benchtest", "main", pid) for pid in sandbox.children_of(console.proc.pid)]
        return procs

    ports = sorted(set(contracts.PORTS.values()))
    table = {}

    def all_bound():
        table.clear()
        table.update(owners(unit, processes()))
        return all(p in table for p in ports)
    try:
        wait_until(all_bound, timeout=90, interval=0.5, what="every port of the contracts bound")
    except AssertionError:
        raise AssertionError("no process of the unit binds port(s) %s" % [p for p in ports if p not in table])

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
    # Nothing was taken in later either, and every program is still up.
    first = {}
    for port, name, before, _ in tested:
        first.setdefault(name, before)
    for name, base in first.items():
        pid = next(pid for n, _, pid in processes() if n == name)
        assert rss_kb(pid) < base + RSS_GROWTH_KB, "%s grew from %d kB to %d kB" % (name, base, rss_kb(pid))
    for p in unit.processes:
        if p.name.split(".")[0] in UNIT_PROGRAMS:
            assert p.running(), p.name + " ended:\n" + p.output()[-2000:]
    assert console.running(), console.output[-2000:]
