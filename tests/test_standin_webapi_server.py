"""The web/API server stand-in as the unit's server: its presets, its answers
to the menu program's requests and its unit information, in-process."""

import json
import os
import shutil
import subprocess
import time

import pytest

from conftest import ROOT, _skip_without_sandbox, wait_until
import drive
from Standins.common import contracts, control
from Standins.webapi import webapi

WEB, PANELS = contracts.WebServer, contracts.Panels
# The web stand-in's publishers and its menu source, by the names it gives them.
WEB_PORT, SYSCNTL = str(contracts.PORTS["Web"]), WEB.ControlEndpointName
MENU_PORT = str(contracts.PORTS["MenuRequest"])
PRESETS, PRESET = WEB.AvailablePresetsTopic, WEB.PresetConfigurationTopic
RECALL = PANELS.PresetRecallTopic.encode()
SHIPPED = {1: "Stereo pair", 2: "5.1 + stereo", 3: "16 mono"}


@pytest.fixture
def server():
    sent = {WEB_PORT: [], SYSCNTL: []}
    srv = webapi.WebServer({k: v.append for k, v in sent.items()}, control.Recorder(None),
                           webapi.load_presets(webapi.PRESETS_FOLDER))
    return srv, sent


def published(sent, topic):
    return [json.loads(f[1]) for f in sent[WEB_PORT] if f[0] == topic.encode()]


OFFER = {"Presets": [{"Name": n, "Id": i} for i, n in sorted(SHIPPED.items())]}


# Each announcement puts the menu's preset page back on its first preset, so it is
# never repeated: it goes out at start and to each new subscription naming it.
@pytest.mark.parametrize("subscription, announced", [
    (b"\x01" + PRESETS.encode(), 1),
    (b"\x01Avail", 1),
    # A subscriber of everything is a monitor, not a menu.
    (b"\x01", 0),
    (b"\x01" + PRESET.encode(), 0),
    (b"\x00" + PRESETS.encode(), 0),
])
def test_shipped_presets_are_announced_once_and_to_a_new_menu(server, subscription, announced):
    srv, sent = server
    assert published(sent, PRESETS) == [OFFER]
    seen = control.Subscriptions(on_subscribe=srv.web_subscribed)
    del sent[WEB_PORT][:]
    for _ in range(3):
        srv.repeat()
    assert published(sent, PRESETS) == []
    seen.seen(subscription)
    assert published(sent, PRESETS) == [OFFER] * announced
    srv.repeat()
    assert published(sent, PRESETS) == [OFFER] * announced


def test_an_offer_published_by_command_is_not_replaced_by_the_shipped_one(server):
    srv, sent = server
    seen = control.Subscriptions(on_subscribe=srv.web_subscribed)
    srv.handle({"cmd": "publish", "topic": PRESETS, "payload": {"Presets": []}})
    del sent[WEB_PORT][:]
    seen.seen(b"\x01" + PRESETS.encode())
    assert published(sent, PRESETS) == []


@pytest.mark.parametrize("frames, name", [
    ([RECALL, b'{"Preset": "5.1 + stereo", "Id": 2}'], "5.1 + stereo"),
    ([RECALL, b'{"Preset": "x", "Id": 3}'], "16 mono"),
    ([RECALL, b'{"Preset": "Stereo pair", "Id": true}'], None),
    ([RECALL, b'{"Preset": "Stereo pair", "Id": 9}'], None),
    ([RECALL, b"\xff"], None),
    ([RECALL], None),
])
def test_menu_recall_is_answered_with_the_presets_configuration(server, frames, name):
    srv, sent = server
    srv.arrived(MENU_PORT, frames)
    configs = published(sent, PRESET)
    if name is None:
        assert configs == []
        return
    assert len(configs) == 1
    config = configs[0]
    assert config["Name"] == {"Group": "Test", "Program": "Test", "Preset": name}
    assert config["SourceSelect"] is False and config["SoloAudio"] is False
    assert "MeterSet" in config and "Clusters" in config
    # Once: each one is a recall that sends the menu back to its main menu.
    del sent[WEB_PORT][:]
    for _ in range(3):
        srv.repeat()
    assert published(sent, PRESET) == [] and published(sent, PRESETS) == []
    # Again to a program still connecting that names it, for a few seconds only.
    seen = control.Subscriptions(on_subscribe=srv.web_subscribed)
    for subscription in (b"\x01", b"\x01" + PRESETS.encode(), b"\x00" + PRESET.encode()):
        seen.seen(subscription)
    assert published(sent, PRESET) == []
    seen.seen(b"\x01" + PRESET.encode())
    assert published(sent, PRESET) == [config]
    srv.recalled = (srv.recalled[0], time.monotonic())
    seen.seen(b"\x01" + PRESET.encode())
    assert published(sent, PRESET) == [config]


def test_recall_command_by_name_and_a_source_selection_after_it(server):
    srv, sent = server
    assert srv.handle({"cmd": "recall", "name": "Stereo pair"}) == {"name": "Stereo pair", "id": 1}
    assert isinstance(srv.handle({"cmd": "recall", "name": "Nothing"}), str)
    srv.arrived(MENU_PORT, [PANELS.SourceSelectTopic.encode(), b'{"SourceType": "Madi", "ChannelGroup": 2}'])
    last = published(sent, PRESET)[-1]
    assert last["SourceSelect"] is True
    assert last["SourceSelectParams"] == {"SourceType": "Madi", "ChannelGroup": 2}


@pytest.mark.parametrize("topic, echoed", [
    (WEB.SpeakersTopic, WEB.SpeakersTopic),
    (PANELS.SetLoudnessClusterTopic, WEB.SetLoudnessClusterTopic),
    (PANELS.LoudnessCommandTopic, WEB.LoudnessCmdTopic),
    (PANELS.SetLoudnessConfigurationTopic, WEB.SetLoudnessConfigurationTopic),
])
def test_tone_and_loudness_requests_are_passed_to_rackd_as_the_panels(server, topic, echoed):
    srv, sent = server
    srv.arrived(MENU_PORT, [topic.encode(), b'{"ClusterId": 2, "Command": "Play"}'])
    assert published(sent, echoed) == [{"ClusterId": 2, "Command": "Play", "OriginFromFP": True}]


def test_update_requests_are_answered(server):
    srv, sent = server
    srv.arrived(MENU_PORT, [WEB.SystemUpdateTopic.encode(), b'{"task": "GetPackages"}'])
    srv.arrived(MENU_PORT, [WEB.SystemUpdateTopic.encode(), b'{"task": "ApplyPackage", "DebianPackage": "a.deb"}'])
    answers = published(sent, WEB.SystemUpdateTopic)
    assert "availablePackages" in answers[0] and "task" not in answers[0]
    assert answers[1] == {"task": "Installing a.deb"}


def test_sysinfo_is_published_only_when_it_changes(server):
    srv, sent = server
    values = {"QORip_address": "10.1.2.3", "QORdhcp": "N"}
    assert srv.handle({"cmd": "sysinfo", "values": values}) == {"published": True}
    assert srv.handle({"cmd": "sysinfo", "values": dict(values)}) == {"published": False}
    assert srv.handle({"cmd": "sysinfo", "values": dict(values, QORdhcp="Y")}) == {"published": True}
    assert [p[0]["QORdhcp"] for p in published(sent, WEB.SysInfoTopic)] == ["N", "Y"]
    assert isinstance(srv.handle({"cmd": "sysinfo", "values": []}), str)


# -- The configured unit it announces to each new subscriber on SysCntl.
def configured(messages=None):
    sent = {WEB_PORT: [], SYSCNTL: []}
    srv = webapi.WebServer({k: v.append for k, v in sent.items()}, control.Recorder(None))
    srv.configuration = webapi.load_configuration(webapi.CONFIGURATION_FILE) if messages is None else messages
    seen = control.Subscriptions(on_subscribe=srv.subscribed)
    return srv, sent, seen


@pytest.mark.parametrize("subscription, topics", [
    (b"\x01" + WEB.SysInfoTopic.encode(), [WEB.SysInfoTopic]),
    # A subscription is a prefix: it takes each message it covers, in the file's order.
    (b"\x01" + WEB.SysConfigTopic.encode(), [WEB.SysConfigOptionsTopic, WEB.SysConfigTopic]),
    (b"\x01", [WEB.SysInfoTopic, WEB.SysConfigOptionsTopic, WEB.SysConfigTopic]),
    (b"\x01" + WEB.SysWordsTopic.encode(), []),
    # Unsubscribing announces nothing.
    (b"\x00" + WEB.SysConfigTopic.encode(), []),
])
def test_a_new_subscriber_gets_the_units_configuration(subscription, topics):
    srv, sent, seen = configured()
    seen.seen(subscription)
    assert [f[0].decode() for f in sent[SYSCNTL]] == topics and sent[WEB_PORT] == []
    # Again for those still connecting, for a few seconds only.
    del sent[SYSCNTL][:]
    srv.repeat()
    assert [f[0].decode() for f in sent[SYSCNTL]] == topics
    assert all(until - time.monotonic() <= webapi.ANNOUNCE_REPEAT_S for until in srv.expiry.values())


def test_a_configuration_sent_by_command_ends_the_announcements_repeats():
    srv, sent, seen = configured()
    seen.seen(b"\x01")
    own = [{"QORscreen": "1", "QORportLabel2": "Mine"}]
    srv.handle({"cmd": "publish", "on": SYSCNTL, "topic": WEB.SysConfigTopic, "payload": own})
    del sent[SYSCNTL][:]
    srv.repeat()
    # The others still repeat; the command's configuration is not overwritten.
    assert [f[0].decode() for f in sent[SYSCNTL]] == [WEB.SysInfoTopic, WEB.SysConfigOptionsTopic]
    # A publish on another endpoint leaves them.
    srv.handle({"cmd": "publish", "on": WEB_PORT, "topic": WEB.SysInfoTopic, "payload": []})
    del sent[SYSCNTL][:]
    srv.repeat()
    assert [f[0].decode() for f in sent[SYSCNTL]] == [WEB.SysInfoTopic, WEB.SysConfigOptionsTopic]
    # A later subscriber gets the command's configuration, repeated as it asked, not the announced one.
    srv.handle({"cmd": "publish", "on": SYSCNTL, "topic": WEB.SysInfoTopic, "payload": [{"QORmodel": 8}],
                "repeat": True})
    del sent[SYSCNTL][:]
    seen.seen(b"\x01")
    assert [f[0].decode() for f in sent[SYSCNTL]] == [WEB.SysConfigOptionsTopic]
    srv.expiry = {key: 0 for key in srv.expiry}
    srv.repeat()
    assert [f for f in sent[SYSCNTL] if f[0] == WEB.SysInfoTopic.encode()][-1:] == \
        [[WEB.SysInfoTopic.encode(), b'[{"QORmodel": 8}]']]


def test_the_shipped_configuration_is_a_configured_16_screen_unit():
    messages = {m["topic"]: m["payload"] for m in webapi.load_configuration(webapi.CONFIGURATION_FILE)}
    assert messages[WEB.SysInfoTopic][0]["QORmodel"] == 16
    assert messages[WEB.SysConfigOptionsTopic] == [{"qORmeters_enable": "Y", "qORmaster_enable": "Y"}]
    assert [e["QORscreen"] for e in messages[WEB.SysConfigTopic]] == [str(n) for n in range(1, 17)]


@pytest.mark.parametrize("text", [
    '{"on": "SysCntl"}',
    '[{"on": "9987", "topic": "SysInfo", "payload": []}]',
    '[{"on": "SysCntl", "payload": []}]',
    '[{"on": "SysCntl", "topic": "SysInfo"}]',
    "[",
    pytest.param("[" * 100000 + "]" * 100000, id="nested 100,000 deep"),
])
def test_a_configuration_file_that_is_not_one_is_refused(tmp_path, text):
    path = tmp_path / "configuration.json"
    path.write_text(text.replace('"9987"', '"%s"' % WEB_PORT).replace('"SysCntl"', '"%s"' % SYSCNTL)
                    .replace('"SysInfo"', '"%s"' % WEB.SysInfoTopic))
    with pytest.raises(ValueError):
        webapi.load_configuration(str(path))


def test_an_empty_configuration_announces_nothing():
    srv, sent, seen = configured([])
    seen.seen(b"\x01")
    assert sent[SYSCNTL] == []


# -- Preset files that are not ones: each is skipped and named, the others still offered.
BAD_PRESET_FILES = [
    ("bad JSON", b'[{"topic": "PresetConfiguration", ',
     "not JSON: Expecting property name enclosed in double quotes: line 1 column 35 (char 34)"),
    ("not UTF-8", '[{"topic": "Caf\xe9"}]'.encode("latin-1"), "not UTF-8 text (byte 0xe9 at offset 15)"),
    ("a list of lists", b'[[{"topic": "PresetConfiguration"}]]', "message 0 is not an object but a JSON list"),
    ("a list of numbers", b"[3]", "message 0 is not an object but a JSON number"),
    ("an object", b'{"topic": "PresetConfiguration", "payload": {}}', "not a list of messages but a JSON object"),
    ("nested 100,000 deep", b"[" * 100000 + b"]" * 100000, "nested too deep to read"),
]
SHIPPED_FILES = sorted(f for f in os.listdir(webapi.PRESETS_FOLDER) if f.endswith(".json"))


def shipped_and(folder, bad):
    """The shipped preset files and bad ones ({file name: content}) in a folder."""
    folder.mkdir()
    for name in SHIPPED_FILES:
        shutil.copy(os.path.join(webapi.PRESETS_FOLDER, name), str(folder))
    for name, content in bad.items():
        (folder / name).write_bytes(content)
    return str(folder)


@pytest.mark.parametrize("content, why", [c[1:] for c in BAD_PRESET_FILES], ids=[c[0] for c in BAD_PRESET_FILES])
def test_a_preset_file_that_is_not_one_is_skipped_and_named(tmp_path, capsys, content, why):
    # Named to sort between the shipped files.
    folder = shipped_and(tmp_path / "presets", {"n_broken.json": content})
    bad = os.path.join(folder, "n_broken.json")
    lines = []
    presets = webapi.load_presets(folder, lines.append)
    assert lines == ["preset file %s skipped: %s" % (bad, why)]
    assert {i: p["PresetName"] for i, p in presets.items()} == SHIPPED
    # The launcher's preset command reads the folder the same way.
    assert sorted(stem for stem, _ in drive.shipped_presets(folder)) == [f[:-len(".json")] for f in SHIPPED_FILES]
    assert capsys.readouterr().err.splitlines() == lines
    # The others are offered and recalled.
    sent = {WEB_PORT: [], SYSCNTL: []}
    srv = webapi.WebServer({k: v.append for k, v in sent.items()}, control.Recorder(None), presets)
    assert published(sent, PRESETS) == [{"Presets": [{"Name": n, "Id": i} for i, n in sorted(SHIPPED.items())]}]
    for i, name in SHIPPED.items():
        assert srv.handle({"cmd": "recall", "name": name}) == {"name": name, "id": i}
    assert [c["PresetId"] for c in published(sent, PRESET)] == list(SHIPPED)


def test_a_bad_messages_file_is_refused_by_load(tmp_path):
    srv = webapi.WebServer({WEB_PORT: [].append}, control.Recorder(None))
    for n, (_, content, why) in enumerate(BAD_PRESET_FILES[:2] + BAD_PRESET_FILES[-1:]):
        path = tmp_path / ("%d.json" % n)
        path.write_bytes(content)
        assert srv.handle({"cmd": "load", "path": str(path)}) == why


def test_the_stand_in_starts_past_bad_preset_and_configuration_files(tmp_path):
    """Started with every kind of bad preset file beside the shipped ones and a
    configuration nested 100,000 deep, the stand-in names each, runs and recalls
    the good presets."""
    _skip_without_sandbox()
    bad = {"bad_%d.json" % n: content for n, (_, content, _) in enumerate(BAD_PRESET_FILES)}
    folder = shipped_and(tmp_path / "presets", bad)
    configuration = tmp_path / "configuration.json"
    configuration.write_bytes(b"[" * 100000 + b"]" * 100000)
    ctl = "ipc://%s" % (tmp_path / "ctl")
    log = tmp_path / "webapi.log"
    # Its own network, so that its TCP ports meet nobody else's.
    with open(str(log), "wb") as out:
        proc = subprocess.Popen(
            ["unshare", "--net", "--", "sh", "-c", 'ip link set lo up && exec "$@"', "sh",
             "/usr/bin/python3", os.path.join(ROOT, "Standins", "webapi", "webapi.py"), "--address", "127.0.0.1",
             "--syscntl", "ipc://%s" % (tmp_path / "syscntl"), "--display-manager", "ipc://%s" % (tmp_path / "dm"),
             "--control", ctl, "--presets", folder, "--configuration", str(configuration)],
            stdout=out, stderr=subprocess.STDOUT, env=dict(os.environ, PYTHONPATH=ROOT))
    try:
        wait_until(lambda: proc.poll() is not None or control.request(ctl, {"cmd": "ping"}, 500),
                   timeout=20, what="the web stand-in answering")
        assert proc.poll() is None, log.read_text()
        for i, name in SHIPPED.items():
            assert control.request(ctl, {"cmd": "recall", "name": name}) == {"ok": True, "name": name, "id": i}
        lines = log.read_text().splitlines()
        for n, (_, _, why) in enumerate(BAD_PRESET_FILES):
            assert "WEBAPI    : preset file %s skipped: %s" % (os.path.join(folder, "bad_%d.json" % n), why) in lines
        assert "WEBAPI    : the unit's configuration %s is not announced: nested too deep to read" \
            % configuration in lines
        assert "Traceback" not in log.read_text()
    finally:
        proc.terminate()
        proc.wait(10)
