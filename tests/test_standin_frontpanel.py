"""The front-panel I/O stand-in: knob and button messages as the panel sends them."""

import json
import os
import subprocess
import time

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FPIO = os.path.join(ROOT, "Standins", "frontpanel", "fpio.py")

from Standins.common import contracts
from Standins.frontpanel import fpio

DM = contracts.DisplayManager
VOLUME, POT, PAGE = DM.VolumeTopic.encode(), DM.PotTopic.encode(), DM.PageTopic.encode()


class Panel:
    def __init__(self):
        self.volume = []
        self.buttons = []
        self.panel = fpio.FrontPanel(self.volume.append, self.buttons.append)


def pots(frames):
    assert frames[0] == VOLUME
    return json.loads(frames[1])["VolumePots"]


def test_knob_sets_one_pot_and_keeps_the_others():
    p = Panel()
    assert p.panel.handle({"cmd": "knob", "pot": 0, "value": 200}) is None
    assert p.panel.handle({"cmd": "knob", "pot": 3, "value": 17}) is None
    last = pots(p.volume[-1])
    assert len(last) == 16 and last[0] == 200 and last[3] == 17 and sum(last) == 217


def test_ramp_sends_every_step_to_its_end():
    p = Panel()
    assert p.panel.handle({"cmd": "ramp", "pot": 1, "from": 10, "to": 50, "steps": 4},
                          sleep=lambda s: None) is None
    assert [pots(f)[1] for f in p.volume] == [10, 20, 30, 40, 50]


@pytest.mark.parametrize("cmd, frames", [
    ({"cmd": "button", "pos": 5}, [POT, b'{"pb_id": 5}']),
    ({"cmd": "button", "pos": 5, "hold": True}, [POT, b'{"pb_id": -6}']),
    ({"cmd": "page", "key": "Menu"}, [PAGE, b"Menu"]),
])
def test_buttons(cmd, frames):
    p = Panel()
    assert p.panel.handle(cmd) is None
    assert p.buttons == [frames]


@pytest.mark.parametrize("cmd", [
    {"cmd": "knob", "pot": 16, "value": 1},
    {"cmd": "knob", "pot": 0, "value": 256},
    {"cmd": "knob", "pot": "0", "value": 1},
    {"cmd": "ramp", "pot": 0, "from": 0, "to": 300, "steps": 3},
    {"cmd": "ramp", "pot": 0, "from": 0, "to": 30, "steps": 3, "interval_ms": -1},
    {"cmd": "button", "pos": -1},
    {"cmd": "spin"},
])
def test_bad_commands_are_refused_and_send_nothing(cmd):
    p = Panel()
    assert p.panel.handle(cmd)
    assert p.volume == [] and p.buttons == []


def test_process_publishes_what_the_control_socket_asks(tmp_path):
    zmq = pytest.importorskip("zmq")
    # Endpoints of this test alone: no port another run could take meanwhile.
    eps = ["ipc://%s/%s" % (tmp_path, name) for name in ("buttons", "volume", "control")]
    proc = subprocess.Popen(["/usr/bin/python3", FPIO, "--control", eps[2], "serve",
                             "--buttons", eps[0], "--volume", eps[1]], stdout=subprocess.DEVNULL,
                            env=dict(os.environ, PYTHONPATH=ROOT))
    ctx = zmq.Context()
    sub = ctx.socket(zmq.SUB)
    sub.setsockopt(zmq.SUBSCRIBE, VOLUME)
    sub.connect(eps[1])
    try:
        seen = None
        deadline = time.monotonic() + 20
        while seen is None and time.monotonic() < deadline:
            assert fpio.send(eps[2], {"cmd": "knob", "pot": 2, "value": 99}) == "ok"
            if sub.poll(300):
                frames = sub.recv_multipart()
                if pots(frames)[2] == 99:
                    seen = frames
        assert seen is not None
        assert fpio.send(eps[2], {"cmd": "knob", "pot": 99, "value": 1}) != "ok"
    finally:
        proc.terminate()
        assert proc.wait(10) == 0
        sub.close(0)
        ctx.term()
