"""The touch-screen programs' publishers bind every address of their board
(0.0.0.0) under the peer check: a subscriber on the board's loopback is
served, and one that reaches the board by an address outside the internal
network is refused by the check."""

import pytest

from conftest import wait_until
from test_oversized_subscriptions import bound_ports, probe
from touchscreens import texts
import unit as vunit
from Standins.common import contracts

SCREENS = ("panelmenu", "panelmeter")
# An address of another network, put on a board's eth0 beside its own.
OUTSIDE = "10.99.0.1"
REFUSAL = "refused a connection from " + OUTSIDE


@pytest.fixture
def screens_unit(make_unit, build_dir):
    if any(vunit.find_binary(build_dir, p) is None for p in SCREENS):
        pytest.skip("%s not built in %s" % (" and ".join(SCREENS), build_dir))
    unit = make_unit(meters=1, programs=("procmon", "webapi"))
    unit.start_programs(list(SCREENS))
    return unit


def test_touchscreen_publishers_serve_loopback_and_refuse_outside_peers(screens_unit):
    unit = screens_unit
    screens = [p for p in unit.processes if p.name.split(".")[0] in SCREENS]
    assert {p.name.split(".")[0] for p in screens} == set(SCREENS)
    ports = {}
    for p in screens:
        # A screen that answers runs its event loop: its publishers are made.
        texts(unit, p.board)
        ports[p.name] = {port: where for port, where in bound_ports(p.pid).items()
                         if port in contracts.PORTS.values()}
        assert ports[p.name], "%s binds no port of the contracts" % p.name
    print("ports:", ports)
    for board in {p.board for p in screens}:
        unit.board(board).ip("addr", "add", OUTSIDE + "/24", "dev", "eth0")

    for p in screens:
        for port, (proto, address) in sorted(ports[p.name].items()):
            served = probe(unit, p.board, "tcp://127.0.0.1:%d" % port)
            assert served["handshake"] and not served["refused"], \
                "%s port %d (on %s) turned a loopback subscriber away: %r" % (p.name, port, address, served)
            assert (proto, address) == ("tcp", "0.0.0.0"), "%s binds %d on %s" % (p.name, port, address)
            outside = probe(unit, p.board, "tcp://%s:%d" % (OUTSIDE, port))
            assert outside["refused"] and not outside["handshake"], \
                "%s port %d served a peer outside the internal network: %r" % (p.name, port, outside)
        wait_until(lambda: REFUSAL in p.output(), timeout=10, what="%s reporting the refusal" % p.name)

    # A loopback subscriber of the menu's link to the meter boards gets what
    # the menu relays there.
    web = unit.standin("webapi")
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": contracts.WebServer.SpeakersTopic,
              "payload": {"SpeakerMute": "Never"}, "repeat": True})
    link = unit.client("main").sub("tcp://127.0.0.1:%d" % contracts.PORTS["MenuLink"],
                                   [contracts.WebServer.SpeakersTopic])
    frames = link.recv_until(lambda f: f[0] == contracts.WebServer.SpeakersTopic.encode(), timeout=30)
    assert frames is not None, "nothing relayed to a loopback subscriber of the menu link"
    for p in screens:
        assert p.running(), p.name + " ended:\n" + p.output()[-2000:]
