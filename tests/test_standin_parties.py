"""The process monitor and web/API server stand-ins' command handling, in-process."""

import json

import pytest

from conftest import wait_until

from Standins.common import contracts, control
from Standins.procmon import procmon
from Standins.webapi import webapi

MSG, WEB = contracts.Messaging, contracts.WebServer
STATUS, BEAT = MSG.SysStatusTopic.encode(), MSG.HeartbeatTopic.encode()
PRESET = WEB.PresetConfigurationTopic
P = PRESET.encode()
# The web stand-in's publishers and sources, by the names its commands give them.
WEB_PORT, SYSCNTL = str(contracts.PORTS["Web"]), WEB.ControlEndpointName
MENU_PORT, FAN_PORT = str(contracts.PORTS["MenuRequest"]), str(contracts.PORTS["FanControl"])


@pytest.fixture
def monitor(tmp_path):
    sent = []
    return procmon.Monitor(sent.append, control.Recorder(str(tmp_path / "beats"))), sent


@pytest.mark.parametrize("cmd, frames", [
    ({"text": "Error"}, [STATUS, b"Error"]),
    ({"text": ""}, [STATUS, b""]),
    ({"frames": [MSG.SysStatusTopic]}, [STATUS]),
    ({"frames": ["SysStatusX", {"hex": "4f6b00"}]}, [b"SysStatusX", b"Ok\x00"]),
])
def test_status_command_sets_the_frames_sent_from_then_on(monitor, cmd, frames):
    mon, sent = monitor
    assert sent == [] and mon.status_frames == [STATUS, b"Ok"]
    assert mon.handle(dict(cmd, cmd="status")) == {}
    mon.send_status()
    assert sent == [frames, frames]


@pytest.mark.parametrize("cmd", [{"cmd": "status"}, {"cmd": "status", "frames": []},
                                 {"cmd": "status", "text": 3}, {"cmd": "reboot"}])
def test_bad_monitor_commands_are_refused(monitor, cmd):
    mon, sent = monitor
    assert isinstance(mon.handle(cmd), str)
    assert sent == [] and mon.status_frames == [STATUS, b"Ok"]


def test_only_heartbeats_are_recorded_with_their_time(monitor, tmp_path):
    mon, _ = monitor
    for frames in ([BEAT, b"HardwareManager"], [b"HbMonX", b"x"], [BEAT], [BEAT, b"promd"]):
        mon.beat(frames)
    beats = mon.handle({"cmd": "beats"})["beats"]
    assert [b["name"] for b in beats] == ["HardwareManager", "promd"]
    with open(tmp_path / "beats") as f:
        assert [json.loads(line)["name"] for line in f] == ["HardwareManager", "promd"]
    assert all(isinstance(b["time"], float) for b in beats)


@pytest.fixture
def server():
    sent = {WEB_PORT: [], SYSCNTL: []}
    srv = webapi.WebServer({k: v.append for k, v in sent.items()}, control.Recorder(None))
    return srv, sent


@pytest.mark.parametrize("cmd, on, frames", [
    ({"topic": MSG.ServiceStopTopic, "payload": [{"HwMgrFPGA": ""}]}, WEB_PORT,
     [MSG.ServiceStopTopic.encode(), b'[{"HwMgrFPGA": ""}]']),
    ({"on": SYSCNTL, "topic": WEB.SysWordsTopic, "payload": "as is"}, SYSCNTL, [WEB.SysWordsTopic.encode(), b"as is"]),
    ({"topic": "Bare"}, WEB_PORT, [b"Bare"]),
    ({"frames": ["T", {"hex": "0001"}, "x"]}, WEB_PORT, [b"T", b"\x00\x01", b"x"]),
])
def test_publish_sends_once_and_repeats_only_state(server, cmd, on, frames):
    srv, sent = server
    assert srv.handle(dict(cmd, cmd="publish")) == {}
    srv.repeat()
    assert sent[on] == [frames]
    assert srv.handle(dict(cmd, cmd="publish", repeat=True)) == {}
    srv.repeat()
    srv.repeat()
    assert sent[on] == [frames] * 4
    srv.handle({"cmd": "forget", "on": on})
    srv.repeat()
    assert sent[on] == [frames] * 4


def test_state_keeps_the_latest_per_endpoint_and_topic(server):
    srv, sent = server
    for n in (1, 2):
        srv.handle({"cmd": "publish", "topic": WEB.SysInfoTopic, "payload": {"N": n}, "repeat": True})
    srv.handle({"cmd": "publish", "on": SYSCNTL, "topic": WEB.SysInfoTopic, "payload": {"N": 9}, "repeat": True})
    del sent[WEB_PORT][:], sent[SYSCNTL][:]
    srv.repeat()
    info = WEB.SysInfoTopic.encode()
    assert sent == {WEB_PORT: [[info, b'{"N": 2}']], SYSCNTL: [[info, b'{"N": 9}']]}


@pytest.mark.parametrize("reports, topic, taking", [
    ([b"\x01" + P], PRESET, 1),
    ([b"\x01Preset", b"\x01", b"\x01Sys"], PRESET, 2),
    ([b"\x01" + P, b"\x01" + P, b"\x00" + P], PRESET, 1),
    ([b"\x01" + P, b"\x00" + P], PRESET, 0),
    ([b"\x00" + P, b"\x01" + P + b"X"], PRESET, 0),
    ([b"\x01" + WEB.SysInfoTopic.encode(), b"junk"], PRESET, 0),
])
def test_publish_answers_how_many_subscriptions_took_it(reports, topic, taking):
    sent = {WEB_PORT: [], SYSCNTL: []}
    seen = {WEB_PORT: control.Subscriptions(), SYSCNTL: control.Subscriptions()}
    srv = webapi.WebServer({k: v.append for k, v in sent.items()}, control.Recorder(None), None, seen)
    for report in reports:
        seen[WEB_PORT].seen(report)
    assert srv.handle({"cmd": "subscribers", "topic": topic}) == {"subscriptions": taking}
    assert srv.handle({"cmd": "publish", "topic": topic, "payload": {}}) == {"subscriptions": taking}
    assert srv.handle({"cmd": "publish", "on": SYSCNTL, "topic": topic}) == {"subscriptions": 0}
    assert sent[WEB_PORT] == [[topic.encode(), b"{}"]]
    assert isinstance(srv.handle({"cmd": "subscribers", "on": FAN_PORT, "topic": topic}), str)


def test_subscriptions_are_read_from_a_real_xpub(tmp_path):
    zmq = pytest.importorskip("zmq")
    ctx = zmq.Context()
    pub = ctx.socket(zmq.XPUB)
    pub.setsockopt(zmq.XPUB_VERBOSER, 1)
    ep = "ipc://%s/pub" % tmp_path
    pub.bind(ep)
    subs = []
    seen = control.Subscriptions()
    try:
        for _ in range(2):
            sub = ctx.socket(zmq.SUB)
            sub.setsockopt(zmq.SUBSCRIBE, b"Preset")
            sub.connect(ep)
            subs.append(sub)
        wait_until(lambda: seen.drain(pub) or seen.taking(P) == 2, timeout=5,
                   what="both subscriptions")
        subs.pop().close(0)
        wait_until(lambda: seen.drain(pub) or seen.taking(P) == 1, timeout=5,
                   what="the closed subscriber's unsubscription")
        assert seen.taking(WEB.SysInfoTopic.encode()) == 0
    finally:
        for sock in subs + [pub]:
            sock.close(0)
        ctx.term()


@pytest.mark.parametrize("cmd", [
    {"cmd": "publish", "on": MENU_PORT, "topic": "T"},
    {"cmd": "publish", "payload": "no topic"},
    {"cmd": "publish", "frames": []},
    {"cmd": "load"},
    {"cmd": "load", "path": 0},
    {"cmd": "shout"},
])
def test_bad_publish_commands_are_refused_and_send_nothing(server, cmd):
    srv, sent = server
    assert isinstance(srv.handle(cmd), str)
    srv.repeat()
    assert sent == {WEB_PORT: [], SYSCNTL: []}


def test_received_filters_by_source_topic_and_position(server):
    srv, _ = server
    recall, ip = contracts.Panels.PresetRecallTopic, contracts.Panels.IpManagementTopic
    srv.arrived(MENU_PORT, [recall.encode(), b'{"Id": 1}'])
    srv.arrived(contracts.DisplayManager.StatusName, [contracts.Panels.MuteStatusTopic.encode(), b"{}"])
    srv.arrived(MENU_PORT, [ip.encode(), b"\xff"])
    assert srv.handle({"cmd": "received"})["count"] == 3
    assert [m["frames"][0] for m in srv.handle({"cmd": "received", "from": MENU_PORT})["messages"]] == \
        [recall, ip]
    assert srv.handle({"cmd": "received", "topic": ip})["messages"][0]["frames"] == \
        [ip, {"hex": "ff"}]
    assert srv.handle({"cmd": "received", "since": 2})["messages"][0]["from"] == MENU_PORT


def test_messages_file_is_published(server, tmp_path):
    srv, sent = server
    path = tmp_path / "messages.json"
    presets, start = WEB.AvailablePresetsTopic, WEB.ServiceStartTopic
    path.write_text(json.dumps([{"topic": presets, "payload": {"Presets": []}, "repeat": True},
                                {"on": SYSCNTL, "topic": start, "payload": "[]"}]))
    assert srv.handle({"cmd": "load", "path": str(path)}) == {"published": 2}
    srv.repeat()
    assert sent[WEB_PORT] == [[presets.encode(), b'{"Presets": []}']] * 2
    assert sent[SYSCNTL] == [[start.encode(), b"[]"]]
