"""The factory test console driven in a terminal inside the virtual unit:
its menus, the hardware manager obeying its commands, the relay loop-back
through the test connector (wired and with a cut wire), the web process
stopped for the amplifier menu, the fan commands, the monitors, bad keys and
the end of input."""

import fcntl
import json
import os
import pty
import re
import signal
import struct
import subprocess
import termios
import threading

import pytest

from conftest import wait_until

import drive  # noqa: E402
import sandbox  # noqa: E402
from Standins.common import contracts

# The contract families this file speaks.
WEB = contracts.WebServer
HW = contracts.HardwareManager
PANELS = contracts.Panels

MAIN = contracts.MAIN_ADDRESS
RELAYS = ("i2c", "1", "0x3e")


class Console:
    """benchtest on a pseudo-terminal inside the main board, started by its
    name as `scripts/unit.sh exec main -- benchtest` starts it."""

    def __init__(self, unit, stdin=None):
        board = unit.board("main")
        self.master = None
        if stdin is None:
            self.master, slave = pty.openpty()
            # The live monitors want 130 columns and 36 rows.
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 140, 0, 0))
            out = slave
        else:
            r, w = os.pipe()
            os.write(w, stdin.encode())
            os.close(w)
            slave = r
            out = subprocess.PIPE
        self.proc = subprocess.Popen(board.enter_argv(["benchtest"]), env=board.environment(),
                                     stdin=slave, stdout=out, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        os.close(slave)
        self.chunks = []
        self.lock = threading.Lock()
        self.mark = 0
        source = self.master if self.master is not None else self.proc.stdout.fileno()
        self.reader = threading.Thread(target=self._read, args=(source,), daemon=True)
        self.reader.start()

    def _read(self, fd):
        while True:
            try:
                data = os.read(fd, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.chunks.append(data)

    @property
    def output(self):
        with self.lock:
            # The terminal turns each line end into CR LF.
            return b"".join(self.chunks).decode("utf-8", "replace").replace("\r\n", "\n")

    def type(self, line):
        os.write(self.master, (line + "\n").encode())

    def expect(self, text, timeout=10):
        """Waits for text after the last thing expected; returns what came up to it."""
        def seen():
            at = self.output.find(text, self.mark)
            return at + 1 if at >= 0 else None
        at = wait_until(seen, timeout=timeout, what=repr(text) + " in " + repr(self.output[self.mark:][-1500:])) - 1
        got = self.output[self.mark:at + len(text)]
        self.mark = at + len(text)
        return got

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout):
        return self.proc.wait(timeout)

    def close(self):
        if self.running():
            # nsenter's child is the console itself.
            for pid in sandbox.children_of(self.proc.pid):
                os.kill(pid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.master is not None:
            os.close(self.master)
        self.reader.join(5)


@pytest.fixture(scope="module")
def unit(build_dir, tmp_path_factory):
    from conftest import UnitMaker
    import unit as vunit
    if vunit.find_binary(build_dir, "benchtest") is None or vunit.find_binary(build_dir, "rackd") is None:
        pytest.skip("benchtest and rackd are not built in %s" % build_dir)
    maker = UnitMaker(build_dir, str(tmp_path_factory.mktemp("units")))
    try:
        u = maker(meters=0, programs=("procmon", "webapi", "loudness"))
        procmon = u.standin("procmon")
        procmon.call({"cmd": "status", "text": "Ok"})
        u.start_programs(["rackd"])
        # Its loop runs (and its readers take commands) from its first beat on.
        wait_until(lambda: any(b["name"] == "HardwareManager" for b in procmon.call({"cmd": "beats"})["beats"]),
                   timeout=60, what="the hardware manager's first heartbeat")
        yield u
    finally:
        maker.stop_all()


@pytest.fixture
def console(unit):
    c = Console(unit)
    c.expect("\n Main-> ")
    try:
        yield c
    finally:
        c.close()


def rackd_state(unit):
    return unit.state("main", "rackd") or {}


def loopback(unit, wires):
    unit.edit_board_json("main", {"i2c": {"1": {"0x3e": {"loopback": wires}}}})


def test_main_menu_commands_reach_the_hardware_manager(unit, console):
    assert rackd_state(unit)["led"]["aes_terminations_on"] == [True] * 4
    console.type("?")
    menu = console.expect(" ? = This Menu.")
    assert " G = Test xgpio" in menu and " 8 = Toggle Aes 4 Term On/Off." in menu
    console.type("6")
    console.expect("\n Aes Rx2 Term is Off")
    wait_until(lambda: rackd_state(unit)["led"]["aes_terminations_on"] == [True, False, True, True],
               what="termination 2 off")
    console.type("a")
    console.expect("\n Asrc is in bypass.\n")
    wait_until(lambda: rackd_state(unit).get("asrc", {}).get("bypass") is True, what="ASRC in bypass")
    console.type("6")
    console.type("A")
    console.expect("\n Asrc is not in bypass.\n")
    wait_until(lambda: rackd_state(unit).get("asrc", {}).get("bypass") is False
               and rackd_state(unit)["led"]["aes_terminations_on"] == [True] * 4, what="both back")
    console.type("2")
    console.expect("\n Gpo 2 is closed.\n")
    wait_until(lambda: rackd_state(unit).get("relays") == {"xgpo1": "open", "xgpo2": "closed"}, what="relay 2")
    console.type("2")
    console.expect("\n Gpo 2 is open.\n")
    # Bad keys are reported once each and the console waits for the next line.
    console.type("q")
    console.type("%")
    got = console.expect("\n Unrecognized action % (0x25) \n\n")
    assert got.count("Unrecognized action") == 2 and "Unrecognized action Q (0x51)" in got
    console.type("I")
    assert " - connector with pin 2 shorted to pin 8 and pin 7 shorted to pin 4." in console.expect(" ? = This Menu.")
    console.type("x")
    assert console.wait(10) == 0


def gpis_shown(console):
    """The inputs as "S" shows them."""
    console.type("S")
    shown = console.expect(" Gpi 2 is ") + console.expect(".\n")
    return re.search(r"\n Gpi 1 is (\w+)\.\n Gpi 2 is (\w+)\.\n$", shown).groups()


def test_relay_loop_back_passes_when_wired_and_fails_with_a_cut_wire(unit, console):
    loopback(unit, {"8": 0, "9": 1})
    # The hardware manager takes the wiring on a later look at the board: a
    # closed relay 1 reading back on input 1 shows it is there.
    console.type("1")
    wait_until(lambda: gpis_shown(console) == ("closed", "open"), what="relay 1 read back")
    console.type("1")
    wait_until(lambda: gpis_shown(console) == ("open", "open"), what="both inputs open")
    console.type("G")
    console.expect("XGpio Test starting.")
    console.expect(" Test  91 out of 100", timeout=60)
    result = console.expect(" tests.\n", timeout=30)
    assert " -   0 failures out of 100 tests." in result, console.output
    console.expect("\n Main-> ")
    # The test ends with both relays open; their inputs follow.
    wait_until(lambda: gpis_shown(console) == ("open", "open"), what="both inputs open")

    loopback(unit, {"8": 0})
    console.type("G")
    console.expect(" Test  11 out of 100", timeout=30)
    console.type("X")
    result = console.expect(" tests.\n", timeout=10)
    failures, tests = map(int, re.search(r"-\s+(\d+) failures out of\s+(\d+) tests", result).groups())
    assert tests >= 11 and 0 < failures < tests
    console.expect("\n Main-> ")
    loopback(unit, None)


def fans(unit):
    """Mode and duty register of the left and the right fan controller."""
    s = rackd_state(unit)
    return [(s.get(k) or {}).get(f) for k in ("fan_left", "fan_right") for f in ("mode", "duty")]


def binds_fan_port(unit):
    """Whether another writer can bind the fan-command port now (it lets go at once)."""
    client = unit.client("main")
    try:
        pub = client.pub(contracts.tcp("FanControl"))
    except drive.DriveError as exc:
        assert "Address already in use" in str(exc), exc
        return False
    pub.close()
    return True


def fan_table(console):
    """The duty cycles (current) of both fans in the "M" table; none before
    the first vitals."""
    console.type("M")
    table = console.expect("\n Fan -> ")
    return [int(v) for v in re.findall(r"Fan +Duty Cycle %: +-?\d+ +(-?\d+)", table)]


def test_fan_menu_commands_reach_the_hardware_manager(unit, console):
    # Automatic control (mode 3) from the hardware manager's start.
    wait_until(lambda: fans(unit)[0::2] == [3, 3], what="both fans on their profiles")
    # The console holds the fan-command port: no other writer binds it while it runs.
    assert not binds_fan_port(unit)
    with pytest.raises(AssertionError, match="Address already in use"):
        unit.standin("webapi").call({"cmd": "publish", "on": contracts.PORTS["FanControl"], "topic": HW.FanCommandTopic,
                                     "payload": {"AutoTemp": False, "DutyCycle": 90}})
    sub = unit.client("main").sub(contracts.tcp("FanControl"), [HW.FanCommandTopic])
    console.type("F")
    entry = console.expect("\n Fan -> ")
    assert " - This console communicates with the HWM to control the fans." in entry
    assert " I = Increase fan duty cycle by 5% (exit automatic mode)." in entry and " X = Exit Fan Menu" in entry

    def auto_arrives():
        console.type("A")
        return sub.recv(0.5)
    frames = wait_until(auto_arrives, what="the first fan command")
    assert frames == [HW.FanCommandTopic.encode(), b'{"AutoTemp":true}']
    console.type("I")
    assert sub.recv_until(lambda f: b"DutyCycle" in f[1], timeout=5) == [HW.FanCommandTopic.encode(),
                                                                         b'{"DutyCycle":55}']

    # The hardware manager connects to the console's port on its own time, and
    # a subscriber that is still joining misses what is sent: D and I again
    # until both fans run at 55 % (register 140) in manual mode.
    def manual_at_55():
        console.type("D")
        console.type("I")
        return fans(unit) == [0, 140, 0, 140]
    wait_until(manual_at_55, timeout=20, interval=0.5, what="both fans at 55 %")
    console.type("D")
    console.type("D")
    console.expect("Fan duty cycle set to 45%.")
    wait_until(lambda: fans(unit) == [0, 114, 0, 114], what="both fans at 45 %")
    # The hardware manager's vitals follow: the table and the log show 45 %.
    wait_until(lambda: fan_table(console) == [45, 45], timeout=15, interval=0.5, what="vitals at 45 %")
    console.type("L")
    console.expect(" Sfp1 Sfp2 Madi   TempC")
    line = r"\n(?: +-?\d+){4}(?: +\d+\.\d{3}){3} +-?\d+ +-?\d+ +45 +(\d+) +-?\d+ +-?\d+ +45 +(\d+)\n"
    logged = wait_until(lambda: re.search(line, console.output[console.mark:]), timeout=15, what="a log line")
    assert all(int(rpm) > 0 for rpm in logged.groups())
    console.type("A")
    console.expect("Auto temp control active.")
    wait_until(lambda: fans(unit)[0::2] == [3, 3], what="both fans back on their profiles")
    console.type("S")
    console.expect("Log stopped.")
    console.type("S")
    console.expect("Log not running.")
    console.type("q")
    console.expect("\n Unrecognized action Q (0x51) \n\n\n Fan -> ")
    console.type("X")
    console.expect("\n Main-> ")
    assert not binds_fan_port(unit)
    console.type("X")
    assert console.wait(10) == 0
    wait_until(lambda: binds_fan_port(unit), what="the fan-command port free once the console ended")


# Two analog channels in one loudness programme.
STEREO_ANALOG = {
    "SystemClockSource": {"Type": "Internal"},
    "MeterSet": {
        "1": {"Source": {"Type": "Analog", "Channel": 1}, "Speaker": "Left", "VolumeDb": 0},
        "2": {"Source": {"Type": "Analog", "Channel": 2}, "Speaker": "Right", "VolumeDb": 0},
    },
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": False}],
}


def test_monitors_show_live_messages(unit, console):
    # A loudness programme starts the loudness streams (the web/API stand-in
    # is still there: the amplifier menu stops it later).
    web = unit.standin("webapi")
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.PresetConfigurationTopic,
              "payload": STEREO_ANALOG, "repeat": True})
    console.type("Z")
    listing = console.expect("\n ZMQ Mon-> ")
    assert " T         = Send a terminate message to other processes." in listing
    peers = (contracts.tcp("Peer", PANELS.Meter1Address), contracts.tcp("Peer", PANELS.Meter2Address))
    assert " -  9 Front Panel Peer         (%s,%s)" % peers in listing
    assert " - 20 Loudness for LC          (%s)" % contracts.tcp("LoudnessSample", HW.LoudnessSampleAddress) in listing
    console.type("M22")
    console.expect("\n Input 22 out of acceptable range (0 - 21)\n\n")
    console.type("M1x")
    console.expect("\n Input 1x out of acceptable range (0 - 21)\n\n")
    console.type("M1")
    console.expect("Listening to XGPIO Status.")
    got = console.expect('"xGpi2": "Open"', timeout=10)
    assert "Message received from XGPIO Status (%s):" % HW.GpiStatusEndpoint in got
    assert " String 0: GpiStatus\n\n String 1: \n{\n    \"xGpi1\": " in got
    console.type("M1")
    console.expect("Already listening to XGPIO Status.")
    console.type("k")
    console.expect("\n Unrecognized action K (0x4b) \n\n\n ZMQ Mon-> ")
    console.type("S")
    console.expect("Ignoring Loudness for FP.")
    console.type("X")
    console.expect("\n Main-> ")

    console.type("M")
    console.expect("Continue -> ")
    console.type("")
    console.expect("\n Main-> ")
    # Each live screen fills with what arrives: the hardware manager's meters
    # and loudness samples (a counter past the first message and a maximum
    # above zero), and the loudness calculation's readings (a momentary
    # loudness, not the floor of -99).
    meters = r" Peak   : ( *-?\d+\.\d\d ){16}\n Average: ( *-?\d+\.\d\d ){16}\n PI: ( *[01]\.00 ){16}"
    samples = r" Momentory\.   :  0x[0-9a-f]{16} \d+ Max: 0x(?!0{16})[0-9a-f]{16} \d+ [1-9]\d*\n Peak\.   :  0x"
    readings = r" Max Momentory\.   : -?\d+\.\d\d 0*[1-9]\d*\n Momentary  :  (?!-99\.00)-?\d+\.\d\d \n Short Term"
    for key, header, row in (("M", " Channel:    1", meters), ("U", " Loudness DSP Data:", samples),
                             ("L", " Loudness Data:", readings)):
        console.type(key)
        console.expect("Continue -> ")
        console.type("Y")
        console.expect(header)
        wait_until(lambda: re.search(row, console.output[console.mark:]), timeout=30, what=row)
        console.type("X")
        console.expect("\n Main-> ")
    web.call({"cmd": "forget"})


def test_amplifier_menu_stops_only_the_web_stand_in_and_sets_the_amplifiers(unit, console):
    webapi = [p for p in unit.processes if p.name == "webapi"][-1]
    others = [p for p in unit.processes if p.name in ("procmon", "loudness", "rackd")]
    console.type("B")
    console.expect("Killing web process")
    assert "Unable to bind" not in console.expect("Speaker settings are now default.")
    assert " X = Exit Amp Menu" in console.expect("\n Amp -> ")
    wait_until(lambda: not webapi.running(), what="the web/API stand-in ended")
    assert all(p.running() for p in others)
    assert "[stand-in] pkill python" in unit.commands("main")
    with open(unit.sim_path("main", "standins", "pkill.log")) as f:
        record = [json.loads(line) for line in f]
    assert [e["argv"][1].endswith("webapi.py") for e in record[-1]["ended"]] == [True]

    def amps(key):
        s = rackd_state(unit)
        return s.get("amp_left", {}).get(key), s.get("amp_right", {}).get(key)

    for key in ("T", "T", "T", "V"):
        console.type(key)
    console.expect("\n\n Bass is now  -2 dB\n\n")
    # Treble +6 dB is step 10, bass -2 dB step 6.
    wait_until(lambda: amps("tone") == (0xA6, 0xA6), what="tone of both amplifiers")
    console.type("L")
    console.expect("Low cut is now On")
    # Low cut on is the 200 Hz filter, off the 60 Hz one.
    wait_until(lambda: amps("low_cut") == ("200Hz", "200Hz"), what="low cut on")
    console.type("F")
    console.expect("Speaker settings are now default.")
    wait_until(lambda: amps("tone") == (0x77, 0x77) and amps("low_cut") == ("60Hz", "60Hz"),
               what="flat again (now %r %r)" % (amps("tone"), amps("low_cut")))
    console.type("z")
    console.expect("Unrecognized action Z (0x5a)")
    console.type("X")
    console.expect("Remember to restart the web process or the unit.")
    console.expect("\n Main-> ")
    # Entering again does not stop anything more.
    console.type("B")
    assert "Killing" not in console.expect("\n Amp -> ")
    assert sum(1 for line in unit.commands("main") if line == "[stand-in] pkill python") == 1

    # The stop goes out on the port the amplifier menu holds, and the
    # hardware manager ends (the last test here that needs it).
    console.type("X")
    console.expect("\n Main-> ")
    rackd = [p for p in unit.processes if p.name == "rackd"][-1]
    console.type("Z")
    console.expect("\n ZMQ Mon-> ")
    console.type("T")
    got = console.expect("\n ZMQ Mon-> ")
    assert "Normally, this message is sent by the web server during an update." in got
    assert "FT_ERROR" not in got
    wait_until(lambda: not rackd.running(), timeout=30, what="the hardware manager stopped")


def test_end_of_input_ends_the_console(unit):
    # Piped lines all count, and the end of the pipe ends the console.
    piped = Console(unit, stdin="q\n5\n?\nk\n")
    try:
        assert piped.wait(15) == 0
        wait_until(lambda: not piped.reader.is_alive(), what="the end of the output")
        out = piped.output
        assert "Unrecognized action Q (0x51)" in out and "Unrecognized action K (0x4b)" in out
        assert "Aes Rx1 Term is Off" in out and out.count(" ? = This Menu.") == 2
        assert "IO ERROR" not in out
    finally:
        piped.close()
    # Ctrl-D at a terminal, inside a sub-menu: it leaves the menu, then the program.
    c = Console(unit)
    try:
        c.expect("\n Main-> ")
        c.type("Z")
        c.expect("\n ZMQ Mon-> ")
        os.write(c.master, b"\x04")
        assert c.wait(15) == 0
        wait_until(lambda: not c.reader.is_alive(), what="the end of the output")
        # Once: back to the main menu, then out; no error repeated while input is gone.
        rest = c.output[c.mark:]
        assert rest.count(" ? = This Menu.") == 1 and rest.count("\n Main-> ") == 1, rest
        assert "Unrecognized" not in rest and "IO ERROR" not in rest
    finally:
        c.close()
