"""End to end on the virtual unit: the hardware manager brings the audio path
up, follows the unit status, obeys stop requests and hardware commands, and
reports the external inputs."""

import json
import time

import pytest

from conftest import wait_until
from Standins.common import contracts

MAIN = contracts.MAIN_ADDRESS
HW = contracts.HardwareManager
WEB_PORT = str(contracts.PORTS["Web"])
SERVICE_STOP = contracts.Messaging.ServiceStopTopic
PRESET = contracts.WebServer.PresetConfigurationTopic
STOP = [{"HwMgrFPGA": ""}]


def start_rackd(unit, status=None):
    """Starts rackd; status: the text the process monitor publishes from the
    start, or None for no "SysStatus" at all."""
    procmon = unit.standin("procmon")
    if status is None:
        procmon.call({"cmd": "status", "frames": ["NoStatusYet"]})
    else:
        procmon.call({"cmd": "status", "text": status})
    unit.start_programs(["rackd"])
    return [p for p in unit.processes if p.name == "rackd"][-1]


def state(unit):
    return unit.state("main", "rackd") or {}


def outputs(unit):
    """Mute of every output as the simulated chips show it."""
    s = state(unit)
    return {
        "amp_left": s.get("amp_left", {}).get("muted"),
        "amp_right": s.get("amp_right", {}).get("muted"),
        "dac": s.get("dac", {}).get("muted"),
        "aes": s.get("fpga", {}).get("aes_outputs_muted"),
    }


def all_unmuted(unit):
    return all(v is False for v in outputs(unit).values())


def speakers_and_dac_muted(unit):
    o = outputs(unit)
    return o["amp_left"] is True and o["amp_right"] is True and o["dac"] is True


def led(unit):
    return state(unit).get("led", {})


def watch(seconds, sample):
    """Every value sample() gave while watched."""
    seen = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        seen.append(sample())
        time.sleep(0.05)
    return seen


def led_colours(unit, seconds=3.5):
    """The colours the status LED showed while watched."""
    return set(watch(seconds, lambda: led(unit).get("colour")))


def hardware_manager_beats(procmon):
    return [b for b in procmon.call({"cmd": "beats"})["beats"] if b["name"] == "HardwareManager"]


@pytest.fixture
def unit(make_unit):
    return make_unit(meters=0)


def test_rackd_starts_beats_and_unmutes_in_order_when_status_is_ok(unit):
    procmon = unit.standin("procmon")
    rackd = start_rackd(unit)
    wait_until(lambda: "Version   : FPGA - 0xa3.52" in rackd.output(), what="the FPGA version line")
    wait_until(lambda: hardware_manager_beats(procmon), what="the first heartbeat")
    first = len(hardware_manager_beats(procmon))
    # It keeps beating; a count over a fixed window would depend on the load.
    wait_until(lambda: len(hardware_manager_beats(procmon)) >= first + 3, timeout=15, what="three more heartbeats")
    # No status yet: muted, master gain at silence, the LED flashing yellow.
    assert speakers_and_dac_muted(unit)
    assert state(unit)["fpga"]["master_gain"] == {"left": 0, "right": 0}
    # Flashing yellow: lit and dark in turn.
    assert {"yellow", "off"} <= led_colours(unit)

    procmon.call({"cmd": "status", "text": "Ok"})
    wait_until(lambda: all_unmuted(unit), timeout=10, what="the outputs to unmute")
    s = state(unit)
    # Speakers first, then the DAC, then the AES outputs.
    assert s["amp_left"]["mute_seq"] < s["dac"]["mute_seq"] < s["fpga"]["aes_mute_seq"]
    assert s["amp_right"]["mute_seq"] < s["dac"]["mute_seq"]
    wait_until(lambda: led(unit).get("colour") == "green", timeout=3, what="a green LED")
    assert led_colours(unit, 2.5) == {"green"}
    assert rackd.running()


@pytest.mark.parametrize("text, colours", [("Error", {"red"}), ("Degraded", {"yellow", "off"})])
def test_status_other_than_ok_keeps_outputs_muted(unit, text, colours):
    procmon = unit.standin("procmon")
    rackd = start_rackd(unit, text)
    wait_until(lambda: hardware_manager_beats(procmon), what="the first heartbeat")
    # The LED follows the status from the first tick that sampled it.
    first = "red" if text == "Error" else "yellow"
    wait_until(lambda: led(unit).get("colour") == first, timeout=5, what="a %s LED" % first)
    seen = watch(3.5, lambda: (led(unit).get("colour"), speakers_and_dac_muted(unit),
                               state(unit)["fpga"]["master_gain"]["left"], rackd.running()))
    shown = {s[0] for s in seen}
    if text == "Error":
        assert shown == colours
    else:
        assert colours <= shown and "green" not in shown
    # Muted, silent and running for the whole time watched.
    assert {s[1:] for s in seen} == {(True, 0, True)}


def test_status_leaving_ok_mutes_the_outputs(unit):
    procmon = unit.standin("procmon")
    start_rackd(unit)
    wait_until(lambda: hardware_manager_beats(procmon), what="the first heartbeat")
    procmon.call({"cmd": "status", "text": "Ok"})
    wait_until(lambda: all_unmuted(unit), timeout=10, what="the outputs to unmute")
    procmon.call({"cmd": "status", "text": "Error"})
    # Muted again when the status returns (the machine waits for it) ...
    wait_until(lambda: led(unit).get("colour") == "red", timeout=5, what="a red LED")
    procmon.call({"cmd": "status", "text": "Ok"})
    # ... and unmuted once the sequence has run again.
    wait_until(lambda: all_unmuted(unit), timeout=10, what="the outputs to unmute again")


def test_service_stop_mutes_everything_and_exits_zero(unit):
    procmon = unit.standin("procmon")
    web = unit.standin("webapi")
    rackd = start_rackd(unit)
    wait_until(lambda: hardware_manager_beats(procmon), what="the first heartbeat")
    procmon.call({"cmd": "status", "text": "Ok"})
    wait_until(lambda: all_unmuted(unit), timeout=10, what="the outputs to unmute")
    web.call({"cmd": "publish", "on": WEB_PORT, "topic": SERVICE_STOP, "payload": [{"Other": 1}], "repeat": True})
    # Ignored: still running and playing while the other stop request repeats.
    assert set(watch(1.5, lambda: (rackd.running(), all_unmuted(unit)))) == {(True, True)}
    web.call({"cmd": "publish", "on": WEB_PORT, "topic": SERVICE_STOP, "payload": STOP, "repeat": True})
    assert rackd.wait(15) == 0
    assert " HWM terminating due to web request." in rackd.output()
    assert "ASSERT" not in rackd.output()
    o = outputs(unit)
    assert o == {"amp_left": True, "amp_right": True, "dac": True, "aes": True}


@pytest.mark.parametrize("change", [
    {"i2c": {"0": {"0x4c": None}}},
    {"i2c": {"0": {"0x68": {"model": "si5324", "stable": False}}}},
], ids=["without-dac", "regenerator-never-stable"])
def test_board_that_cannot_start_exits_without_sockets(unit, change):
    procmon = unit.standin("procmon")
    unit.edit_board_json("main", change)
    rackd = start_rackd(unit)
    assert rackd.wait(60) == 0
    out = rackd.output()
    assert "HWM ERR   : Unable to initialize devices.  Hardware manager exiting" in out
    # A beat sent before the exit would still be on its way: watch for one.
    assert set(watch(1.5, lambda: len(hardware_manager_beats(procmon)))) == {0}


@pytest.mark.parametrize("text", ["Error", "Degraded"])
def test_meter_data_stops_while_the_status_is_not_ok(unit, text):
    procmon = unit.standin("procmon")
    start_rackd(unit, "Ok")
    meters = unit.client("main").sub(contracts.tcp("Meter"), [contracts.METER_DATA])
    assert meters.recv_until(lambda f: f[0] == contracts.METER_DATA.encode(), timeout=30) is not None
    procmon.call({"cmd": "status", "text": text})
    # Sent every 100 ms: a second without one means it stopped.
    wait_until(lambda: meters.recv(1.0) is None, timeout=15, what="MeterData to stop")
    procmon.call({"cmd": "status", "text": "Ok"})
    assert meters.recv_until(lambda f: f[0] == contracts.METER_DATA.encode(), timeout=10) is not None


ANALOG_PAIR = {
    "SystemClockSource": {"Type": "Internal"},
    "MeterSet": {"1": {"Source": {"Type": "Analog", "Channel": 1}, "Speaker": "Left", "VolumeDb": 0},
                 "2": {"Source": {"Type": "Analog", "Channel": 2}, "Speaker": "Right", "VolumeDb": 0}},
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": False}],
}


def routed_gains(unit):
    routes = state(unit).get("fpga", {}).get("routes", [])
    return tuple(r["gain"] for r in routes[:2] if r.get("input") == "analog")


@pytest.mark.parametrize("version, heard", [("0xa352", True), ("0xa351", False)])
def test_only_an_fpga_of_the_minimum_version_lets_channels_be_heard(unit, version, heard):
    procmon = unit.standin("procmon")
    unit.edit_board_json("main", {"spi": {"2.0": {"model": "fpga", "version": version}}})
    rackd = start_rackd(unit, "Ok")
    # The verdict is printed during start-up, before the first heartbeat.
    wait_until(lambda: hardware_manager_beats(procmon), what="the first heartbeat")
    out = rackd.output()
    assert "Version   : FPGA - 0x%s.%s" % (version[2:4], version[4:6]) in out
    assert ("Minimum Version requirement not met.  a3.52 Expected." in out) == (not heard)
    assert ("Unit outputs MUTED." in out) == (not heard)
    unit.standin("webapi").call({"cmd": "publish", "on": WEB_PORT, "topic": PRESET,
                                 "payload": ANALOG_PAIR, "repeat": True})
    wait_until(lambda: len(routed_gains(unit)) == 2, timeout=20, what="the analog routes in the FPGA")
    wait_until(lambda: all_unmuted(unit), timeout=10, what="the outputs to unmute")
    if heard:
        wait_until(lambda: all(g > 0 for g in routed_gains(unit)), timeout=10, what="both channels heard")
    else:
        # Locked analog inputs unmute their channels within about 110 ms:
        # watched far longer, the gains must stay at silence.
        assert set(watch(2.0, lambda: routed_gains(unit))) == {(0, 0)}


def test_internal_clock_losing_lock_mutes_until_it_returns(unit):
    procmon = unit.standin("procmon")
    start_rackd(unit)
    wait_until(lambda: hardware_manager_beats(procmon), what="the first heartbeat")
    procmon.call({"cmd": "status", "text": "Ok"})
    wait_until(lambda: all_unmuted(unit), timeout=10, what="the outputs to unmute")
    unit.edit_board_json("main", {"i2c": {"0": {"0x71": {"model": "si5338", "stable": False}}}})
    wait_until(lambda: speakers_and_dac_muted(unit), timeout=5, what="the outputs to mute")
    # No unmute while the clock stays unstable.
    assert set(watch(1.0, lambda: speakers_and_dac_muted(unit))) == {True}
    unit.edit_board_json("main", {"i2c": {"0": {"0x71": {"model": "si5338", "stable": True}}}})
    wait_until(lambda: all_unmuted(unit), timeout=10, what="the outputs to unmute again")


def repeat_until(send, condition, timeout=10.0, what="condition"):
    """Sends until the condition holds: a connecting publisher loses its first messages."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        send()
        if wait_until_quiet(condition, 0.3):
            return
    raise AssertionError("timed out waiting for " + what)


def wait_until_quiet(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def test_hardware_commands_reach_the_chips(unit):
    procmon = unit.standin("procmon")
    rackd = start_rackd(unit)
    wait_until(lambda: hardware_manager_beats(procmon), what="the first heartbeat")
    pub = unit.client("main").pub(HW.CommandEndpoint, bind=False)
    repeat_until(lambda: pub.send(HW.AesTerminationTopic, json.dumps({"AesTerm1": "Off", "AesTerm3": "Off"})),
                 lambda: led(unit).get("aes_terminations_on") == [True, False, True, False],
                 what="the AES terminations")
    repeat_until(lambda: pub.send(HW.AsrcTopic, "True"), lambda: state(unit).get("asrc", {}).get("bypass") is True,
                 what="the ASRC bypass")
    # Bad commands are reported and dropped; the daemon goes on.
    pub.send(HW.AsrcTopic)
    pub.send(HW.AesTerminationTopic, "not json")
    repeat_until(lambda: pub.send(HW.AsrcTopic, "False"), lambda: state(unit).get("asrc", {}).get("bypass") is False,
                 what="the ASRC back in conversion")
    assert "ASRC without its command frame dropped." in rackd.output()
    assert "AesTerm is not a JSON object, dropped." in rackd.output()
    assert rackd.running()


def test_gpo_commands_switch_the_relays_and_gpi_status_follows_the_inputs(unit):
    procmon = unit.standin("procmon")
    rackd = start_rackd(unit)
    wait_until(lambda: hardware_manager_beats(procmon), what="the first heartbeat")
    pub = unit.client("main").pub(HW.GpoCommandEndpoint, bind=False)
    repeat_until(lambda: pub.send(HW.GpoCommandTopic, json.dumps({"xGpo2": "Closed"})),
                 lambda: state(unit).get("relays") == {"xgpo1": "open", "xgpo2": "closed"}, what="relay 2")
    pub.send(HW.GpoCommandTopic)
    repeat_until(lambda: pub.send(HW.GpoCommandTopic, json.dumps({"xGpo1": "Closed", "xGpo2": "Open"})),
                 lambda: state(unit).get("relays") == {"xgpo1": "closed", "xgpo2": "open"}, what="both relays")
    assert rackd.running()

    sub = unit.client("main").sub(HW.GpiStatusEndpoint, [HW.GpiStatusTopic])
    # Nothing is sent before the status is "Ok".
    assert sub.recv(1.5) is None
    procmon.call({"cmd": "status", "text": "Ok"})
    frames = sub.recv_until(lambda f: f[0] == HW.GpiStatusTopic.encode(), timeout=5)
    assert json.loads(frames[1]) == {"xGpi1": "Open", "xGpi2": "Open"}
    unit.edit_board_json("main", {"i2c": {"1": {"0x3e": {"model": "sx1509_state", "role": "relays",
                                                          "interrupt_gpio": 69,
                                                          "inputs": {"0": 0, "1": 1, "2": 1, "3": 1,
                                                                     "10": 1, "11": 1}}}}})
    frames = sub.recv_until(lambda f: json.loads(f[1]).get("xGpi1") == "Closed", timeout=5)
    assert frames is not None
    assert json.loads(frames[1]) == {"xGpi1": "Closed", "xGpi2": "Open"}


SDI_PAIRS = {
    "SystemClockSource": {"Type": "Sfp-1"},
    "MeterSet": {str(m): {"Source": {"Type": "Sfp-1", "Channel": m}, "Speaker": "Left" if m % 2 else "Right"}
                 for m in range(1, 5)},
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": False},
                 {"FirstMeter": 3, "NumberOfMeters": 2, "MuteOnPresetRecall": False}],
}


def test_sdi_pair_turning_dolby_and_back_is_heard_only_with_its_auto_mute_armed(unit):
    def sdi_a(dolby):
        def change(desc):
            fpga = desc.setdefault("spi", {}).setdefault("2.0", {})
            channels = {"0": {"dolby": "E"}, "1": {"dolby": "E"}} if dolby else {}
            fpga["inputs"] = {"default": {"level_db": -20, "frequency_hz": 1000},
                              "sdi_a": {"channels": channels}}
            return desc
        return change

    def pair(heard, armed):
        """Routes 1 and 2 heard (gain above silence) or not, and SDI A pair 1's
        auto-mute armed or not; on every look, neither is heard unarmed."""
        def look():
            fpga = state(unit).get("fpga", {})
            routes = fpga.get("routes", [])[:4]
            if len(routes) < 4 or any(r["input"] != "sdi_a" for r in routes):
                return False
            is_armed = fpga["dolby"]["bypass_sdi_a"] & 1 == 0
            assert is_armed or all(r["gain"] == 0 for r in routes[:2]), fpga
            return (is_armed == armed and all((r["gain"] > 0) == heard for r in routes[:2])
                    and all(r["audible"] for r in routes[2:]))
        return look

    unit.edit_board_json("main", sdi_a(False))
    start_rackd(unit, "Ok")
    unit.standin("webapi").call({"cmd": "publish", "on": WEB_PORT, "topic": PRESET,
                                 "payload": SDI_PAIRS, "repeat": True})
    wait_until(pair(heard=True, armed=True), timeout=40, what="the PCM pair heard")
    for dolby in (True, False, True, False):
        unit.edit_board_json("main", sdi_a(dolby))
        # A Dolby pair is held muted and let through to the decoder; a PCM one
        # is heard with its auto-mute armed.
        wait_until(pair(heard=not dolby, armed=not dolby), timeout=10,
                   what="the pair %s" % ("muted as Dolby" if dolby else "heard as PCM again"))
