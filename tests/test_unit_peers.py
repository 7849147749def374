"""Who may talk to the unit: its TCP endpoints sit on the board's own address
and take peers of the internal network only; anybody else on the same wire is
refused, and the refusal is logged once per address."""

import pytest

from conftest import wait_until, sandbox
from Standins.common import contracts
# A unit with every program and the factory console (a fixture of this module too).
from test_oversized_subscriptions import (PEER_OF, STANDINS, bound_contract_ports, full_unit,  # noqa: F401
                                          peer_type, probe, unit_sockets)

OUTSIDER = "10.254.2.9"
REFUSED = "refused a connection from %s:" % OUTSIDER


@pytest.fixture(scope="module")
def peers_unit(build_dir, tmp_path_factory):
    from conftest import UnitMaker
    maker = UnitMaker(build_dir, str(tmp_path_factory.mktemp("units")))
    try:
        unit = maker(meters=1, programs=("procmon", "webapi", "rackd"))
        if not any(p.name == "rackd" for p in unit.processes):
            pytest.skip("rackd is not built")
        yield unit
    finally:
        maker.stop_all()


def add_outsider(unit):
    """A machine on the unit's bridge with an address outside the internal
    network; the main board can answer it (as it could through a gateway)."""
    board = sandbox.Board(unit.name, "outsider", OUTSIDER, unit.work_dir)
    unit.boards["outsider"] = board
    board.up(unit.network)
    board.ip("route", "add", "169.254.0.0/16", "dev", "eth0")
    unit.board("main").ip("route", "add", OUTSIDER + "/32", "dev", "eth0")
    return board


def rackd(unit):
    return next(p for p in unit.processes if p.name == "rackd")


def test_tcp_endpoints_are_bound_on_the_board_address_only(peers_unit):
    meters = contracts.tcp("Meter", peers_unit.main_address)
    inside = peers_unit.client("meter1").sub(meters, [contracts.METER_DATA])
    assert inside.recv_until(lambda f: f[0] == contracts.METER_DATA.encode(), timeout=15) is not None
    code, out = peers_unit.run("main", ["ss", "-Hltn"])
    assert code == 0, out
    listening = [line.split()[3] for line in out.splitlines() if line.split()]
    assert listening, out
    for local in listening:
        host = local.rsplit(":", 1)[0]
        assert host in (peers_unit.main_address, "127.0.0.1"), "listening on %s" % local


def test_ipc_folder_is_owner_only(peers_unit):
    code, out = peers_unit.run("main", ["stat", "-c", "%a", contracts.Messaging.IpcFolder])
    assert code == 0 and out.split() == ["700"], out


def test_peer_outside_internal_network_is_refused_and_logged_once(peers_unit):
    add_outsider(peers_unit)
    meters = contracts.tcp("Meter", peers_unit.main_address)
    outside = peers_unit.client("outsider").sub(meters, [contracts.METER_DATA])
    wait_until(lambda: REFUSED in rackd(peers_unit).output(), timeout=15, what="the refusal in rackd's log")
    # ZeroMQ keeps retrying: the peer gets nothing, and the log names it once.
    assert outside.recv(timeout=1.5) is None
    assert rackd(peers_unit).output().count(REFUSED) == 1
    # Peers inside the network are still served, and rackd keeps running.
    inside = peers_unit.client("meter1").sub(meters, [contracts.METER_DATA])
    assert inside.recv_until(lambda f: f[0] == contracts.METER_DATA.encode(), timeout=10) is not None
    assert rackd(peers_unit).running()


# Every TCP socket any program of the unit listens on, found in each board's
# own socket table rather than in a list, takes the peer check. Sockets of the
# stand-ins are skipped: they play outside parties (the web/API server, the
# loudness calculation, ...) whose endpoints and whose rules for peers are
# their own, not the unit's software.
FOREIGN = "10.99.0.1"


def test_every_tcp_socket_of_the_unit_refuses_a_foreign_address(full_unit):
    unit, console = full_unit
    bound_contract_ports(unit, console)
    for board in unit.boards.values():
        # An address of another network beside the board's own: a peer
        # connecting from it is a machine outside the internal network.
        board.ip("addr", "add", FOREIGN + "/24", "dev", "eth0")
    tested, skipped, faults = [], [], []
    for board, endpoint, name, pid in unit_sockets(unit, console):
        if not endpoint.startswith("tcp://"):
            continue
        if name is None:
            holders = pid
            skipped.append((board, endpoint, holders))
            if not holders or any(h.split(".")[0] not in STANDINS for h in holders):
                faults.append("%s on %s: held by %r, none of them the unit's or a stand-in" % (endpoint, board, holders))
            continue
        kind = peer_type(unit, board, endpoint)
        if kind is None:
            faults.append("%s on %s takes no peer of the internal network" % (name, endpoint))
            continue
        outside = probe(unit, board, endpoint, source=FOREIGN, socket_type=PEER_OF.get(kind, "SUB"), timeout=10)
        tested.append((name, endpoint, kind))
        # Made and then refused: turned away by the check, not by the network.
        if not outside["connected"] or outside["handshake"] or not outside["refused"]:
            faults.append("%s on %s served a peer at %s: %r" % (name, endpoint, FOREIGN, outside))
    print("tested:", tested, "skipped:", skipped)
    assert not faults, "\n".join(faults)
    assert {name.split(".")[0] for name, _, _ in tested} >= {"rackd", "decoderd", "promd", "panelmenu",
                                                             "panelmeter", "benchtest"}
