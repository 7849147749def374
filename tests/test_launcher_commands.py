"""The launcher's commands drive a running unit from a second shell: start,
status, send, input, listen, picture and tap, with nothing else; and they
refuse unknown boards, endpoints and keys with a clear message."""

import contextlib
import json
import os
import subprocess
import threading
import time

import pytest

from conftest import ROOT, wait_until, _skip_without_sandbox
from test_panelmeter_unit import BAR_BOTTOM, PRESET, bars, read_png
import drive
import unit as vunit
from Standins.common import contracts

# The contract families this file speaks.
WEB = contracts.WebServer
PANELS = contracts.Panels

UNIT_SH = os.path.join(ROOT, "scripts", "unit.sh")


def launcher(*args, timeout=60):
    return subprocess.run([UNIT_SH] + list(args), capture_output=True, text=True, timeout=timeout)


class Listener:
    """A `listen` command running beside the test; its JSON lines as they come."""

    def __init__(self, name, *args):
        self.proc = subprocess.Popen([UNIT_SH, "listen", "--name", name] + list(args),
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            if line.strip():
                self.lines.append(json.loads(line))

    def poll(self):
        return list(self.lines)

    def until(self, condition, timeout, what):
        return wait_until(lambda: next((m for m in self.poll() if condition(m)), None), timeout=timeout,
                          interval=0.1, what=what)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


@contextlib.contextmanager
def started(name, build_dir, tmp_path, *options, timeout=60):
    """A unit started with `unit.sh start` (one meter board) until rackd beats;
    stopped with `unit.sh stop` at the end."""
    log = open(tmp_path / "launcher.log", "w")
    proc = subprocess.Popen([UNIT_SH, "start", "--name", name, "--meters", "1", "--build-dir", build_dir,
                             "--log-dir", str(tmp_path / "logs")] + list(options),
                            stdout=log, stderr=subprocess.STDOUT)
    try:
        wait_until(lambda: "HardwareManager" in launcher("status", "--name", name).stdout, timeout=timeout,
                   interval=0.5, what="the unit to run and rackd to beat")
        yield name
    finally:
        launcher("stop", "--name", name)
        try:
            proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
        log.close()


@pytest.fixture(scope="module")
def running(build_dir, tmp_path_factory):
    _skip_without_sandbox()
    if vunit.find_binary(build_dir, "rackd") is None or vunit.find_binary(build_dir, "panelmeter") is None:
        pytest.skip("rackd and panelmeter are not built in " + build_dir)
    # The menu link is played by `send` below, so the menu program stays out.
    with started("hc%d" % os.getpid(), build_dir, tmp_path_factory.mktemp("launcher"),
                 "--only", "procmon,webapi,loudness,fpio,rackd,panelmeter") as name:
        yield name


def test_a_unit_driven_by_the_launcher_commands_alone(running, tmp_path):
    name = running
    status = launcher("status", "--name", name).stdout
    assert "sim root" in status and "runs  rackd" in status and "s ago" in status, status

    # The web/API server recalls the preset; the loudness reads the input at -23 dBFS.
    sent = launcher("send", "--name", name, "main", str(contracts.PORTS["Web"]), WEB.PresetConfigurationTopic,
                    json.dumps(PRESET))
    assert sent.returncode == 0 and "web/API" in sent.stdout + sent.stderr, sent
    assert "a subscriber took it" in sent.stdout and ",:" not in sent.stdout, sent
    changed = launcher("input", "--name", name, "main", "analog", "level=-23")
    assert changed.returncode == 0, changed.stderr
    loudness = Listener(name, "main", str(contracts.PORTS["LoudnessReading"]), contracts.LOUDNESS_DATA)
    try:
        reading = loudness.until(lambda m: abs(m["values"]["momentary"] + 23.0) <= 0.1
                                 and abs(m["values"]["short_term"] + 23.0) <= 0.1,
                                 timeout=60, what="LoudnessData at -23.0")
        assert reading["topic"] == contracts.LOUDNESS_DATA and len(reading["frames"]) == 8
    finally:
        loudness.stop()

    # The menu link's layout reaches the meter board: the command binds the port and sees it taken.
    layout = wait_until(lambda: launcher("send", "--name", name, "--wait", "5", "main",
                                         str(contracts.PORTS["MenuLink"]),
                                         PANELS.WebHwConfigTopic, json.dumps(PRESET)).returncode == 0,
                        timeout=30, interval=0.5, what="a meter board to take the layout")
    assert layout
    path = str(tmp_path / "meter1.png")
    shown = []

    def two_bars():
        assert launcher("picture", "--name", name, "meter1", path).returncode == 0
        shown[:] = bars(read_png(path)[2])
        return len(shown) == 2

    wait_until(two_bars, timeout=30, interval=0.5, what="two meters on meter1")

    mutes = Listener(name, "meter1", str(contracts.PORTS["Peer"]), PANELS.PeerMuteTopic)
    try:
        time.sleep(1.0)  # the listener's subscription is up before the tap
        x = (shown[0][0] + shown[1][0]) // 2
        assert launcher("tap", "--name", name, "meter1", str(x), str(BAR_BOTTOM - 20)).returncode == 0
        muted = mutes.until(lambda m: json.loads(m["frames"][0])["MuteArray"][:2] == [1, 1], timeout=15,
                            what="PeerMute of the tapped cluster")
        assert muted["topic"] == PANELS.PeerMuteTopic
    finally:
        mutes.stop()


@pytest.mark.parametrize("endpoint", [str(contracts.PORTS["Web"]), "5599"])
def test_send_says_when_no_subscriber_took_it(running, endpoint):
    # Through the web/API stand-in, and bound by the command itself.
    done = launcher("send", "--name", running, "--wait", "0.3", "main", endpoint, "NobodyReadsThis", "{}")
    assert done.returncode == 3, done
    assert "no subscriber took it" in done.stdout, done.stdout


@pytest.mark.parametrize("args, message", [
    (["listen", "nowhere", str(contracts.PORTS["Meter"])], "no board nowhere"),
    (["listen", "main", "port5558"], "unknown endpoint"),
    (["send", "nowhere", str(contracts.PORTS["MenuLink"]), "T", "x"], "no board nowhere"),
    (["send", "main", "ipc:a/b", "T", "x"], "unknown endpoint"),
    (["send", "main", "70000", "T", "x"], "out of range"),
    (["picture", "nowhere", "x.png"], "no board nowhere"),
    (["input", "main", "analog", "loudness=3"], "unknown key"),
    (["input", "main", "tape", "level=-3"], "unknown bank"),
    (["input", "main", "analog.17", "level=-3"], "channel '17': give 1 to 16 after a bank"),
    (["input", "main", "default.1", "level=-3"], "the default bank takes no channel"),
    (["input", "main", "analog", "level=loud"], "not a valid value"),
    (["fault", "main", "/dev/i2c-1", "speed=9"], "unknown key"),
    (["tap", "main", "panelmeter", "1", "2"], "no screen"),
    (["tap", "main", "lcdpaneld", "1", "2"], "no screen"),
    (["listen", "main", str(contracts.PORTS["Meter"]), contracts.LOUDNESS_DATA],
     "LoudnessData is not carried by main %d: its topics are MeterData" % contracts.PORTS["Meter"]),
    (["listen", "meter1", str(contracts.PORTS["Peer"]), contracts.METER_DATA, contracts.Panels.PeerMuteTopic],
     "MeterData is not carried by meter1 %d" % contracts.PORTS["Peer"]),
])
def test_commands_refuse_what_they_cannot_do(running, args, message):
    done = launcher(args[0], "--name", running, *args[1:])
    assert done.returncode == 2, done
    assert message in done.stderr, done.stderr


def test_commands_name_a_unit_that_does_not_run():
    done = launcher("listen", "--name", "no-such-unit", "main", str(contracts.PORTS["Meter"]))
    assert done.returncode == 2 and "no virtual unit called no-such-unit runs" in done.stderr, done


@pytest.mark.parametrize("topics", [[], [contracts.HardwareManager.DolbyValidDataTopic]])
def test_listen_says_when_nothing_came_in(running, topics):
    # A port nobody publishes on, and a topic of a busy one that nobody sends without a Dolby input.
    where = "5599" if not topics else str(contracts.PORTS["HardwareStatus"])
    done = launcher("listen", "--name", running, "--seconds", "1", "main", where, *topics)
    assert done.returncode == 4, done
    assert done.stdout == "" and "nothing came in on main %s" % where in done.stderr, done


def test_listen_ends_quietly_when_something_came_in(running):
    done = launcher("listen", "--name", running, "--seconds", "3", "--count", "1", "main",
                    str(contracts.PORTS["Meter"]))
    assert done.returncode == 0 and done.stderr == "", done
    assert json.loads(done.stdout)["topic"] == contracts.METER_DATA


def test_every_command_says_what_it_does():
    done = launcher("--help")
    assert done.returncode == 0
    described = [line.split()[0] for line in done.stdout.splitlines()
                 if line.startswith("    ") and len(line.split()) > 1]
    for command in ("start", "stop", "status", "exec", "listen", "send", "input", "fault", "picture", "tap"):
        assert command in described, done.stdout


def test_fault_help_lists_the_devices_of_the_board():
    done = launcher("fault", "--help")
    assert done.returncode == 0 and "device path" in done.stdout, done.stdout
    lines = done.stdout.splitlines()
    i2c1 = lines.index(next(line for line in lines if line.split()[:1] == ["/dev/i2c-1"]))
    assert lines[i2c1].split()[1:] == ["0x18", "fan_controller", "(fan_left)"], lines[i2c1]
    assert any(line.split() == ["/dev/spidev2.0", "fpga"] for line in lines), done.stdout


def test_preset_lists_the_shipped_presets_with_the_inputs_they_meter():
    done = launcher("preset")
    assert done.returncode == 0, done
    rows = {line.split()[0]: line.split() for line in done.stdout.splitlines()[1:]}
    assert rows["stereo_programme"][-2:] == ["sdi_a.1", "sdi_a.2"]
    assert rows["mono_16"][-16:] == ["madi.%d" % n for n in range(1, 17)]
    # Every source of a shipped preset names a bank `input` takes.
    for _, config in drive.shipped_presets():
        assert all(i.split(".")[0] in drive.BANKS for i in drive.preset_inputs(config)), config["PresetName"]


def test_preset_refuses_one_that_is_not_shipped(running):
    done = launcher("preset", "--name", running, "no_such_preset")
    assert done.returncode == 2 and "no preset 'no_such_preset' (shipped: mono_16" in done.stderr, done


@pytest.mark.parametrize("args", [
    ["exec", "--name", "{unit}", "main", "--", "hostname"],
    ["exec", "main", "--name", "{unit}", "--", "hostname"],
    ["exec", "main", "--name", "{unit}", "hostname"],
    ["exec", "main", "--name={unit}", "--", "hostname"],
], ids=["before the board", "after the board", "without --", "with ="])
def test_exec_takes_the_unit_name_anywhere_before_the_command(running, args):
    done = launcher(*[a.format(unit=running) for a in args])
    assert done.returncode == 0 and done.stdout.strip() == "%s-main" % running, done


def test_a_new_start_keeps_the_last_runs_logs(make_unit):
    name = "logs%d" % os.getpid()
    for run in ("first", "second", "third"):
        unit = make_unit(meters=0, programs=(), name=name)
        echo = unit.spawn("main", ["/bin/echo", "%s run" % run], label="echo")
        echo.wait(10)
        assert echo.output() == "%s run\n" % run
        unit.stop()
    previous = os.path.join(unit.log_dir, "previous")
    with open(os.path.join(previous, "echo.log")) as f:
        assert f.read() == "second run\n"
    assert sorted(os.listdir(previous)) == ["echo.log"]


def test_start_reports_each_board_and_program_as_it_comes_up(build_dir, tmp_path):
    _skip_without_sandbox()
    if vunit.find_binary(build_dir, "rackd") is None:
        pytest.skip("rackd is not built in " + build_dir)
    name = "pr%d" % os.getpid()
    proc = subprocess.Popen([UNIT_SH, "start", "--name", name, "--meters", "0", "--build-dir", build_dir,
                             "--log-dir", str(tmp_path / "logs"), "--vnc", "0", "--only", "procmon,webapi,rackd"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines, listed = [], {}
    try:
        for line in proc.stdout:
            lines.append(line)
            words = line.split()
            if words[:1] in (["board"], ["runs"]):
                # What the launcher had started when the line came.
                listed[words[1]] = [p["name"] for p in (vunit.load_state(name) or {}).get("programs", [])]
            if line.startswith("running;"):
                break
    finally:
        launcher("stop", "--name", name)
        proc.wait(30)
    assert "rackd" not in listed["main"], "the board came in one go with the programs: %r" % lines
    assert "rackd" not in listed["procmon"], lines
    said = [line.split()[:2] for line in lines if line.startswith("  ")]
    assert said.count(["runs", "rackd"]) == 1 and said.count(["board", "main"]) == 1, lines


@pytest.mark.parametrize("level", [None, "3"])
def test_run_builds_with_the_job_count_cmake_users_set(tmp_path, level):
    """scripts/run.sh with a cmake that records its arguments, and packages all present."""
    fake = tmp_path / "bin"
    fake.mkdir()
    calls = tmp_path / "cmake.calls"
    (fake / "cmake").write_text("#!/bin/sh\necho \"$*\" >> %s\n" % calls)
    (fake / "dpkg-query").write_text("#!/bin/sh\necho 'install ok installed'\n")
    for tool in ("cmake", "dpkg-query"):
        os.chmod(fake / tool, 0o755)
    env = dict(os.environ, PATH="%s:%s" % (fake, os.environ["PATH"]))
    env.pop("CMAKE_BUILD_PARALLEL_LEVEL", None)
    if level:
        env["CMAKE_BUILD_PARALLEL_LEVEL"] = level
    done = subprocess.run([os.path.join(ROOT, "scripts", "run.sh"), "--help"], env=env, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0 and "usage" in done.stdout, done
    build = [line.split() for line in calls.read_text().splitlines() if line.startswith("--build")]
    assert len(build) == 1, build
    jobs = build[0][build[0].index("-j") + 1]
    assert jobs == (level or str(len(os.sched_getaffinity(0)))), build
