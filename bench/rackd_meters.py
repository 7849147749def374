#!/usr/bin/python3
"""Whole-process benchmark of the hardware manager on a virtual unit.

  /usr/bin/python3 bench/rackd_meters.py --build-dir build/host [--rounds 10] [--seconds 10]

Reports (1) the time from a change of an input's level in board.json to the
first "MeterData" on port 5558 that shows it, over several level changes, and
(2) the CPU time rackd spends per second of wall time in steady state (meters,
phase and loudness running, a stereo programme routed).
"""

import argparse
import os
import statistics
import struct
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))

import conftest  # noqa: E402

MAIN = "169.254.44.72"
PRESET = {
    "SystemClockSource": {"Type": "Internal"},
    "MeterSet": {"1": {"Source": {"Type": "Analog", "Channel": 1}, "Speaker": "Left"},
                 "2": {"Source": {"Type": "Analog", "Channel": 2}, "Speaker": "Right"}},
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": False}],
}


def set_level(unit, level_db):
    def change(desc):
        spi = desc.setdefault("spi", {})
        fpga = spi.setdefault("2.0", {"model": "fpga", "version": "0xa352"})
        fpga["inputs"] = {"default": {"level_db": -20, "frequency_hz": 1000},
                          "analog": {"channels": {"0": {"level_db": level_db}}}}
        return desc
    unit.edit_board_json("main", change)


def peak0(frames):
    return struct.unpack("<16h", frames[1])[0]


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def watches_with_inotify(pid):
    """Whether the process holds an inotify descriptor (the board description's watch)."""
    fd_dir = "/proc/%d/fd" % pid
    for name in os.listdir(fd_dir):
        try:
            if os.readlink(os.path.join(fd_dir, name)) == "anon_inode:inotify":
                return True
        except OSError:
            pass
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "host"))
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()

    # Logs in build/vunit-logs/<unit name>, a folder of this run alone.
    unit = conftest.TestUnit("bench%d" % os.getpid(), meters=0, build_dir=args.build_dir)
    unit.start()
    try:
        unit.start_programs(["procmon", "webapi", "loudness"])
        unit.standin("procmon").call({"cmd": "status", "text": "Ok"})
        unit.start_programs(["rackd"])
        rackd = [p for p in unit.processes if p.name == "rackd"][-1]
        unit.standin("webapi").call({"cmd": "publish", "on": "9987", "topic": "PresetConfiguration",
                                     "payload": PRESET, "repeat": True})
        sub = unit.client("main").sub("tcp://%s:5558" % MAIN, ["MeterData"])
        if sub.recv_until(lambda f: abs(peak0(f) + 2000) <= 2, timeout=60) is None:
            sys.exit("rackd never metered the routed channel")

        print("rackd watches board.json with inotify: %s" % ("yes" if watches_with_inotify(rackd.pid) else "no"))
        latencies = []
        for i in range(args.rounds):
            level = -30.0 if i % 2 == 0 else -20.0
            t0 = time.monotonic()
            set_level(unit, level)
            if sub.recv_until(lambda f: abs(peak0(f) - level * 100) <= 2, timeout=10) is None:
                sys.exit("no MeterData showed %.1f dB" % level)
            latencies.append((time.monotonic() - t0) * 1000.0)
        print("level change to MeterData: median %.1f ms, min %.1f ms, max %.1f ms over %d changes"
              % (statistics.median(latencies), min(latencies), max(latencies), len(latencies)))

        c0, t0 = cpu_seconds(rackd.pid), time.monotonic()
        time.sleep(args.seconds)
        c1, t1 = cpu_seconds(rackd.pid), time.monotonic()
        print("rackd CPU time in steady state: %.1f ms per second" % ((c1 - c0) / (t1 - t0) * 1000.0))
    finally:
        unit.stop()


if __name__ == "__main__":
    main()
