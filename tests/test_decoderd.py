"""The decoder manager on the virtual unit with the module emulator: the module
boots, the manager reaches decoding after the hardware manager's handshake
(played here), publishes its state, metadata, layouts, CRC counts and versions
on port 5600, hands a preset's decoder settings to the module, counts a CRC
burst, and comes back after the module is pulled and plugged again."""

import json
import os

import pytest

from conftest import wait_until
from Standins.common import contracts

# The contract families this file speaks.
WEB = contracts.WebServer
DECODER = contracts.Decoder
MESSAGING = contracts.Messaging

MAIN = contracts.MAIN_ADDRESS
DOLBY_E = {"boot_ms": 500, "stream": "dolby_e", "config": 3, "programs": 4, "bit_depth": 1}


class Status:
    """Everything heard on port 5600, by topic."""

    def __init__(self, unit):
        self.sub = unit.client("main").sub(contracts.tcp("Decoder"))
        self.heard = {}

    def poll(self):
        while True:
            frames = self.sub.recv(0.05)
            if frames is None:
                return
            self.heard.setdefault(frames[0].decode(), []).append(frames[1].decode())

    def last(self, topic):
        self.poll()
        texts = self.heard.get(topic, [])
        return json.loads(texts[-1]) if texts else None

    def state(self):
        msg = self.last(DECODER.OutputValidTopic)
        return msg and msg["DecoderState"]

    def wait(self, what, condition, timeout=30):
        return wait_until(lambda: (self.poll(), condition())[1], timeout=timeout, what=what)


def module_parameter(unit, key):
    try:
        with open(unit.sim_path("main", "state", "decodersim.json")) as f:
            return json.load(f)["parameters"].get(key)
    except (FileNotFoundError, ValueError):
        return None


def set_decoder(unit, **fields):
    def change(desc):
        desc["decoder"] = dict(desc.get("decoder", {}), **fields)
        return desc
    unit.edit_board_json("main", change)


def hold_command(commands, status, topic, until, timeout=30):
    """Sends a decoder command until the state it leads to is seen (a new
    subscriber misses the first messages)."""
    def sent_and_seen():
        commands.send(topic, "True")
        status.poll()
        return until()
    wait_until(sent_and_seen, timeout=timeout, interval=0.3, what="%s to take effect" % topic)


def to_decoding(status, commands):
    """Plays the hardware manager's handshake until the module decodes, whatever came before."""
    hold_command(commands, status, DECODER.ClocksValidTopic, lambda: status.state() == "Decoding", timeout=60)


def beats(unit):
    return sum(1 for b in unit.standin("procmon").call({"cmd": "beats"})["beats"] if b["name"] == "DolbyManager")


def seconds_pass(unit, status, seconds):
    """Waits until decoderd's one-second job (it beats each time) has run that many more times."""
    start = beats(unit)
    status.wait("%d seconds of decoderd" % seconds, lambda: beats(unit) >= start + seconds)
    status.poll()


@pytest.fixture(scope="module")
def unit(module_unit):
    module_unit.standin("procmon").call({"cmd": "status", "text": "Ok"})
    set_decoder(module_unit, **DOLBY_E)
    module_unit.start_programs(["decodersim"])
    wait_until(lambda: os.path.islink(module_unit.sim_path("main", "dev", "ttyS1")), timeout=10,
               what="the module's terminal")
    module_unit.start_programs(["decoderd"])
    return module_unit


@pytest.fixture(scope="module")
def status(unit):
    return Status(unit)


@pytest.fixture(scope="module")
def commands(unit):
    return unit.client("main").pub(DECODER.CommandEndpoint, bind=False)


@pytest.fixture(scope="module")
def fp(unit):
    """The touch screens' publisher on port 5560."""
    return unit.client("main").pub(contracts.tcp("MenuRequest"))


def decoderd_output(unit):
    return [p for p in unit.processes if p.name == "decoderd"][-1].output()


def test_module_boots_and_decoding_is_published(unit, status, commands):
    status.wait("SendClocks", lambda: status.state() == "SendClocks")
    hold_command(commands, status, DECODER.ClocksValidTopic, lambda: status.state() == "Decoding")
    meta = status.wait("metadata", lambda: status.last(DECODER.MetadataTopic))
    keys = list(meta)
    assert len(keys) == 31
    assert keys[:4] == ["Bitstream Format", "Program Config.", "Program Id", "Program Description"]
    assert keys[-1] == "Substream Makeup"
    assert meta["Bitstream Format"] == "20-bit Dolby E"
    assert meta["Program Config."] == "4 + 2x2"
    decoding = status.last(DECODER.DecodingStatusTopic)
    assert decoding == {"DecoderState": "Decoding", "BitstreamType": "E", "NumEPrograms": 4,
                        "AssocAudioPresent": False}
    cluster = status.last(DECODER.ClusterTopic)
    assert [c["Name"] for c in cluster["Clusters"]] == ["P1 Quad", "P3 Stereo", "P2 Stereo", "Downmix"]
    assert cluster["Speaker"][:4] == ["Left", "Right", "Center", "MonoSurround"] and len(cluster["Speaker"]) == 16
    version = status.wait("the version", lambda: status.last(DECODER.VersionTopic))
    assert version["Decoder Name"] == "Cat. 1100" and version["Firmware Version"] == "1.2.3.4"
    assert "ASSERT" not in decoderd_output(unit)


def test_a_steady_module_is_published_again_only_on_request(unit, status, commands):
    to_decoding(status, commands)
    # What the handshake's last words brought has arrived; from here the module does not change.
    seconds_pass(unit, status, 2)
    topics = (DECODER.OutputValidTopic, DECODER.DecodingStatusTopic, DECODER.ClusterTopic, DECODER.MetadataTopic)
    before = [len(status.heard.get(t, [])) for t in topics]
    for asked in (1, 2):
        commands.send(DECODER.CommandTopic, "")
        seconds_pass(unit, status, 3)
        assert [len(status.heard.get(t, [])) - b for t, b in zip(topics, before)] == [0, asked, asked, asked], asked


def test_programme_selection_and_preset_reach_the_module(unit, status, commands, fp):
    to_decoding(status, commands)
    preset = {"DolbySetup": {"EmulationModeMainOut": "RfMode", "EmulationModeDownmixOut": "None",
                             "DownmixOutputMixMode": "Lt/Rt", "StreamMutes": {"De": "Mute"},
                             "CrcErrorCount": "Enable"}}
    unit.standin("webapi").call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.PresetConfigurationTopic,
                                 "payload": preset, "repeat": True})
    wait_until(lambda: [module_parameter(unit, k) for k in ("20.2", "20.4", "20.3", "24.5", "4.0")]
               == [3, 3, 0, 1, 2], timeout=20, what="the preset's settings in the module")

    def select():
        fp.send(DECODER.FpControlTopic, json.dumps({"DeProgramSelect": 2}))
        status.poll()
        return module_parameter(unit, "12.35") == 1
    wait_until(select, timeout=20, interval=0.3, what="programme 2 selected in the module")
    status.wait("programme 2 in the metadata",
                lambda: (status.last(DECODER.MetadataTopic) or {}).get("Program Id") == "2")
    cluster = status.last(DECODER.ClusterTopic)
    assert cluster["Speaker"][8:10] == ["Left", "Right"]


def test_crc_burst_is_counted_and_reset(unit, status, fp):
    set_decoder(unit, crc_errors=7)
    status.wait("the CRC burst", lambda: (status.last(DECODER.CrcTopic) or {}).get("Count") == 7)

    def reset():
        fp.send(DECODER.FpControlTopic, json.dumps({"CrcReset": True}))
        status.poll()
        return (status.last(DECODER.CrcTopic) or {}).get("Count") == 0
    wait_until(reset, timeout=20, interval=0.3, what="the CRC count reset")


def pull_and_plug(unit, status, commands):
    """Pulls the module, plugs it back and plays the hardware manager's handshake to decoding."""
    # Only what this pull brings counts: a unit may have been through one already.
    status.poll()
    status.heard.pop(DECODER.OutputValidTopic, None)
    reopenings = decoderd_output(unit).count("Serial port could not be reopened")
    set_decoder(unit, present=False)
    status.wait("InError", lambda: "InError" in [json.loads(t)["DecoderState"]
                                                 for t in status.heard.get(DECODER.OutputValidTopic, [])[-50:]])
    # The port stays away for a while: reopening is retried, not fatal.
    wait_until(lambda: decoderd_output(unit).count("Serial port could not be reopened") > reopenings, timeout=20,
               what="a failed reopening")
    set_decoder(unit, present=True)
    # Set up before, so the module waits for the hardware manager's enable.
    status.wait("InReset after the port came back", lambda: status.state() == "InReset", timeout=30)
    hold_command(commands, status, DECODER.EnabledTopic, lambda: status.state() in ("Inactive", "SendClocks"))
    status.wait("SendClocks after recovery", lambda: status.state() == "SendClocks", timeout=30)
    hold_command(commands, status, DECODER.ClocksValidTopic, lambda: status.state() == "Decoding")


def test_pulled_module_recovers(unit, status, commands):
    pull_and_plug(unit, status, commands)
    assert "ASSERT" not in decoderd_output(unit)


def test_chosen_programme_is_decoded_and_shown_after_the_module_came_back(unit, status, commands, fp):
    # The programme is chosen while decoding: the module takes it in its metadata rounds.
    to_decoding(status, commands)

    def select():
        fp.send(DECODER.FpControlTopic, json.dumps({"DeProgramSelect": 3}))
        status.poll()
        return module_parameter(unit, "12.35") == 2
    wait_until(select, timeout=20, interval=0.3, what="programme 3 selected in the module")
    # Metadata is published when it changes, so what came before the pull is
    # forgotten first: the module's return may publish it before the handshake ends.
    status.poll()
    status.heard.pop(DECODER.MetadataTopic, None)
    pull_and_plug(unit, status, commands)
    # What the module decodes and what is published name the same programme.
    def shown():
        meta = status.last(DECODER.MetadataTopic) or {}
        return (meta.get("Program Id"), meta.get("Program Description")) == ("3", "Programme 3")
    status.wait("programme 3 in the metadata after the module came back", shown)
    wait_until(lambda: module_parameter(unit, "12.35") == 2, timeout=10,
               what="programme 3 in the module after it came back")


def test_service_stop_ends_decoderd_with_code_0(unit):
    proc = [p for p in unit.processes if p.name == "decoderd"][-1]
    web = unit.standin("webapi")
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": MESSAGING.ServiceStopTopic,
              "payload": [{"HwMgrFPGA": ""}], "repeat": True})
    try:
        assert proc.wait(15) == 0
    finally:
        web.call({"cmd": "forget", "on": contracts.PORTS["Web"], "topic": MESSAGING.ServiceStopTopic})
    assert "ASSERT" not in proc.output()
