"""End to end on the virtual unit: presets route the meters, "MeterData" follows
the signal model, the loudness chain reads BS.1770 loudness, knobs, mutes and
the encoder reach the hardware, and an SDI input losing lock mutes its channels."""

import json
import os
import struct

import pytest

from conftest import ROOT, wait_until
from Standins.common import contracts

MAIN = contracts.MAIN_ADDRESS
WEB, PANELS, HW = contracts.WebServer, contracts.Panels, contracts.HardwareManager
WEB_PORT = str(contracts.PORTS["Web"])
NO_READING = -9900

STEREO_ANALOG = {
    "SystemClockSource": {"Type": "Internal"},
    "MeterSet": {
        "1": {"Source": {"Type": "Analog", "Channel": 1}, "Speaker": "Left", "VolumeDb": 0, "DelayMs": 3},
        "2": {"Source": {"Type": "Analog", "Channel": 2}, "Speaker": "Right", "VolumeDb": -6, "DelayMs": 0},
        "3": {"Source": {"Type": "Sfp-1", "Channel": 1}, "Speaker": "Left"},
    },
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": False},
                 {"FirstMeter": 3, "NumberOfMeters": 1, "MuteOnPresetRecall": False}],
}


def signals(**banks):
    """A board.json change that sets the FPGA's input signals."""
    def change(desc):
        spi = desc.setdefault("spi", {})
        fpga = spi.setdefault("2.0", {"model": "fpga", "version": "0xa352"})
        fpga["inputs"] = dict({"default": {"level_db": -20, "frequency_hz": 1000}}, **banks)
        return desc
    return change


def meter_frames(frames):
    assert [len(f) for f in frames] == [9, 32, 32, 4]
    peak = struct.unpack("<16h", frames[1])
    average = struct.unpack("<16h", frames[2])
    (phase,) = struct.unpack("<I", frames[3])
    return peak, average, phase


@pytest.fixture
def unit(make_unit):
    u = make_unit(meters=0, programs=("procmon", "webapi", "loudness", "fpio"))
    u.standin("procmon").call({"cmd": "status", "text": "Ok"})
    u.start_programs(["rackd"])
    return u


def rackd_output(unit):
    return [p for p in unit.processes if p.name == "rackd"][-1].output()


def recall(unit, preset):
    unit.standin("webapi").call({"cmd": "publish", "on": WEB_PORT, "topic": WEB.PresetConfigurationTopic,
                                 "payload": preset, "repeat": True})


def fpga_state(unit):
    return (unit.state("main", "rackd") or {}).get("fpga", {})


def meters(unit):
    return unit.client("main").sub(contracts.tcp("Meter"), [contracts.METER_DATA])


def test_preset_routes_the_meters_and_meter_data_follows_the_signals(unit):
    unit.edit_board_json("main", signals(analog={"channels": {"1": {"level_db": -6, "phase_deg": 180}}}))
    recall(unit, STEREO_ANALOG)
    # The whole route, not its input alone: the state file may show a route half written.
    wait_until(lambda: [(r["input"], r["channel"], r["delay_ms"]) for r in fpga_state(unit).get("routes", [])][:3]
               == [("analog", 0, 3), ("analog", 1, 0), ("sdi_a", 0, 0)],
               timeout=30, what="the preset's routes in the FPGA")
    sub = meters(unit)

    seen = []

    def settled(frames):
        peak, average, _ = meter_frames(frames)
        seen[:] = [peak, average]
        # The average settles after the peak: wait for both.
        return abs(peak[0] + 2000) <= 2 and abs(peak[1] + 1200) <= 2 and abs(average[0] + 2301) <= 2

    frames = sub.recv_until(settled, timeout=40)
    assert frames is not None, "no MeterData with the routed levels: last %r" % (seen,)
    peak, average, phase = meter_frames(frames)
    assert peak[3:] == (NO_READING,) * 13
    # The correlation covers four blocks of 100 ms after the routes settle.
    assert sub.recv_until(lambda f: meter_frames(f)[2] & 1, timeout=10) is not None, \
        "the inverted pair shows no phase warning"
    assert "ASSERT" not in rackd_output(unit)


def test_loudness_of_a_stereo_sine_at_minus_23_dbfs(unit):
    unit.edit_board_json("main", signals(analog={"level_db": -23}))
    sub = unit.client("main").sub(contracts.tcp("LoudnessReading"), [contracts.LOUDNESS_DATA])
    preset = json.loads(json.dumps(STEREO_ANALOG))
    preset["MeterSet"]["2"]["VolumeDb"] = 0
    recall(unit, preset)

    seen = []

    def settled(frames):
        values = [struct.unpack("<h", f[:2])[0] for f in frames[1:9]]
        seen[:] = [values]
        return len(frames) == 9 and abs(values[1] + 230) <= 1 and abs(values[2] + 230) <= 1

    assert sub.recv_until(settled, timeout=60) is not None, \
        "momentary and short-term never read -23.0 LUFS: last %r" % (seen,)


def gains(unit):
    g = fpga_state(unit).get("master_gain", {})
    return g.get("left", 0), g.get("right", 0)


def route_gain(unit, index):
    routes = fpga_state(unit).get("routes", [])
    return routes[index]["gain"] if len(routes) > index else None


def heard(unit):
    recall(unit, STEREO_ANALOG)
    wait_until(lambda: (route_gain(unit, 0) or 0) > 0 and (route_gain(unit, 1) or 0) > 0, timeout=40,
               what="both programme channels heard")


def test_knob_turn_ramps_the_master_gain(unit):
    from Standins.frontpanel import fpio
    heard(unit)
    ctl = unit.control_endpoint("fpio")
    for pot in (0, 1):
        assert fpio.send(ctl, {"cmd": "knob", "pot": pot, "value": 100}) == "ok"
    wait_until(lambda: min(gains(unit)) > 0, timeout=10, what="a master gain")
    before = gains(unit)
    # One of the two pots is the volume, by rack height: turn each up in turn.
    for pot in (0, 1):
        assert fpio.send(ctl, {"cmd": "ramp", "pot": pot, "from": 100, "to": 220, "steps": 6,
                               "interval_ms": 30}) == "ok"
        try:
            wait_until(lambda: gains(unit)[0] > before[0] and gains(unit)[1] > before[1], timeout=3,
                       what="the master gain to rise")
            return
        except AssertionError:
            assert fpio.send(ctl, {"cmd": "knob", "pot": pot, "value": 100}) == "ok"
    pytest.fail("no knob raised the master gain: %r" % (gains(unit),))


def test_mute_options_and_speaker_settings_reach_the_hardware(unit):
    heard(unit)
    panel = unit.client("main").pub(contracts.tcp("PanelMute"))
    wait_until(lambda: panel.send(PANELS.MuteStatusTopic, json.dumps({"QORmute_status": [0, 1]}))
               or route_gain(unit, 1) == 0,
               timeout=15, what="channel 2 muted")
    assert route_gain(unit, 0) > 0
    wait_until(lambda: panel.send(PANELS.AudioOptionsTopic, json.dumps({"PhaseReverse": True, "Boost": 1}))
               or (fpga_state(unit).get("audio_control", 0) & 0xA0) == 0xA0,
               timeout=15, what="phase reverse and boost bits")
    unit.standin("webapi").call({"cmd": "publish", "on": WEB_PORT, "topic": WEB.SpeakersTopic,
                                 "payload": {"SpeakerMute": "Always Mute"}, "repeat": True})
    wait_until(lambda: (unit.state("main", "rackd") or {}).get("amp_left", {}).get("muted") is True,
               timeout=15, what="speakers always muted")
    assert "ASSERT" not in rackd_output(unit)


def reference_gain_db(unit):
    return fpga_state(unit).get("reference_level", {}).get("gain_db")


def test_reference_levels_reach_the_fpga_and_bad_ones_change_nothing(unit):
    web = unit.standin("webapi")
    wait_until(lambda: "Version   : FPGA" in rackd_output(unit), timeout=30, what="rackd start-up")
    for analog, digital in [(4, -20), (8, -22), (0, -9)]:
        web.call({"cmd": "publish", "on": WEB_PORT, "topic": WEB.HwConfigurationTopic,
                  "payload": {"ReferenceLevel": {"Analog": analog, "Digital": digital}}, "repeat": True})
        # The 16-bit coefficient (unity 16384) tops out at +12 dB.
        wanted = min((9.4 - analog) + (digital + 20.0), 12.0)
        wait_until(lambda: abs((reference_gain_db(unit) or -999) - wanted) < 0.05, timeout=15,
                   what="reference gain %.1f dB" % wanted)
    web.call({"cmd": "publish", "on": WEB_PORT, "topic": WEB.HwConfigurationTopic,
              "payload": {"ReferenceLevel": {"Analog": 9, "Digital": -30}}, "repeat": True})
    wait_until(lambda: "Digital ref -30 is out of range" in rackd_output(unit), timeout=15,
               what="the range diagnostics")
    assert "Analog ref 9 is out of range" in rackd_output(unit)
    # The gain moves to a new setting in steps, so it is compared in dB, not to one snapshot.
    assert abs(reference_gain_db(unit) - wanted) < 0.05


def test_encoder_turn_publishes_encoder_state(unit):
    sub = unit.client("main").sub(contracts.tcp("EncoderState"), [HW.EncoderStateTopic])
    wait_until(lambda: "Version   : FPGA" in rackd_output(unit), timeout=30, what="rackd start-up")
    # A turn published before the subscription is up is lost: turn again
    # until one arrives. steps is the encoder's total, so the count it reads.
    steps, frames = 0, None
    while frames is None and steps > -30:
        steps -= 3
        unit.edit_board_json("main", {"encoder": {"steps": steps}})
        frames = sub.recv_until(lambda f: json.loads(f[1]).get("CountAbsolute") == str(steps), timeout=5)
    assert frames is not None, "no EncoderState for the turns"
    body = json.loads(frames[1])
    assert body["CountChange"] == "-3" and body["SwitchChange"] == "SwitchNoAction"


def test_sdi_input_losing_lock_mutes_its_channels_until_it_returns(unit):
    heard(unit)
    wait_until(lambda: (route_gain(unit, 2) or 0) > 0, timeout=20, what="the SDI channel heard")
    unit.edit_board_json("main", signals(sdi_a={"present": False}))
    wait_until(lambda: route_gain(unit, 2) == 0, timeout=15, what="the SDI channel muted")
    assert route_gain(unit, 0) > 0
    unit.edit_board_json("main", signals(sdi_a={"present": True}))
    wait_until(lambda: (route_gain(unit, 2) or 0) > 0, timeout=15, what="the SDI channel back")


@pytest.mark.parametrize("name", ["stereo_programme", "surround_5_1_downmix", "mono_16"])
def test_shipped_presets_are_taken_without_complaint(unit, name):
    path = os.path.join(ROOT, "Standins", "webapi", "presets", name + ".json")
    wait_until(lambda: "Version   : FPGA" in rackd_output(unit), timeout=30, what="rackd start-up")
    unit.standin("webapi").call({"cmd": "load", "path": path})
    with open(path) as f:
        preset = json.load(f)[0]["payload"]
    first = preset["MeterSet"]["1"]["Source"]["Type"]
    bank = {"Sfp-1": "sdi_a", "Madi": "madi"}[first]
    wait_until(lambda: [r.get("input") for r in fpga_state(unit).get("routes", [])][:1] == [bank], timeout=30,
               what="the preset's first route")
    assert "PRESET ERR" not in rackd_output(unit)
