"""End to end on the virtual unit: the fans follow their temperatures and the
fan command, a stalled fan is reported, SFP modules plugged in and pulled out
show in "Versions", "Vitals" goes out every second, and the version lines
print at start-up."""

import json

import pytest

from conftest import wait_until

MAIN = "169.254.44.72"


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
    frames = sub.recv_until(lambda f: f[0] == b"Vitals" and predicate(payload(f)), timeout=timeout)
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
    sub = unit.client("main").sub("tcp://%s:5602" % MAIN, ["Vitals"])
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
    sub = unit.client("main").sub("tcp://%s:5602" % MAIN, ["Vitals"])
    cool = next_vitals(sub, lambda v: v["Fans"]["LeftFan"]["TempInt"]["Current"] == 38, timeout=30)
    unit.edit_board_json("main", fan_board(left={"die_temp_c": 58}))
    hot = next_vitals(sub, lambda v: v["Fans"]["LeftFan"]["TempInt"]["Current"] == 58)
    assert hot["Fans"]["LeftFan"]["DutyCycle"]["Current"] > cool["Fans"]["LeftFan"]["DutyCycle"]["Current"]
    assert hot["Fans"]["LeftFan"]["Rpm"]["Current"] > cool["Fans"]["LeftFan"]["Rpm"]["Current"]

    # The factory console binds 5603 and rackd connects to it.
    console = unit.client("main").pub("tcp://%s:5603" % MAIN, bind=True)

    def command(text, done):
        def attempt():
            console.send("FanCommand", text)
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
    console.send("FanCommand", '{"DutyCycle": 256}')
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

    wait_until(command('{"AutoTemp": true}', lambda: all(fan_state(k).get("mode") == 3
                                                         for k in ("fan_left", "fan_right"))),
               timeout=15, interval=0.5, what="both fans back on their profiles")
    unit.edit_board_json("main", fan_board(left={"die_temp_c": 38}))


def test_sfp_plug_and_pull_show_in_versions(unit):
    tcp = unit.client("main").sub("tcp://%s:5601" % MAIN, ["Versions"])
    ipc = unit.client("main").sub("ipc:///run/shm/zmq/rackd", ["Versions"])

    def record(cage, predicate):
        def matches(frames):
            return frames[0] == b"Versions" and cage in payload(frames) and predicate(payload(frames)[cage])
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
    assert frames is not None, "the plugged module in Versions on 5601"
    sdi1 = payload(frames)["SDI 1"]
    assert sdi1["Fully Approved"] and sdi1["Hw Info"]["Vendor Rev"] == "B1"
    assert sdi1["Hw Info"]["Descr Short"] == "SDI"
    assert sdi1["Vitals"]["Max Deg C"] == 41
    assert ipc.recv_until(plugged, timeout=20) is not None, "the same record on the ipc socket"
