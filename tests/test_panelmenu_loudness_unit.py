"""The menu screen's loudness meter page on the virtual unit follows the
loudness calculation's commands: once the calculation has stopped a manual
measurement, Play on the screen asks for a new one ("Start"), and the next
Play only resumes."""

import json

import pytest

from conftest import wait_until
from touchscreens import find, tap, tap_text, wait_for_text
import unit as vunit
from Standins.common import contracts

# The contract families this file speaks.
WEB = contracts.WebServer
HW = contracts.HardwareManager
PANELS = contracts.Panels

MANUAL = {"ClusterId": 1, "LoudnessStandard": "EBU R128 (+18)", "Alarm": "Both", "AlarmTolerance": 1,
          "ReferenceLevel": -23, "Mode": "Manual", "LoudnessWindow": "Short Term", "LoudnessWindowTime": 3,
          "LraWindow": 10}


def test_play_after_the_calculations_stop_starts_a_new_measurement(make_unit, build_dir):
    if vunit.find_binary(build_dir, "panelmenu") is None:
        pytest.skip("panelmenu is not built in " + build_dir)
    unit = make_unit(meters=1, programs=("procmon", "webapi", "loudness"))
    unit.start_programs(["panelmenu"])
    menu = [p for p in unit.processes if p.name == "panelmenu"][-1]
    client = unit.client("main")
    link = client.sub(contracts.tcp("MenuLink"), [WEB.SetLoudnessConfigurationTopic, WEB.LoudnessClusterTopic])
    web = unit.standin("webapi")

    # Manual mode from the web server, until the menu program has relayed it.
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.SetLoudnessConfigurationTopic,
              "payload": MANUAL, "repeat": True})
    try:
        taken = link.recv_until(lambda f: f[0] == WEB.SetLoudnessConfigurationTopic.encode(), timeout=30)
        assert taken is not None, menu.output()[-2000:]
    finally:
        web.call({"cmd": "forget", "on": contracts.PORTS["Web"], "topic": WEB.SetLoudnessConfigurationTopic})

    # In rackd's place on the samples' port: the calculation answers what it
    # takes there on port 4454, where the menu program reads it. A cluster
    # relayed to the meter boards shows that everything sent before it on
    # that road has been taken.
    samples = client.socket("XPUB", contracts.tcp("LoudnessSample", HW.LoudnessSampleAddress), bind=True)
    assert samples.subscribed(WEB.LoudnessCmdTopic, 20)

    def relayed(cluster):
        samples.send(WEB.LoudnessClusterTopic, json.dumps({"ClusterId": cluster}))
        return link.recv_until(lambda f: f[0] == WEB.LoudnessClusterTopic.encode()
                               and json.loads(f[1]) == {"ClusterId": cluster}, timeout=1) is not None
    wait_until(lambda: relayed(5), timeout=30, what="the menu program reading the loudness calculation")
    samples.send(WEB.LoudnessCmdTopic, json.dumps({"Command": "Stop"}))
    wait_until(lambda: relayed(6), timeout=30, what="the calculation's Stop taken by the menu program")

    tap_text(unit, "main", "Loudness\nMenu")
    tap_text(unit, "main", "Loudness Meter")
    shown = wait_for_text(unit, "main", lambda s: find(s, "LU-ST", "QLabel"), "the loudness meter page")
    # Without the board's button pictures each command button shows its name.
    play = find(shown, "Play", "QPushButton")
    assert play, shown

    def commands():
        return [json.loads(m["frames"][1])["Command"] for m in
                web.call({"cmd": "received", "from": contracts.PORTS["MenuRequest"],
                          "topic": PANELS.LoudnessCommandTopic})["messages"]]
    for expected in (["Start"], ["Start", "Play"]):
        tap(unit, "main", *play[0].centre())
        wait_until(lambda: len(commands()) == len(expected), timeout=20, what="the menu's loudness command")
        assert commands() == expected, menu.output()[-2000:]
    assert menu.running() and "ASSERT" not in menu.output()
