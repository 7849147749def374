"""The web/API server stand-in as the unit's server: its presets, its answers
to the menu program's requests and its unit information, in-process."""

import json
import time

import pytest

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


def test_shipped_presets_are_announced_as_state(server):
    srv, sent = server
    assert published(sent, PRESETS) == [
        {"Presets": [{"Name": n, "Id": i} for i, n in sorted(SHIPPED.items())]}]
    del sent[WEB_PORT][:]
    srv.repeat()
    assert len(published(sent, PRESETS)) == 1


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
    # Repeated for late subscribers, for a few seconds only.
    del sent[WEB_PORT][:]
    srv.repeat()
    assert published(sent, PRESET) == [config]
    for key in srv.expiry:
        srv.expiry[key] = 0
    del sent[WEB_PORT][:]
    srv.repeat()
    assert published(sent, PRESET) == []
    assert len(published(sent, PRESETS)) == 1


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
