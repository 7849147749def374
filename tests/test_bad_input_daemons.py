"""Bad input end to end for the decoder manager and the identity daemon: the
same wrong frame counts, 10 MB frames, invalid and deeply nested JSON, wrong
types, NUL bytes and out-of-range numbers as tests/test_bad_input.py, sent to
every endpoint they read from outside parties. Both stay up, keep beating,
drop what they cannot use with their diagnostic, and keep their memory
bounded."""

import json
import os

import pytest

from conftest import UnitMaker, wait_until
from test_bad_input import RSS_GROWTH_KB, bad_messages, rss_kb
from Standins.common import contracts

# The contract families this file speaks.
WEB = contracts.WebServer
DECODER = contracts.Decoder
IDENTITY = contracts.Identity
MESSAGING = contracts.Messaging

PROGRAMS = {"decoderd": "DolbyManager", "promd": "promd"}


def endpoints(addr):
    """(endpoint, the test binds it, topics, program that reads it, its diagnostic of a bad text). The
    decoder commands have none (any word but "True" means false): "DolbyCommand" is answered on the
    status port instead."""
    return [
        (DECODER.CommandEndpoint, False,
         [DECODER.CommandTopic, DECODER.EnabledTopic, DECODER.ClocksValidTopic, DECODER.PresentTopic],
         "decoderd", None),
        (contracts.tcp("MenuRequest", addr), True, [DECODER.FpControlTopic],
         "decoderd", "Dolby fp control message could not be parsed."),
        (contracts.tcp("Web", addr), True, [WEB.PresetConfigurationTopic, MESSAGING.ServiceStopTopic],
         "decoderd", "Unable to parse preset message"),
        (IDENTITY.CommandEndpoint, True, [IDENTITY.SetTopic],
         "promd", "EEPROM ERR: \"Set Prom\" is not JSON; dropped."),
    ]


@pytest.fixture(scope="module")
def daemons_unit(build_dir, tmp_path_factory):
    maker = UnitMaker(build_dir, str(tmp_path_factory.mktemp("units")))
    try:
        # No web/API stand-in: the test publishes on its port itself.
        unit = maker(meters=0, programs=("procmon",))
        unit.standin("procmon").call({"cmd": "status", "text": "Ok"})
        unit.start_programs(["decodersim"])
        wait_until(lambda: os.path.islink(unit.sim_path("main", "dev", "ttyS1")), timeout=10,
                   what="the module's terminal")
        unit.start_programs(list(PROGRAMS))
        running = {p.name for p in unit.processes}
        missing = [p for p in PROGRAMS if p not in running]
        if missing:
            pytest.skip("not built: " + ", ".join(missing))
        yield unit
    finally:
        maker.stop_all()


def proc(unit, name):
    return next(p for p in unit.processes if p.name == name)


def beats_of(unit, name):
    return sum(1 for b in unit.standin("procmon").call({"cmd": "beats"})["beats"] if b.get("name") == name)


def test_daemons_survive_bad_input_on_every_endpoint(daemons_unit):
    unit = daemons_unit
    for beat in PROGRAMS.values():
        wait_until(lambda: beats_of(unit, beat) > 0, timeout=30, what="the first beat of " + beat)
    rss_before = {name: rss_kb(proc(unit, name).pid) for name in PROGRAMS}
    client = unit.client("main")
    status = client.sub(contracts.tcp("Decoder", unit.main_address), [DECODER.DecodingStatusTopic])

    def drained():
        while status.recv(0.05) is not None:
            pass

    def answered(log, since, diagnostic):
        if diagnostic is None:
            return status.recv(0.3) is not None
        return diagnostic in log.output()[since:]
    socks = {}
    for endpoint, bind, topics, program, diagnostic in endpoints(unit.main_address):
        sock = socks[endpoint] = client.pub(endpoint, bind=bind)
        log = proc(unit, program)
        since = len(log.output())
        drained()

        # Sent until the reader has one: a new connection may lose the first messages.
        def heard():
            sock.send(topics[0], "{bad")
            return answered(log, since, diagnostic)
        wait_until(heard, timeout=20, interval=0.3, what="%s reading %s" % (program, endpoint))
        for i, topic in enumerate(topics):
            for frames in bad_messages(topic, i == 0):
                sock.send(*frames)

    for name, beat in PROGRAMS.items():
        after = beats_of(unit, beat)
        wait_until(lambda: beats_of(unit, beat) >= after + 2, timeout=30, what=beat + " beating after the input")
        p = proc(unit, name)
        assert p.running(), name + " ended:\n" + p.output()[-2000:]
        assert "ASSERT" not in p.output()
        wait_until(lambda: rss_kb(p.pid) < rss_before[name] + RSS_GROWTH_KB, timeout=20,
                   what="memory of %s back within bounds (before %d kB)" % (name, rss_before[name]))
    # Nothing of it was taken as a rename.
    info = client.sub(IDENTITY.StatusEndpoint, [IDENTITY.InfoTopic])
    frames = info.recv_until(lambda f: f[0] == IDENTITY.InfoTopic.encode(), timeout=5)
    assert frames is not None and json.loads(frames[1].decode())["Unit Name"] == "Monitor"

    # Every reader still hears its endpoint: a frame above a connecting
    # reader's limit makes ZeroMQ drop that connection.
    for i, (endpoint, bind, topics, program, diagnostic) in enumerate(endpoints(unit.main_address)):
        log = proc(unit, program)
        since = len(log.output())
        if program == "promd":
            def renamed():
                socks[endpoint].send(topics[0], json.dumps({"Unit Name": "Heard Again"}))
                frames = info.recv_until(lambda f: f[0] == IDENTITY.InfoTopic.encode(), timeout=1)
                return frames is not None and json.loads(frames[1].decode())["Unit Name"] == "Heard Again"
            wait_until(renamed, timeout=20, interval=0.3, what="promd renamed after the bad input")
            continue
        marker = "after-bad-input-%d" % i
        drained()

        def heard_again():
            socks[endpoint].send(topics[0], marker)
            return answered(log, since, None if diagnostic is None else marker)
        wait_until(heard_again, timeout=20, interval=0.3, what="%s reading %s after the bad input" % (program, endpoint))
