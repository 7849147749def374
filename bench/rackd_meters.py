#!/usr/bin/python3
"""Whole-process benchmark of the hardware manager on a virtual unit.

  /usr/bin/python3 bench/rackd_meters.py --build-dir build/host [--rounds 10] [--seconds 10] [--profile 10]

Reports (1) the time from a change of an input's level in board.json to the
first "MeterData" on port 5558 that shows it, over several level changes, and
(2) the CPU time rackd spends per second of wall time in steady state (meters,
phase and loudness running, a stereo programme routed), beside its floor:
bench_loop_floor's idle loops, run at the same time on the same machine, and
rackd's figure as a ratio to the loop of its own shape (its timers and twelve
readers). With --profile, perf samples rackd for that many seconds and the
samples are split between the daemon, the simulated board it calls into,
ZeroMQ, the C library and the kernel, with the heaviest functions of each.
"""

import argparse
import collections
import os
import re
import statistics
import struct
import subprocess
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


def start_floor(build_dir):
    """bench_loop_floor in the background; None when it is not built."""
    path = os.path.join(build_dir, "bench", "bench_loop_floor")
    if not os.access(path, os.X_OK):
        return None
    return subprocess.Popen([path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def floor_figures(proc):
    """{case: ms of CPU per second} from bench_loop_floor's own lines."""
    out, _ = proc.communicate(timeout=120)
    figures = {}
    for line in out.splitlines():
        m = re.match(r"\s+(.+?)\s+([0-9.]+) ms CPU per second", line)
        if m:
            figures[m.group(1)] = float(m.group(2))
    return figures


def part_of(dso, symbol):
    """Which side of rackd a sample falls on."""
    if dso.startswith("[kernel") or symbol.startswith("[k]"):
        return "kernel"
    if "libzmq" in dso or "libczmq" in dso:
        return "ZeroMQ"
    if dso.startswith("libc.") or dso.startswith("libstdc++") or dso.startswith("libm.") or "ld-linux" in dso:
        return "C and C++ libraries"
    if symbol.startswith("Sim::") or "Sim::" in symbol.split("(")[0]:
        return "simulated board"
    if symbol.startswith("Platform::"):
        return "platform layer"
    return "daemon"


def profile(pid, seconds):
    """perf samples of one process split by part, with the top functions of each."""
    data = "/tmp/rackd-perf-%d.data" % os.getpid()
    try:
        subprocess.run(["perf", "record", "-q", "-F", "999", "-p", str(pid), "-o", data, "--", "sleep", str(seconds)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        report = subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-children", "--sort", "dso,sym",
                                 "--percent-limit", "0", "-q"], check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        print("no profile: %s" % e)
        return
    finally:
        if os.path.exists(data):
            os.remove(data)
    parts = collections.Counter()
    top = collections.defaultdict(list)
    for line in report.splitlines():
        m = re.match(r"\s*([0-9.]+)%\s+(\S+)\s+\[(.)\]\s+(.*)$", line)
        if not m:
            continue
        share, dso, kind, symbol = float(m.group(1)), m.group(2), m.group(3), m.group(4).strip()
        part = part_of(dso if kind != "k" else "[kernel]", symbol)
        parts[part] += share
        top[part].append((share, symbol))
    print("profile of rackd over %d s (perf, cpu-clock samples):" % seconds)
    for part, share in parts.most_common():
        heaviest = ", ".join("%s %.1f%%" % (sym[:60], sh) for sh, sym in sorted(top[part], reverse=True)[:4])
        print("  %-22s %5.1f%%  %s" % (part, share, heaviest))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "host"))
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--profile", type=int, default=0, help="seconds of perf samples of rackd (0: none)")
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

        # The floor runs beside rackd's own measurement, which lasts at least
        # as long, so both see the same load.
        floor = start_floor(args.build_dir)
        c0, t0 = cpu_seconds(rackd.pid), time.monotonic()
        time.sleep(args.seconds)
        figures = floor_figures(floor) if floor is not None else {}
        c1, t1 = cpu_seconds(rackd.pid), time.monotonic()
        rackd_ms = (c1 - c0) / (t1 - t0) * 1000.0
        print("rackd CPU time in steady state: %.1f ms per second over %.0f s" % (rackd_ms, t1 - t0))
        if floor is None:
            print("bench_loop_floor is not built: no floor to compare with")
        for case, ms in figures.items():
            print("  floor, %-44s %6.1f ms per second" % (case, ms))
        shaped = [ms for case, ms in figures.items() if case.endswith("12 readers")]
        if shaped and shaped[0] > 0:
            print("rackd CPU as a ratio to the loop of its shape (timers, 12 readers): %.2f" % (rackd_ms / shaped[0]))
        if args.profile > 0:
            profile(rackd.pid, args.profile)
    finally:
        unit.stop()


if __name__ == "__main__":
    main()
