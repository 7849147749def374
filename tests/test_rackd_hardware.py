"""End to end on the virtual unit: the fans follow their temperatures and the
fan command, a stalled fan is reported, SFP modules plugged in and pulled out
show in "Versions", "Vitals" goes out every second, the version lines print
at start-up, and a Dolby E stream on an SDI pair is detected, decoded with
the test as the decoder manager, and zoomed onto the meters."""

import json
import struct

import pytest

from conftest import wait_until
from Standins.common import contracts

MAIN = contracts.MAIN_ADDRESS
HW, DECODER = contracts.HardwareManager, contracts.Decoder
FAN_PORT, WEB_PORT = str(contracts.PORTS["FanControl"]), str(contracts.PORTS["Web"])
PRESET = contracts.WebServer.PresetConfigurationTopic


@pytest.fixture(scope="module")
def unit(module_unit):
    u = module_unit
    u.standin("procmon").call({"cmd": "status", "text": "Ok"})
    u.start_programs(["rackd"])
    return u


def rackd_output(unit):
    return [p for p in unit.processes if p.name == "rackd"][-1].output()


def payload(frames):
    return json.loads(frames[1].decode("utf-8"))


def next_vitals(sub, predicate=lambda v: True, timeout=15):
    frames = sub.recv_until(lambda f: f[0] == HW.VitalsTopic.encode() and predicate(payload(f)), timeout=timeout)
    assert frames is not None, "no matching Vitals message"
    return payload(frames)


def fan_board(left=None, right=None):
    """A board.json change of the fan controllers' description."""
    def change(desc):
        bus = desc.setdefault("i2c", {}).setdefault("1", {})
        for address, values in (("0x18", left), ("0x19", right)):
            if values:
                bus.setdefault(address, {}).update(values)
        return desc
    return change


def cage_board(switch, cages):
    def change(desc):
        desc.setdefault("i2c", {}).setdefault("0", {}).setdefault(switch, {})["cages"] = cages
        return desc
    return change


def test_vitals_every_second_and_version_lines(unit):
    sub = unit.client("main").sub(contracts.tcp("Vitals"), [HW.VitalsTopic])
    first = next_vitals(sub, timeout=30)
    assert set(first) == {"Fans", "SfpVitals", "FPGAVitals"}
    assert set(first["SfpVitals"]) == {"SDI 1", "SDI 2", "MADI"}
    assert "OutOfRange" in first["FPGAVitals"]["DieTemp"]
    # A run of messages, one per second: count them, the clock is not checked.
    for _ in range(3):
        next_vitals(sub, timeout=5)
    readings = next_vitals(sub, lambda v: v["Fans"]["LeftFan"]["TempInt"]["Current"] == 38
                           and v["SfpVitals"]["SDI 1"]["SfpTemp"]["Current"] == 37)
    assert readings["Fans"]["RightFan"]["TempExt"]["Current"] == 43
    assert readings["SfpVitals"]["MADI"]["SfpMillivolts"]["Current"] == 3290
    out = rackd_output(unit)
    for line in ("Version   : HWM Version - v3.8-39", "Version   :  Rack Height - 2 RU", "Version   : Zmq     - ",
                 "Left Fan Profile:"):
        assert line in out, line


def test_fans_follow_temperature_command_and_stall(unit):
    sub = unit.client("main").sub(contracts.tcp("Vitals"), [HW.VitalsTopic])
    cool = next_vitals(sub, lambda v: v["Fans"]["LeftFan"]["TempInt"]["Current"] == 38, timeout=30)
    unit.edit_board_json("main", fan_board(left={"die_temp_c": 58}))
    hot = next_vitals(sub, lambda v: v["Fans"]["LeftFan"]["TempInt"]["Current"] == 58)
    assert hot["Fans"]["LeftFan"]["DutyCycle"]["Current"] > cool["Fans"]["LeftFan"]["DutyCycle"]["Current"]
    assert hot["Fans"]["LeftFan"]["Rpm"]["Current"] > cool["Fans"]["LeftFan"]["Rpm"]["Current"]

    # The factory console binds the fan control port and rackd connects to it.
    console = unit.client("main").pub(contracts.tcp("FanControl"), bind=True)

    def command(text, done):
        def attempt():
            console.send(HW.FanCommandTopic, text)
            return done()
        return attempt

    def fan_state(key):
        return (unit.state("main", "rackd") or {}).get(key, {})

    wait_until(command('{"DutyCycle": 80}', lambda: all(fan_state(k).get("mode") == 0 and fan_state(k).get("duty")
                                                        == 204 for k in ("fan_left", "fan_right"))),
               timeout=15, interval=0.5, what="both fans at 80 %")
    next_vitals(sub, lambda v: v["Fans"]["LeftFan"]["DutyCycle"]["Current"] == 80
                and v["Fans"]["RightFan"]["DutyCycle"]["Current"] == 80)
    # 256 would be 0 in eight bits; it is refused and the fans keep turning.
    console.send(HW.FanCommandTopic, '{"DutyCycle": 256}')
    wait_until(lambda: "duty cycle 256 is out of range" in rackd_output(unit), what="the refused duty cycle")
    assert fan_state("fan_left").get("duty") == 204

    unit.edit_board_json("main", fan_board(right={"stalled": True}))
    stalled = next_vitals(sub, lambda v: v["Fans"]["RightFan"]["Stall"])
    assert not stalled["Fans"]["LeftFan"]["Stall"]
    assert stalled["Fans"]["RightFan"]["Rpm"]["Current"] == 0
    wait_until(lambda: "Right Fan has stalled" in rackd_output(unit), what="the stall line")
    unit.edit_board_json("main", fan_board(right={"stalled": False}))
    next_vitals(sub, lambda v: not v["Fans"]["RightFan"]["Stall"])
    assert rackd_output(unit).count("Right Fan has stalled") == 1

    # The web stand-in sends fan commands too, binding the port as the console does.
    console.client.request({"op": "close", "id": console.sid})
    unit.standin("webapi").call({"cmd": "publish", "on": FAN_PORT, "topic": HW.FanCommandTopic,
                                 "payload": {"AutoTemp": True}, "repeat": True})
    wait_until(lambda: all(fan_state(k).get("mode") == 3 for k in ("fan_left", "fan_right")),
               timeout=15, what="both fans back on their profiles")
    unit.standin("webapi").call({"cmd": "forget", "on": FAN_PORT})
    unit.edit_board_json("main", fan_board(left={"die_temp_c": 38}))


def test_sfp_plug_and_pull_show_in_versions(unit):
    tcp = unit.client("main").sub(contracts.tcp("HardwareStatus"), [HW.VersionsTopic])
    ipc = unit.client("main").sub(HW.VersionsEndpoint, [HW.VersionsTopic])

    def record(cage, predicate):
        def matches(frames):
            return (frames[0] == HW.VersionsTopic.encode() and cage in payload(frames)
                    and predicate(payload(frames)[cage]))
        return matches

    unit.edit_board_json("main", cage_board("0x77", {"SDI 1": None, "MADI": {"vendor": "FINISAR CORP.",
                                                                             "part": "FTLF1323P1BTR"}}))
    frames = tcp.recv_until(record("SDI 1", lambda r: r == {"Present": False, "Software-Defined": False,
                                                            "Fully Approved": False}), timeout=20)
    assert frames is not None, "the empty SDI 1 cage in Versions"
    assert payload(frames)["MADI"]["Present"]

    unit.edit_board_json("main", cage_board("0x77", {
        "SDI 1": {"vendor": "EMBRIONIX", "part": "EB30HDRT-LN", "rev": "B1", "temp_c": 41},
        "MADI": {"vendor": "FINISAR CORP.", "part": "FTLF1323P1BTR"}}))
    plugged = record("SDI 1", lambda r: r["Present"] and r["Hw Info"]["Vendor Pn"] == "EB30HDRT-LN")
    frames = tcp.recv_until(plugged, timeout=20)
    assert frames is not None, "the plugged module in Versions on the tcp socket"
    sdi1 = payload(frames)["SDI 1"]
    assert sdi1["Fully Approved"] and sdi1["Hw Info"]["Vendor Rev"] == "B1"
    assert sdi1["Hw Info"]["Descr Short"] == "SDI"
    assert sdi1["Vitals"]["Max Deg C"] == 41
    assert ipc.recv_until(plugged, timeout=20) is not None, "the same record on the ipc socket"


SDI_DOLBY = {
    "SystemClockSource": {"Type": "Sfp-1"},
    "MeterSet": {
        "1": {"Source": {"Type": "Sfp-1", "Channel": 1}, "Speaker": "Left"},
        "2": {"Source": {"Type": "Sfp-1", "Channel": 2}, "Speaker": "Right"},
        "3": {"Source": {"Type": "Sfp-1", "Channel": 3}, "Speaker": "Left"},
        "4": {"Source": {"Type": "Sfp-1", "Channel": 4}, "Speaker": "Right"},
    },
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": False},
                 {"FirstMeter": 3, "NumberOfMeters": 2, "MuteOnPresetRecall": False}],
    "DolbySetup": {"Type": "Sfp-1", "Pair": 1},
}


def test_dolby_e_on_an_sdi_pair_detected_decoded_and_zoomed(unit):
    def dolby_e(present=True):
        def change(desc):
            fpga = desc.setdefault("spi", {}).setdefault("2.0", {})
            fpga["inputs"] = {"default": {"level_db": -20, "frequency_hz": 1000},
                              "sdi_a": {"present": present,
                                        "channels": {"0": {"dolby": "E"}, "1": {"dolby": "E"}}}}
            return desc
        return change
    unit.edit_board_json("main", dolby_e())
    client = unit.client("main")
    # The test is the decoder manager: it binds the command endpoint and its port.
    commands = client.sub(DECODER.CommandEndpoint, [DECODER.EnabledTopic, DECODER.ClocksValidTopic], bind=True)
    decoder = client.pub(contracts.tcp("Decoder"), bind=True)
    detected = client.sub(contracts.tcp("HardwareStatus"), [HW.DolbyDetectedTopic])
    unit.standin("webapi").call({"cmd": "publish", "on": WEB_PORT, "topic": PRESET,
                                 "payload": SDI_DOLBY, "repeat": True})

    frames = detected.recv_until(lambda f: f[0] == HW.DolbyDetectedTopic.encode()
                                 and payload(f)[:3] == ["Zoomable", "Zoomable", "PCM"], timeout=40)
    assert frames is not None, "Dolby E on SDI A pair 1 never reported zoomable"
    assert payload(frames)[3:] == ["PCM"] * 13

    def fpga():
        return (unit.state("main", "rackd") or {}).get("fpga", {})
    # The Dolby pair reaches the decoder past its auto-mute and is held muted by its channels.
    wait_until(lambda: fpga().get("dolby", {}).get("bypass_sdi_a", 0) & 1
               and [r["audible"] for r in fpga().get("routes", [])][:4] == [False, False, True, True],
               timeout=20, what="the Dolby pair muted and the PCM pair heard")

    def decoder_says(state, done):
        def attempt():
            decoder.send(DECODER.OutputValidTopic, json.dumps({"DecoderState": state}))
            return done()
        return attempt

    enabled = commands.recv_until(lambda f: f == [DECODER.EnabledTopic.encode(), b"True"], timeout=20)
    assert enabled is not None, "the decoder was never enabled"
    # The source goes away before the decoder asks for clocks: the decoder is put
    # to sleep, and the once-a-second status says so too until the source is back.
    unit.edit_board_json("main", dolby_e(present=False))
    assert commands.recv_until(lambda f: f == [DECODER.EnabledTopic.encode(), b"False"], timeout=20) is not None
    for _ in range(3):
        frames = commands.recv_until(lambda f: f[0] == DECODER.EnabledTopic.encode(), timeout=5)
        assert frames == [DECODER.EnabledTopic.encode(), b"False"], frames
    unit.edit_board_json("main", dolby_e())
    assert commands.recv_until(lambda f: f == [DECODER.EnabledTopic.encode(), b"True"], timeout=30) is not None
    wait_until(decoder_says("SendClocks", lambda: fpga().get("dolby", {}).get("clocks")),
               timeout=20, interval=0.3, what="the decoder's clocks")
    assert commands.recv_until(lambda f: f == [DECODER.ClocksValidTopic.encode(), b"True"], timeout=10) is not None

    # The menu asks for the zoom of pair 1; the ten decoder outputs go to the
    # meters until the next preset, so the preset is no longer repeated.
    unit.standin("webapi").call({"cmd": "forget", "on": WEB_PORT, "topic": PRESET})
    menu = client.pub(contracts.tcp("MenuRequest"), bind=True)
    meters = client.sub(contracts.tcp("Meter"), [contracts.METER_DATA])

    def zoom_taken():
        menu.send(contracts.Panels.DolbyZoomPairTopic, '{"Pair": 1}')
        routes = fpga().get("routes", [])
        return len(routes) >= 10 and all(r["input"] == "dolby" for r in routes[:10])
    wait_until(zoom_taken, timeout=20, interval=0.5, what="the decoder's outputs routed")

    # The new routing stops the clocks once; the decoder starts again.
    def heard():
        decoder.send(DECODER.OutputValidTopic, json.dumps({"DecoderState": "Decoding"}))
        routes = fpga().get("routes", [])
        return fpga().get("dolby", {}).get("fed") and all(r["audible"] for r in routes[:8])
    wait_until(heard, timeout=40, interval=0.3, what="the decoder's outputs heard")
    frames = meters.recv_until(lambda f: len(f) == 4 and all(
        p > -9000 for p in struct.unpack("<16h", f[1])[:8]), timeout=20)
    assert frames is not None, "MeterData never showed the decoder's outputs"


def test_without_a_decoder_card_the_decoder_manager_is_told_so_every_second(make_unit):
    u = make_unit(meters=0, programs=("procmon",))
    u.standin("procmon").call({"cmd": "status", "text": "Ok"})

    def no_card(desc):
        # Expander A's pin 4 reads high: the card's absence pin.
        expander = desc.setdefault("i2c", {}).setdefault("0", {}).setdefault("0x3e", {})
        expander.setdefault("inputs", {})["4"] = 1
        return desc
    u.edit_board_json("main", no_card)
    topics = [DECODER.PresentTopic, DECODER.ClocksValidTopic, DECODER.EnabledTopic]
    commands = u.client("main").sub(DECODER.CommandEndpoint, topics, bind=True)
    u.start_programs(["rackd"])

    seen = []

    def four_times(frames):
        seen.append(frames)
        return sum(f[0] == DECODER.PresentTopic.encode() for f in seen) >= 4
    assert commands.recv_until(four_times, timeout=60) is not None, seen
    # Each time both words, and never an enable.
    told = seen[next(i for i, f in enumerate(seen) if f[0] == DECODER.PresentTopic.encode()):]
    present, clocks = [DECODER.PresentTopic.encode(), b"False"], [DECODER.ClocksValidTopic.encode(), b"False"]
    assert told == [present, clocks] * 3 + [present], told
    assert [DECODER.EnabledTopic.encode(), b"True"] not in seen, seen
