"""The web/API server stand-in as the unit's server: its presets, its answers
to the menu program's requests and its unit information, in-process."""

import json

import pytest

from Standins.common import control
from Standins.webapi import webapi

SHIPPED = {1: "Stereo programme", 2: "5.1 + stereo downmix", 3: "16 mono channels"}


@pytest.fixture
def server():
    sent = {"9987": [], "SysCntl": []}
    srv = webapi.WebServer({k: v.append for k, v in sent.items()}, control.Recorder(None),
                           webapi.load_presets(webapi.PRESETS_FOLDER))
    return srv, sent


def published(sent, topic):
    return [json.loads(f[1]) for f in sent["9987"] if f[0] == topic.encode()]


def test_shipped_presets_are_announced_as_state(server):
    srv, sent = server
    assert published(sent, "AvailablePresets") == [
        {"Presets": [{"Name": n, "Id": i} for i, n in sorted(SHIPPED.items())]}]
    del sent["9987"][:]
    srv.repeat()
    assert len(published(sent, "AvailablePresets")) == 1


@pytest.mark.parametrize("frames, name", [
    ([b"PresetRecall", b'{"Preset": "5.1 + stereo downmix", "Id": 2}'], "5.1 + stereo downmix"),
    ([b"PresetRecall", b'{"Preset": "x", "Id": 3}'], "16 mono channels"),
    ([b"PresetRecall", b'{"Preset": "Stereo programme", "Id": true}'], None),
    ([b"PresetRecall", b'{"Preset": "Stereo programme", "Id": 9}'], None),
    ([b"PresetRecall", b"\xff"], None),
    ([b"PresetRecall"], None),
])
def test_menu_recall_is_answered_with_the_presets_configuration(server, frames, name):
    srv, sent = server
    srv.arrived("5560", frames)
    configs = published(sent, "PresetConfiguration")
    if name is None:
        assert configs == []
        return
    assert len(configs) == 1
    config = configs[0]
    assert config["Name"] == {"Group": "Test", "Program": "Test", "Preset": name}
    assert config["SourceSelect"] is False and config["SoloAudio"] is False
    assert "MeterSet" in config and "Clusters" in config
    # Repeated for late subscribers, for a few seconds only.
    del sent["9987"][:]
    srv.repeat()
    assert published(sent, "PresetConfiguration") == [config]
    for key in srv.expiry:
        srv.expiry[key] = 0
    del sent["9987"][:]
    srv.repeat()
    assert published(sent, "PresetConfiguration") == []
    assert len(published(sent, "AvailablePresets")) == 1


def test_recall_command_by_name_and_a_source_selection_after_it(server):
    srv, sent = server
    assert srv.handle({"cmd": "recall", "name": "Stereo programme"}) == {"name": "Stereo programme", "id": 1}
    assert isinstance(srv.handle({"cmd": "recall", "name": "Nothing"}), str)
    srv.arrived("5560", [b"SourceSelect", b'{"SourceType": "Madi", "ChannelGroup": 2}'])
    last = published(sent, "PresetConfiguration")[-1]
    assert last["SourceSelect"] is True
    assert last["SourceSelectParams"] == {"SourceType": "Madi", "ChannelGroup": 2}


@pytest.mark.parametrize("topic, echoed", [
    ("Speakers", "Speakers"),
    ("FpSetLoudnessCluster", "SetLoudnessCluster"),
    ("FpLoudnessCmd", "LoudnessCmd"),
    ("FpSetLoudnessConfiguration", "SetLoudnessConfiguration"),
])
def test_tone_and_loudness_requests_are_passed_to_rackd_as_the_panels(server, topic, echoed):
    srv, sent = server
    srv.arrived("5560", [topic.encode(), b'{"ClusterId": 2, "Command": "Play"}'])
    assert published(sent, echoed) == [{"ClusterId": 2, "Command": "Play", "OriginFromFP": True}]


def test_update_requests_are_answered(server):
    srv, sent = server
    srv.arrived("5560", [b"SystemUpdate", b'{"task": "GetPackages"}'])
    srv.arrived("5560", [b"SystemUpdate", b'{"task": "ApplyPackage", "DebianPackage": "a.deb"}'])
    answers = published(sent, "SystemUpdate")
    assert "availablePackages" in answers[0] and "task" not in answers[0]
    assert answers[1] == {"task": "Installing a.deb"}


def test_sysinfo_is_published_only_when_it_changes(server):
    srv, sent = server
    values = {"QORip_address": "10.1.2.3", "QORdhcp": "N"}
    assert srv.handle({"cmd": "sysinfo", "values": values}) == {"published": True}
    assert srv.handle({"cmd": "sysinfo", "values": dict(values)}) == {"published": False}
    assert srv.handle({"cmd": "sysinfo", "values": dict(values, QORdhcp="Y")}) == {"published": True}
    assert [p[0]["QORdhcp"] for p in published(sent, "SysInfo")] == ["N", "Y"]
    assert isinstance(srv.handle({"cmd": "sysinfo", "values": []}), str)
