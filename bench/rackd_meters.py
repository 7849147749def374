#!/usr/bin/python3
"""Whole-process benchmark of the hardware manager on a virtual unit.

  /usr/bin/python3 bench/rackd_meters.py --build-dir build/host [--rounds 10] [--seconds 10] [--profile 10] [--alone]

Reports (1) the time from a change of an input's level in board.json to the
first "MeterData" on port 5558 that shows it, over several level changes, and
(2) the CPU time rackd spends per second of wall time in steady state (meters,
phase and loudness running, a stereo programme routed), beside its floor:
bench_loop_floor's idle loops, run at the same time on the same machine, and
rackd's figure as a ratio to the loop of its own shape (its 10 ms tick, its
twelve readers and the descriptors of their rejoin watches). The main board's other programs run beside rackd, as in a running
unit, so its listeners have their peers (--alone: stand-ins only, and rackd's
listeners keep retrying the programs that are not there). With --profile,
perf samples rackd for that many seconds and the samples are split between
its loop's polling, the daemon's own code, the simulated board it calls into
(where a board's kernel drivers would be) and ZeroMQ's I/O thread, each with
its CPU per second and its heaviest functions.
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
# The main board's programs whose ports rackd's listeners and its decoder
# command publisher connect to.
PEERS = ["decodersim", "decoderd", "lcdpaneld", "panelmenu"]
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


def main_thread_sleeps(pid):
    """Times rackd's main thread went to sleep: each is one wake of its loop."""
    with open("/proc/%d/task/%d/status" % (pid, pid)) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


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
        m = re.match(r"\s+(.+?)\s+([0-9.]+) ms CPU per second.*?([0-9.]+) wakes per second", line)
        if m:
            figures[m.group(1)] = (float(m.group(2)), float(m.group(3)))
    return figures


def library(dso):
    return dso.startswith(("libc.", "libstdc++", "libm.", "ld-linux", "[kernel", "[vdso")) or dso.endswith("kallsyms]")


LOOP = "loop's polling"
IO_THREAD = "ZeroMQ's I/O thread"
BOARD = "simulated board"
DAEMON = "daemon"


def part_of(frames, main_thread):
    """Who a sample's CPU is spent for, with the kernel and C library time of
    its calls: ZeroMQ's I/O thread (sending, connecting) for a sample of
    another thread; the simulated board when any frame of its stack is in it;
    the loop's polling when the innermost frame that is not the kernel's or
    the C library's is ZeroMQ's; else the daemon."""
    if not main_thread:
        return IO_THREAD
    if any(sym.startswith("Sim::") for sym, _ in frames):
        return BOARD
    own = [d for _, d in frames if not library(d)]
    if own and ("libzmq" in own[0] or "libczmq" in own[0]):
        return LOOP
    return DAEMON


def short_name(symbol):
    """A function's name without its argument list (an anonymous namespace's
    parentheses stay)."""
    return re.sub(r"\([^()]*\)( const)?$", "", symbol)


def named_frame(part, frames):
    """The frame that says what a sample's time went to: the innermost one of
    the simulated board, of ZeroMQ's and the system's for its polling and its
    thread, else the innermost of the daemon's own code."""
    if part == BOARD:
        own = [f for f, _ in frames if f.startswith("Sim::")]
    elif part in (LOOP, IO_THREAD):
        own = [f for f, _ in frames if f != "[unknown]"]
    else:
        own = [f for f, d in frames if d in ("rackd", "libboardio.so") and f != "[unknown]"]
    return short_name(own[0] if own else frames[0][0])[:70]


def job_of(frames):
    """The timer job or reader a main-thread sample runs under: the frame
    that the loop's tick, or else the CZMQ loop itself, called."""
    names = [short_name(f) for f, _ in frames]
    for caller in ("(anonymous namespace)::Tick", "zloop_start"):
        if caller in names:
            at = names.index(caller)
            return names[at - 1].replace("(anonymous namespace)::", "")[:40] if at > 0 else "?"
    return "?"


def profile(pid, seconds, cpu_ms):
    """perf samples of one process (with their stacks) split by who they are
    for; cpu_ms, the process's CPU per second, shares out among the parts."""
    data = "/tmp/rackd-perf-%d.data" % os.getpid()
    try:
        subprocess.run(["perf", "record", "-q", "-F", "999", "--call-graph", "dwarf,16384", "-p", str(pid),
                        "-o", data, "--", "sleep", str(seconds)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        script = subprocess.run(["perf", "script", "-i", data, "-F", "tid,ip,sym,dso", "--demangle"], check=True,
                                capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        print("no profile: %s" % e)
        return
    finally:
        if os.path.exists(data):
            os.remove(data)
    samples = []
    frames = []
    tid = 0
    for line in script.splitlines() + [""]:
        m = re.match(r"\s*[0-9a-f]+\s+(.*?)\s+\((.*)\)$", line)
        head = re.match(r"\s*([0-9]+)\s*$", line)
        if head:
            tid = int(head.group(1))
        elif m:
            # An inlined call is shown as a frame of its own without a file.
            if m.group(2) != "inlined":
                frames.append((m.group(1), os.path.basename(m.group(2))))
        elif not line.strip() and frames:
            samples.append((tid == pid, frames))
            frames = []
    if not samples:
        print("no profile: perf took no samples")
        return
    parts = collections.Counter()
    top = collections.defaultdict(collections.Counter)
    jobs = collections.defaultdict(collections.Counter)
    for main_thread, frames in samples:
        part = part_of(frames, main_thread)
        parts[part] += 1
        top[part][named_frame(part, frames)] += 1
        if part in (DAEMON, BOARD):
            jobs[job_of(frames)][part] += 1
    print("profile of rackd over %d s (perf, %d samples with their stacks):" % (seconds, len(samples)))
    for part, count in parts.most_common():
        heaviest = ", ".join("%s %.1f%%" % (sym, n * 100.0 / len(samples)) for sym, n in top[part].most_common(5))
        print("  %-22s %5.1f%% %5.1f ms/s  %s" % (part, count * 100.0 / len(samples),
                                                 cpu_ms * count / len(samples), heaviest))
    print("  the daemon and the simulated board by the job or reader they run under:")
    for job, split in sorted(jobs.items(), key=lambda kv: -sum(kv[1].values())):
        print("    %-40s %5.1f ms/s (daemon %.1f, simulated board %.1f)"
              % (job, cpu_ms * sum(split.values()) / len(samples), cpu_ms * split[DAEMON] / len(samples),
                 cpu_ms * split[BOARD] / len(samples)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "host"))
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--profile", type=int, default=0, help="seconds of perf samples of rackd (0: none)")
    parser.add_argument("--alone", action="store_true", help="rackd with the stand-ins only, no other program")
    args = parser.parse_args()

    # Logs in build/vunit-logs/<unit name>, a folder of this run alone.
    unit = conftest.TestUnit("bench%d" % os.getpid(), meters=0, build_dir=args.build_dir)
    unit.start()
    try:
        unit.start_programs(["procmon", "webapi", "loudness"])
        unit.standin("procmon").call({"cmd": "status", "text": "Ok"})
        unit.start_programs(["rackd"])
        rackd = [p for p in unit.processes if p.name == "rackd"][-1]
        if not args.alone:
            unit.start_programs(PEERS)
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
        c0, w0, t0 = cpu_seconds(rackd.pid), main_thread_sleeps(rackd.pid), time.monotonic()
        time.sleep(args.seconds)
        figures = floor_figures(floor) if floor is not None else {}
        c1, w1, t1 = cpu_seconds(rackd.pid), main_thread_sleeps(rackd.pid), time.monotonic()
        rackd_ms = (c1 - c0) / (t1 - t0) * 1000.0
        rackd_wakes = (w1 - w0) / (t1 - t0)
        print("rackd CPU time in steady state: %.1f ms per second over %.0f s, %.0f wakes of its loop per second"
              % (rackd_ms, t1 - t0, rackd_wakes))
        if floor is None:
            print("bench_loop_floor is not built: no floor to compare with")
        for case, (ms, wakes) in figures.items():
            print("  floor, %-44s %6.1f ms per second, %5.0f wakes per second" % (case, ms, wakes))
        shaped = [(ms, wakes) for case, (ms, wakes) in figures.items() if "12 readers" in case]
        if shaped and shaped[0][0] > 0:
            ms, wakes = shaped[0]
            print("rackd CPU as a ratio to the loop of its shape (10 ms tick, 12 readers, 10 watches): %.2f"
                  % (rackd_ms / ms))
            if wakes > 0 and rackd_wakes > 0:
                # Its readers and timers wake rackd more often than the floor's
                # loop wakes; per wake the two compare the work done.
                print("  per wake: rackd %.0f us, the floor's loop %.0f us, ratio %.2f"
                      % (rackd_ms * 1000.0 / rackd_wakes, ms * 1000.0 / wakes,
                         (rackd_ms / rackd_wakes) / (ms / wakes)))
        if args.profile > 0:
            profile(rackd.pid, args.profile, rackd_ms)
    finally:
        unit.stop()


if __name__ == "__main__":
    main()
