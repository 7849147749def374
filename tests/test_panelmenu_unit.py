"""End to end on the virtual unit with the menu program on the main board: a
preset recalled through the web server reaches rackd and both meter boards,
unit information applies the management address inside the main board only
when it changed, and a service stop takes the meter boards to their stop
page."""

import json
import os

import pytest

from conftest import wait_until
from touchscreens import find, wait_for_text
import unit as vunit
from Standins.common import contracts

# The contract families this file speaks.
WEB = contracts.WebServer
PANELS = contracts.Panels
MESSAGING = contracts.Messaging

MAIN = contracts.MAIN_ADDRESS
BOARDS = {"meter1": "169.254.2.3", "meter2": "169.254.2.4"}
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def fpga_state(unit):
    return (unit.state("main", "rackd") or {}).get("fpga", {})


def process(unit, name):
    return [p for p in unit.processes if p.name == name][-1]


def picture(unit, board, path):
    unit.picture(board, path)


def eth0_alias(unit):
    """The management address on eth0:0 inside the main board, or None."""
    code, out = unit.run("main", ["ip", "-4", "-o", "addr", "show", "dev", "eth0", "label", "eth0:0"])
    assert code == 0, out
    words = out.split()
    return words[words.index("inet") + 1] if "inet" in words else None


def test_recall_sysinfo_and_service_stop_through_the_menu_program(make_unit, build_dir):
    if any(vunit.find_binary(build_dir, p) is None for p in ("panelmeter", "panelmenu", "rackd")):
        pytest.skip("panelmeter, panelmenu and rackd are not built in " + build_dir)
    shots = os.path.join(build_dir, "screenshots", "vunit")
    os.makedirs(shots, exist_ok=True)

    unit = make_unit(meters=2, programs=("procmon", "webapi", "loudness", "fpio"))
    unit.standin("procmon").call({"cmd": "status", "text": "Ok"})
    unit.start_programs(["rackd", "panelmeter", "panelmenu"])
    client = unit.client("main")
    own_ports = {b: client.sub(contracts.tcp("Peer", a), [PANELS.PeerMuteTopic]) for b, a in BOARDS.items()}
    relayed = client.sub(contracts.tcp("MenuLink"), [PANELS.WebHwConfigTopic, PANELS.PageTopic])
    web = unit.standin("webapi")

    # The web server offers the shipped presets; recalling one reaches rackd and both meter boards.
    with open(os.path.join(ROOT, "Standins", "webapi", "presets", "mono_16.json")) as f:
        preset = json.load(f)[0]["payload"]
    assert web.call({"cmd": "recall", "name": preset["PresetName"]})["id"] == preset["PresetId"]
    frames = relayed.recv_until(lambda f: f[0] == PANELS.WebHwConfigTopic.encode(), timeout=30)
    assert frames is not None, process(unit, "panelmenu").output()[-2000:]
    assert json.loads(frames[1])["Name"]["Preset"] == preset["PresetName"]
    bank = {"Sfp-1": "sdi_a", "Madi": "madi"}[preset["MeterSet"]["1"]["Source"]["Type"]]
    wait_until(lambda: [r.get("input") for r in fpga_state(unit).get("routes", [])][:1] == [bank], timeout=60,
               what="rackd routing the recalled preset")
    # Each board publishes the mutes of the layout it took: the preset's recall mutes, meter by meter.
    layout = [1] * 16
    for cluster in preset["Clusters"]:
        for m in range(cluster["FirstMeter"], cluster["FirstMeter"] + cluster["NumberOfMeters"]):
            layout[m - 1] = 1 if cluster["MuteOnPresetRecall"] else 0
    for board, port in own_ports.items():
        seen = []
        mutes = port.recv_until(lambda f: seen.append(json.loads(f[1])) or seen[-1]["MuteArray"] == layout,
                                timeout=30)
        assert mutes is not None, "%s never showed the preset's layout: %r" % (board, seen[-3:])
        picture(unit, board, os.path.join(shots, "panelmenu-recall-%s.png" % board))
    web.call({"cmd": "forget", "on": contracts.PORTS["Web"], "topic": WEB.PresetConfigurationTopic})

    # Unit information: every SysInfo is applied inside the main board, a changed address and the same one again.
    info = {"QORip_address": "10.20.30.40", "QORmask_address": "255.255.255.0", "QORgateway_address": "10.20.30.1",
            "QORdns": "10.20.30.1", "QORdhcp": "N"}
    assert web.call({"cmd": "sysinfo", "values": info})["published"] is True
    wait_until(lambda: eth0_alias(unit) == "10.20.30.40/24", timeout=20, what="eth0:0 with the management address")
    applies = lambda: sum(line.startswith("[stand-in] ifconfig eth0:0 ") for line in unit.commands("main"))  # noqa: E731
    web.call({"cmd": "forget", "on": contracts.PORTS["Web"], "topic": WEB.SysInfoTopic})
    before = applies()
    assert before >= 1
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.SysInfoTopic, "payload": [info]})
    wait_until(lambda: applies() > before, timeout=20, what="the same values applied again")
    info["QORip_address"] = "10.20.30.41"
    assert web.call({"cmd": "sysinfo", "values": info})["published"] is True
    wait_until(lambda: eth0_alias(unit) == "10.20.30.41/24", timeout=20, what="the changed management address")
    web.call({"cmd": "forget", "on": contracts.PORTS["Web"], "topic": WEB.SysInfoTopic})

    # A service stop: the meter boards receive page 4, show their notice and end.
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": MESSAGING.ServiceStopTopic,
              "payload": [{"HwMgrFPGA": ""}], "repeat": True})
    page = relayed.recv_until(lambda f: f[0] == PANELS.PageTopic.encode(), timeout=20)
    assert page is not None and json.loads(page[1]) == {"PageId": 4}
    for board in BOARDS:
        meter = process(unit, "panelmeter.%s" % board)
        wait_until(lambda: not meter.running(), timeout=20, what="%s leaving on the stop page" % board)
        assert meter.returncode == 0, meter.output()[-2000:]
    menu = process(unit, "panelmenu")
    assert menu.running(), menu.output()[-2000:]
    assert "ASSERT" not in menu.output()


def test_a_cluster_array_from_the_web_reaches_the_meter_board_through_the_menu_program(make_unit, build_dir):
    """"HwMgrConfig" goes on to the meter boards unchanged, once: the board
    takes no layout from it, recalls no preset name and shows its meters."""
    if any(vunit.find_binary(build_dir, p) is None for p in ("panelmeter", "panelmenu")):
        pytest.skip("panelmeter and panelmenu are not built in " + build_dir)
    unit = make_unit(meters=1, programs=("procmon", "webapi"))
    unit.start_programs(["panelmeter", "panelmenu"])
    client = unit.client("main")
    relayed = client.sub(contracts.tcp("MenuLink"), [PANELS.WebHwConfigTopic, WEB.SpeakersTopic])
    web = unit.standin("webapi")
    meter = process(unit, "panelmeter")

    # A named preset first: the board shows its name.
    name = web.call({"cmd": "recall", "id": 1})["name"]
    wait_for_text(unit, "meter1", lambda shown: find(shown, name), "the recalled preset's name on meter1")
    web.call({"cmd": "forget", "on": contracts.PORTS["Web"], "topic": WEB.PresetConfigurationTopic})
    assert relayed.recv_until(lambda f: json.loads(f[1]).get("Name", {}).get("Preset") == name, timeout=30)
    while relayed.recv(1.0) is not None:   # the recall's repeats still on their way
        pass

    clusters = '[{"Cluster": 1},  {"Cluster": 2}]'
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.HwMgrConfigTopic, "payload": clusters})
    frames = relayed.recv_until(lambda f: f[0] == PANELS.WebHwConfigTopic.encode(), timeout=20)
    assert frames == [PANELS.WebHwConfigTopic.encode(), clusters.encode()], process(unit, "panelmenu").output()[-2000:]
    # Once: what is relayed next is a later message.
    later = []

    def later_relayed():
        web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.SpeakersTopic,
                  "payload": {"SpeakerMute": "Never"}})
        frames = relayed.recv(0.5)
        if frames is not None:
            later.append(frames[0])
        return frames is not None and frames[0] == WEB.SpeakersTopic.encode()
    wait_until(later_relayed, timeout=20, what="a later web message relayed")
    assert PANELS.WebHwConfigTopic.encode() not in later, later

    wait_until(lambda: "ZQT ERROR : Preset json string did not contain a valid Meter set." in meter.output(),
               timeout=20, what="meter1 reading the cluster array as a preset without a meter set")
    assert "BRX_ERROR : Source Select not found in Parse Web Recall. Will set the default as preset." in \
        meter.output()
    wait_for_text(unit, "meter1", lambda shown: not find(shown, name), "meter1 without the preset's name")
    assert meter.running(), meter.output()[-2000:]
