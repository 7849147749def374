"""A Dolby E programme zoomed on the virtual unit with the hardware manager,
the decoder manager and the module emulator: the decoded programme's loudness
is configured once and then keeps measuring, while nothing about the
programme changes."""

import json
import os

import pytest

import unit as vunit
from conftest import wait_until
# The Dolby E pair on the first two meters, one cluster: zoomable.
from test_unit_faults import SDI_DOLBY
from Standins.common import contracts

WEB = contracts.WebServer
HW = contracts.HardwareManager
DECODER = contracts.Decoder
WEB_PORT = contracts.PORTS["Web"]

DOLBY_E = {"boot_ms": 500, "stream": "dolby_e", "config": 3, "programs": 4, "bit_depth": 1}


@pytest.fixture
def unit(make_unit, build_dir):
    wanted = ("rackd", "decoderd", "decodersim")
    if any(vunit.find_binary(build_dir, p) is None for p in wanted):
        pytest.skip(", ".join(wanted) + " are not all built in " + build_dir)
    u = make_unit(meters=0, programs=("procmon", "webapi", "loudness"))
    u.standin("procmon").call({"cmd": "status", "text": "Ok"})

    def change(desc):
        desc["decoder"] = DOLBY_E
        fpga = desc.setdefault("spi", {}).setdefault("2.0", {})
        fpga["inputs"] = {"default": {"level_db": -20, "frequency_hz": 1000},
                          "sdi_a": {"present": True, "channels": {"0": {"dolby": "E"}, "1": {"dolby": "E"}}}}
        return desc
    u.edit_board_json("main", change)
    u.start_programs(["rackd", "decodersim"])
    wait_until(lambda: os.path.islink(u.sim_path("main", "dev", "ttyS1")), timeout=10, what="the module's terminal")
    u.start_programs(["decoderd"])
    return u


def received(unit):
    """What the loudness calculation was sent, oldest first."""
    try:
        with open(unit.sim_path("main", "standins", "loudness.received")) as f:
            return [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []


def beats(unit, name):
    return sum(1 for b in unit.standin("procmon").call({"cmd": "beats"})["beats"] if b["name"] == name)


def test_zoomed_dolby_e_programme_is_configured_once_and_keeps_measuring(unit):
    client = unit.client("main")
    detected = client.sub(contracts.tcp("HardwareStatus"), [HW.DolbyDetectedTopic])
    web = unit.standin("webapi")
    web.call({"cmd": "publish", "on": WEB_PORT, "topic": WEB.PresetConfigurationTopic, "payload": SDI_DOLBY,
              "repeat": True})
    try:
        frames = detected.recv_until(lambda f: json.loads(f[1])[:2] == ["Zoomable", "Zoomable"], timeout=60)
        assert frames is not None, "the Dolby E pair was never zoomable"
        wait_until(lambda: {"Command": "Start", "OriginFromFP": False} in [m["body"] for m in received(unit)],
                   timeout=30, what="the preset's loudness started")
    finally:
        # A preset ends the zoom: it is sent until the pair is zoomable and measured, and no longer.
        web.call({"cmd": "forget", "on": WEB_PORT, "topic": WEB.PresetConfigurationTopic})

    # A command is passed on once the presets' loudness set-up is done (a later preset drops it).
    def played():
        web.call({"cmd": "publish", "on": WEB_PORT, "topic": WEB.LoudnessCmdTopic,
                  "payload": {"Command": "Play", "OriginFromFP": False}})
        return any(m["topic"] == WEB.LoudnessCmdTopic and m["body"].get("Command") == "Play" for m in received(unit))
    wait_until(played, timeout=20, interval=0.5, what="the presets' loudness set-up done")
    zoom_start = len(received(unit))

    # The menu zooms the pair; the decoder's outputs go to the meters.
    menu = client.pub(contracts.tcp("MenuRequest"), bind=True)

    def fpga():
        return (unit.state("main", "rackd") or {}).get("fpga", {})

    def zoomed():
        menu.send(contracts.Panels.DolbyZoomPairTopic, '{"Pair": 1}')
        routes = fpga().get("routes", [])
        return len(routes) >= 10 and all(r["input"] == "dolby" for r in routes[:10])
    wait_until(zoomed, timeout=30, interval=0.5, what="the decoder's outputs routed")

    def loudness_sent():
        """The loudness calculation's set-up messages since the zoom: (topic, command)."""
        return [(m["topic"], m["body"].get("Command")) for m in received(unit)[zoom_start:]
                if m["topic"] in (WEB.LoudnessClusterTopic, HW.LoudnessConfigurationTopic)
                or m["body"].get("Command") in ("Reset", "Start")]
    # The decoded programme's layout sets the loudness calculation up for it.
    wait_until(lambda: (WEB.LoudnessCmdTopic, "Start") in loudness_sent(), timeout=60,
               what="the zoomed programme's loudness started")
    # The programme does not change: the seconds that follow set nothing up again.
    seconds = beats(unit, "DolbyManager")
    wait_until(lambda: beats(unit, "DolbyManager") >= seconds + 5, timeout=30, what="five seconds of decoderd")
    assert loudness_sent() == [(WEB.LoudnessClusterTopic, None), (HW.LoudnessConfigurationTopic, None),
                               (WEB.LoudnessCmdTopic, "Reset"), (WEB.LoudnessCmdTopic, "Start")]
    status = unit.standin("loudness").call({"cmd": "status"})
    assert status["running"] and status["cluster"] == 1, status
    for name in ("rackd", "decoderd"):
        p = [p for p in unit.processes if p.name == name][-1]
        assert p.running() and "ASSERT" not in p.output(), name
