"""The decoder manager started before its module's serial port and eth0's
address are there: it beats and takes the hardware manager's commands at once,
and opens the port and its TCP sockets when they come, in either order."""

import json
import os
import time

import pytest

import sandbox
from conftest import wait_until
from Standins.common import contracts
from test_decoderd import module_parameter

DECODER = contracts.Decoder


def decoderd(unit):
    return [p for p in unit.processes if p.name == "decoderd"][-1]


@pytest.fixture
def bare_unit(make_unit):
    """decoderd on a main board with neither the module's terminal nor an eth0 address."""
    u = make_unit(meters=0, programs=("procmon", "webapi"))
    u.standin("procmon").call({"cmd": "status", "text": "Ok"})
    u.edit_board_json("main", {"decoder": {"boot_ms": 200, "stream": "dolby_e", "config": 3, "programs": 4}})
    board = u.board("main")
    u.cidr = "%s/%d" % (board.address, sandbox.PREFIX_LEN)
    board.ip("addr", "del", u.cidr, "dev", "eth0")
    assert not os.path.lexists(u.sim_path("main", "dev", "ttyS1"))
    u.start_programs(["decoderd"])
    # It beats from the start.
    wait_until(lambda: any(b["name"] == "DolbyManager"
                           for b in u.standin("procmon").call({"cmd": "beats"})["beats"]),
               timeout=10, what="a heartbeat of decoderd")
    wait_until(lambda: "eth0 has no address yet" in decoderd(u).output()
               and "serial port cannot be opened" in decoderd(u).output(), timeout=30,
               what="decoderd reporting the missing address and port")
    return u


def give_address(unit):
    unit.board("main").ip("addr", "add", unit.cidr, "dev", "eth0")
    wait_until(lambda: "the TCP sockets are made" in decoderd(unit).output(), timeout=30,
               what="decoderd making its TCP sockets")


def sent_until(socket, topic, text, condition, what, timeout=30):
    """Sends until the condition holds (a new connection misses the first messages)."""
    def sent_and_seen():
        socket.send(topic, text)
        return condition()
    return wait_until(sent_and_seen, timeout=timeout, interval=0.3, what=what)


def heard(sub, topic, state, timeout=30):
    frames = sub.recv_until(lambda f: f[0] == topic.encode() and json.loads(f[1])["DecoderState"] == state,
                            timeout=timeout)
    assert frames is not None, "no %s %s on the status port" % (topic, state)


def beats(unit):
    return sum(1 for b in unit.standin("procmon").call({"cmd": "beats"})["beats"] if b["name"] == "DolbyManager")


def test_absence_told_before_the_address_is_published_once_the_port_is_bound(bare_unit):
    unit = bare_unit
    commands = unit.client("main").pub(DECODER.CommandEndpoint, bind=False)
    # Told, as the hardware manager does each second, only while the ipc endpoint is all there is.
    for _ in range(10):
        commands.send(DECODER.PresentTopic, "False")
        time.sleep(0.2)
    sub = unit.client("main").sub(contracts.tcp("Decoder"))
    give_address(unit)
    seen = {}

    def take():
        while True:
            frames = sub.recv(0.05)
            if frames is None:
                return seen
            seen.setdefault(frames[0].decode(), []).append(json.loads(frames[1]))
    wait_until(lambda: DECODER.OutputValidTopic in take(), timeout=30, what="the state on the status port")
    # Nothing changes from here: the seconds that follow send nothing again (each second decoderd beats).
    seconds = beats(unit)
    wait_until(lambda: take() is not None and beats(unit) >= seconds + 4, timeout=30, what="four more seconds")
    take()
    assert seen.get(DECODER.OutputValidTopic) == [{"DecoderState": "NotPresent"}]
    assert [s["DecoderState"] for s in seen.get(DECODER.DecodingStatusTopic, [])] == ["NotPresent"]
    assert len(seen.get(DECODER.ClusterTopic, [])) == 1, seen.get(DECODER.ClusterTopic)
    assert "ASSERT" not in decoderd(unit).output()


def test_port_first_then_address_the_module_is_driven_to_decoding(bare_unit):
    unit = bare_unit
    unit.start_programs(["decodersim"])
    # The module is set up over the port while the status port still waits for the address.
    wait_until(lambda: module_parameter(unit, "0.0") == 2, timeout=30, what="the module set up")
    sub = unit.client("main").sub(contracts.tcp("Decoder"))
    give_address(unit)
    heard(sub, DECODER.OutputValidTopic, "SendClocks")
    commands = unit.client("main").pub(DECODER.CommandEndpoint, bind=False)
    sent_until(commands, DECODER.ClocksValidTopic, "True",
               lambda: sub.recv_until(lambda f: f[0] == DECODER.OutputValidTopic.encode()
                                      and json.loads(f[1])["DecoderState"] == "Decoding", timeout=0.3),
               what="Decoding")
    # The front-panel reader is connected too: a programme choice reaches the module.
    fp = unit.client("main").pub(contracts.tcp("MenuRequest"))
    sent_until(fp, DECODER.FpControlTopic, json.dumps({"DeProgramSelect": 2}),
               lambda: module_parameter(unit, "12.35") == 1, what="programme 2 selected in the module")
    assert "ASSERT" not in decoderd(unit).output()
