"""Faults of the simulated board and of the outside parties, one after the
other on one virtual unit: chips that stop answering, an FPGA whose reads fail,
the decoder module pulled, an EEPROM that does not take writes, a process
monitor that goes silent and a front panel that floods. For each, the program
concerned reports the fault once however long it lasts, and works again once
the fault is gone."""

import json
import os
import signal

import pytest

from conftest import wait_until
from Standins.common import contracts

DECODER, IDENTITY = contracts.Decoder, contracts.Identity
WEB_PORT, PRESET = str(contracts.PORTS["Web"]), contracts.WebServer.PresetConfigurationTopic
# Dolby E on SDI A pair 1 and a preset that decodes it: the hardware manager
# enables the decoder and hands it clocks, so the decoder manager talks to the
# module all the time.
SDI_DOLBY = {
    "SystemClockSource": {"Type": "Sfp-1"},
    "MeterSet": {
        "1": {"Source": {"Type": "Sfp-1", "Channel": 1}, "Speaker": "Left"},
        "2": {"Source": {"Type": "Sfp-1", "Channel": 2}, "Speaker": "Right"},
    },
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": False}],
    "DolbySetup": {"Type": "Sfp-1", "Pair": 1},
}


def dolby_e_on_sdi(desc):
    desc.setdefault("spi", {}).setdefault("2.0", {})["inputs"] = {
        "default": {"level_db": -20, "frequency_hz": 1000},
        "sdi_a": {"present": True, "channels": {"0": {"dolby": "E"}, "1": {"dolby": "E"}}}}
    return desc
LASTING = 10 ** 9  # transfers: the fault lasts until it is cleared


def program(unit, name):
    return [p for p in unit.processes if p.name == name][-1]


def beats(unit, name):
    return sum(1 for b in unit.standin("procmon").call({"cmd": "beats"})["beats"] if b["name"] == name)


def set_faults(unit, faults):
    unit.edit_board_json("main", {"faults": faults})


def set_chip(unit, bus, address, **fields):
    def change(desc):
        i2c = desc.setdefault("i2c", {}).setdefault(bus, {})
        i2c[address] = dict(i2c.get(address, {}), **fields)
        return desc
    unit.edit_board_json("main", change)


def set_decoder(unit, **fields):
    def change(desc):
        desc["decoder"] = dict(desc.get("decoder", {}), **fields)
        return desc
    unit.edit_board_json("main", change)


def decoder_state(unit):
    sub = unit.dolby_status
    state = None
    while True:
        frames = sub.recv(0.05)
        if frames is None:
            return state or unit.last_decoder_state
        if frames[0] == DECODER.OutputValidTopic.encode():
            state = unit.last_decoder_state = json.loads(frames[1].decode())["DecoderState"]


class Fault:
    """One row of the table: arm() starts the fault, clear() ends it; while it
    lasts `program` prints `report` (once), and after it `recovered(unit, since)`
    becomes true. `beat` names the heartbeat that shows the program going on."""

    def __init__(self, name, program, beat, arm, clear, report, recovered, lasting=None):
        self.name, self.program, self.beat = name, program, beat
        self.arm, self.clear, self.report, self.recovered = arm, clear, report, recovered
        self.lasting = lasting or self.beats_go_on

    def beats_go_on(self, unit):
        """The fault lasts while the program goes through many rounds of its loop."""
        start = beats(unit, self.beat)
        wait_until(lambda: beats(unit, self.beat) >= start + 6, timeout=30, what="beats during " + self.name)

    def __repr__(self):
        return self.name


def log_has(program_name, text):
    return lambda unit, since: text in program(unit, program_name).output()[since:]


def published_name(unit):
    frames = unit.prom_info.recv_until(lambda f: f[0] == IDENTITY.InfoTopic.encode(), timeout=1.5)
    return frames and json.loads(frames[1].decode())["Unit Name"]


def rename(unit, name):
    """Sends the name until the daemon publishes it; the command socket is connected after that."""
    wait_until(lambda: (unit.prom_cmd.send(IDENTITY.SetTopic, json.dumps({"Unit Name": name})),
                        published_name(unit) == name)[1], timeout=20, what="the name " + name)


def name_published(unit, since):
    unit.prom_cmd.send(IDENTITY.SetTopic, json.dumps({"Unit Name": "After Fault"}))
    return published_name(unit) == "After Fault"


def send_name_while_failing(unit):
    set_chip(unit, "1", "0x50", model="eeprom", write_protect=True)
    unit.prom_cmd.send(IDENTITY.SetTopic, json.dumps({"Unit Name": "During Fault"}))


def decoding(unit, since=0):
    return decoder_state(unit) == "Decoding"


def plug_decoder(unit):
    while unit.dolby_status.recv(0.05) is not None:
        pass
    unit.last_decoder_state = None
    set_decoder(unit, present=True)




def beats_again(beat):
    def check(unit, since):
        return beats(unit, beat) >= unit.beats_at_clear + 2
    return check


def meters_go_on(unit):
    # The monitor cannot be asked while it is stopped: the meters show the loop running.
    meters = unit.client("main").sub(contracts.tcp("Meter"), [contracts.METER_DATA])
    for _ in range(30):
        assert meters.recv_until(lambda f: f[0] == contracts.METER_DATA.encode(), timeout=10) is not None


def flood_front_panel(unit):
    for _ in range(5):
        unit.standin("fpio").call({"cmd": "ramp", "pot": 0, "from": 0, "to": 255, "steps": 1000,
                                   "interval_ms": 0})


def stop_standin(name, sig):
    return lambda unit: program(unit, name).signal(sig)


FAULTS = [
    Fault("decoder module pulled", "decoderd", "DolbyManager",
          lambda u: set_decoder(u, present=False),
          plug_decoder,
          "DOLBY_ERR : Serial port could not be reopened",
          decoding),
    Fault("clock multiplier stops answering", "rackd", "HardwareManager",
          lambda u: set_faults(u, [{"device": "/dev/i2c-1", "address": "0x4f", "count": LASTING}]),
          lambda u: set_faults(u, []),
          "CLOCK ERR : Enable PLL failed.",
          log_has("rackd", "Cs2kPLL (Addr 0x4f) answers again and is back in use.")),
    Fault("SFP bus switch stops answering", "rackd", "HardwareManager",
          lambda u: set_faults(u, [{"device": "/dev/i2c-0", "address": "0x77", "count": LASTING}]),
          lambda u: set_faults(u, []),
          "I2C Error : Bus switch failed for I2c Sdi1 Bus XP.",
          log_has("rackd", "I2c Sdi1 Bus XP (Addr 0x77) answers again and is back in use.")),
    Fault("FPGA reads fail", "rackd", "HardwareManager",
          lambda u: set_faults(u, [{"device": "/dev/spidev2.0", "count": LASTING}]),
          lambda u: set_faults(u, []),
          "FPGA_ERROR: Reading from FPGA status regs.",
          log_has("rackd", "FPGA_ERROR: FPGA status regs readable again.")),
    Fault("EEPROM does not take writes", "promd", "promd",
          send_name_while_failing,
          lambda u: set_chip(u, "1", "0x50", write_protect=False),
          "EEPROM ERR: Writing the unit name failed.",
          name_published),
    Fault("process monitor goes silent", "rackd", "HardwareManager",
          stop_standin("procmon", signal.SIGSTOP),
          stop_standin("procmon", signal.SIGCONT),
          None,
          beats_again("HardwareManager"),
          lasting=meters_go_on),
    Fault("front panel floods the knobs", "rackd", "HardwareManager",
          flood_front_panel,
          lambda u: None,
          None,
          beats_again("HardwareManager")),
]


@pytest.fixture(scope="module")
def unit(build_dir, tmp_path_factory):
    from conftest import UnitMaker
    maker = UnitMaker(build_dir, str(tmp_path_factory.mktemp("units")))
    try:
        u = maker(meters=0, programs=("procmon", "webapi", "fpio"))
        u.standin("procmon").call({"cmd": "status", "text": "Ok"})
        set_decoder(u, boot_ms=200, stream="dolby_e", config=3, programs=4, bit_depth=1)
        u.edit_board_json("main", dolby_e_on_sdi)
        u.standin("webapi").call({"cmd": "publish", "on": WEB_PORT, "topic": PRESET,
                                  "payload": SDI_DOLBY, "repeat": True})
        u.start_programs(["rackd", "decodersim"])
        wait_until(lambda: os.path.islink(u.sim_path("main", "dev", "ttyS1")), timeout=10,
                   what="the module's terminal")
        u.start_programs(["decoderd", "promd"])
        client = u.client("main")
        u.dolby_status = client.sub(contracts.tcp("Decoder"), [DECODER.OutputValidTopic])
        u.last_decoder_state = None
        u.prom_cmd = client.pub(IDENTITY.CommandEndpoint, bind=True)
        u.prom_info = client.sub(IDENTITY.StatusEndpoint, [IDENTITY.InfoTopic])
        rename(u, "Before Fault")
        for beat in ("HardwareManager", "DolbyManager", "promd"):
            wait_until(lambda: beats(u, beat) > 0, timeout=60, what="the first beat of " + beat)
        wait_until(lambda: decoding(u), timeout=60, what="the decoder decoding")
        yield u
    finally:
        maker.stop_all()


@pytest.mark.parametrize("fault", FAULTS, ids=repr)
def test_fault_is_reported_once_and_the_program_recovers(unit, fault):
    proc = program(unit, fault.program)
    unit.since = since = len(proc.output())
    fault.arm(unit)
    try:
        if fault.report:
            wait_until(lambda: fault.report in proc.output()[since:], timeout=30, what=fault.report)
        fault.lasting(unit)
        if fault.program == "promd":
            assert published_name(unit) == "Before Fault"
    finally:
        fault.clear(unit)
    unit.beats_at_clear = beats(unit, fault.beat)
    wait_until(lambda: fault.recovered(unit, since), timeout=90, interval=0.3, what="recovery from " + fault.name)
    log = proc.output()[since:]
    if fault.report:
        assert log.count(fault.report) == 1, log[-3000:]
    for p in unit.processes:
        if p.name in ("rackd", "decoderd", "promd"):
            assert p.running(), p.name + " ended during " + fault.name
            assert "ASSERT" not in p.output(), p.output()[-2000:]
