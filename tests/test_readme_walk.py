"""The README's walk through a fresh virtual unit, with the launcher's
commands alone: before any preset the meters read -99 and the loudness port
is silent; a shipped preset recalled by its file name meters the input the
walk changes, and "MeterData" and "LoudnessData" follow it; a preset that mutes
clusters on recall leaves their meters at the muted reading until the tap the
README gives on the meter board unmutes one."""

import json
import os
import re

import pytest

from conftest import wait_until, _skip_without_sandbox
from test_launcher_commands import Listener, launcher, started
from test_panelmeter_unit import bars, read_png
import drive
import unit as vunit
from Standins.common import contracts

LEVEL = -23.0
PRESET = "stereo_programme"
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")
MUTED = -90.3


@pytest.fixture(scope="module")
def fresh(build_dir, tmp_path_factory):
    """A whole unit as scripts/run.sh starts it (one meter board)."""
    _skip_without_sandbox()
    missing = [p for p in ("rackd", "panelmeter", "panelmenu") if vunit.find_binary(build_dir, p) is None]
    if missing:
        pytest.skip("%s not built in %s" % (", ".join(missing), build_dir))
    tmp_path = tmp_path_factory.mktemp("walk")
    with started("rw%d" % os.getpid(), build_dir, tmp_path, "--vnc", "0", timeout=90) as name:
        yield name, tmp_path


def near(values, level, within=0.5):
    return all(abs(v - level) <= within for v in values)


def test_the_walk_of_the_readme(fresh):
    name, tmp_path = fresh
    meters = str(contracts.PORTS["Meter"])
    loudness_port = str(contracts.PORTS["LoudnessReading"])

    # Before any preset: every meter at -99, nothing on the loudness port.
    before = launcher("listen", "--name", name, "--count", "1", "--seconds", "10", "main", meters,
                      contracts.METER_DATA)
    assert before.returncode == 0, before
    values = json.loads(before.stdout)["values"]
    assert values["peak"] == [-99.0] * 16 and values["average"] == [-99.0] * 16, values
    silent = launcher("listen", "--name", name, "--seconds", "3", "main", loudness_port, contracts.LOUDNESS_DATA)
    assert silent.returncode == 4 and "nothing came in" in silent.stderr, silent

    # The preset by its file name, the input it meters (its first two meters).
    recalled = launcher("preset", "--name", name, PRESET)
    assert recalled.returncode == 0, recalled
    metered = dict(drive.shipped_presets())[PRESET]
    bank = drive.preset_inputs(metered)[0].split(".")[0]
    assert drive.preset_inputs(metered) == ["%s.1" % bank, "%s.2" % bank] and "%s.1" % bank in recalled.stdout
    changed = launcher("input", "--name", name, "main", bank, "level=%g" % LEVEL)
    assert changed.returncode == 0, changed

    meter = Listener(name, "main", meters, contracts.METER_DATA)
    loudness = Listener(name, "main", loudness_port, contracts.LOUDNESS_DATA)
    try:
        seen = meter.until(lambda m: near(m["values"]["peak"][:2], LEVEL), timeout=90,
                           what="MeterData of the two meters at the input's level")
        assert seen["values"]["peak"][2:] == [-99.0] * 14
        reading = loudness.until(lambda m: near([m["values"]["momentary"], m["values"]["short_term"]], LEVEL, 0.2)
                                 and near([m["values"]["peak"]], LEVEL)
                                 # the loudest since the recall, which came before the input's change
                                 and m["values"]["max_peak"] >= m["values"]["peak"] - 0.5,
                                 timeout=60, what="LoudnessData at the input's level")
        assert reading["topic"] == contracts.LOUDNESS_DATA
    finally:
        meter.stop()
        loudness.stop()

    # A picture of the meter board shows the preset's two meters.
    path = str(tmp_path / "meter1.png")

    def two_bars():
        assert launcher("picture", "--name", name, "meter1", path).returncode == 0
        return len(bars(read_png(path)[2])) == 2

    wait_until(two_bars, timeout=30, interval=0.5, what="two meters on meter1")


def test_a_picture_of_the_front_panels_channel_screens(fresh):
    name, tmp_path = fresh
    path = str(tmp_path / "frontpanel.png")
    done = launcher("picture", "--name", name, "main", "lcdpaneld", path)
    assert done.returncode == 0, done
    width, height, rows = read_png(path)
    # The stand-in's drawing of the panel, with the unit configuration's labels lit on it.
    from Standins.display import dispctl
    blank_width, blank_height, blank = dispctl.Panel().picture()
    assert (width, height) == (blank_width, blank_height)
    lit = sum(tuple(seen) != drawn for row, blank_row in zip(rows, blank)
              for seen, drawn in zip(row, zip(blank_row[0::3], blank_row[1::3], blank_row[2::3])))
    assert lit >= 100, "only %d pixels differ from a blank panel" % lit


def walk_commands():
    """The launcher commands of the README's walk, as words, in order."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    walk = text.split("### A first walk", 1)[1].split("\n### ", 1)[0]
    return [line.split("#", 1)[0].split()[1:] for line in walk.splitlines()
            if line.startswith("    scripts/unit.sh ")]


def test_the_walk_unmutes_a_cluster_muted_on_recall_with_the_readmes_tap(fresh):
    name, tmp_path = fresh
    commands = walk_commands()
    preset = next(c for c in commands if c[:2] == ["preset", "mono_16"])
    change = next(c for c in commands if c[:2] == ["input", "main"] and c[2].startswith("madi."))
    tap = next(c for c in commands if c[:2] == ["tap", "meter1"])
    meter = int(change[2].split(".")[1])
    level = float(re.match(r"level=(.*)", change[3]).group(1))
    meters = str(contracts.PORTS["Meter"])

    for command in (preset, change):
        done = launcher(command[0], "--name", name, *command[1:])
        assert done.returncode == 0, done
    listener = Listener(name, "main", meters, contracts.METER_DATA)
    try:
        # The input's level is there on the audible meters, the muted one stays.
        seen = listener.until(lambda m: near(m["values"]["peak"][:2], -20.0), timeout=90,
                              what="MeterData of the audible meters 1 and 2")
        assert seen["values"]["peak"][meter - 1] == MUTED, seen
        path = str(tmp_path / "mono.png")

        x, y = int(tap[2]), int(tap[3])

        def framed_muted():
            # The layout is there: a pink frame on both sides of the tap.
            assert launcher("picture", "--name", name, "meter1", path).returncode == 0
            row = read_png(path)[2][y]
            pink = [i for i in range(x - 10, x + 11) if row[i] == (240, 16, 160)]
            return any(i < x for i in pink) and any(i > x for i in pink)

        wait_until(framed_muted, timeout=30, interval=0.5, what="the muted cluster framed under the tap")
        tapped = launcher("tap", "--name", name, *tap[1:])
        assert tapped.returncode == 0, tapped
        seen = listener.until(lambda m: near([m["values"]["peak"][meter - 1]], level), timeout=60,
                              what="meter %d at the input's level after the tap" % meter)
        assert [v for i, v in enumerate(seen["values"]["peak"]) if i not in (0, 1, meter - 1)] == [MUTED] * 13
    finally:
        listener.stop()
