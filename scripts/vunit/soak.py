"""Soak run of the virtual unit (scripts/soak.sh): starts a unit with every
program, drives it through the launcher's own commands (scripts/unit.sh
status, send, input, fault, exec) on a schedule for the chosen time, and
reports per program: crashes, heartbeat gaps, diagnostics per minute and
resident memory at start, after the warm-up, half-way and at the end.

Memory growth is counted from the end of the warm-up: by then every fault and
storm of the schedule has run several times, and the allocators and ZeroMQ's
queues hold their working size; a leak keeps growing after it."""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# The contracts module from the checkout (scripts/soak.sh sets no path).
sys.path.insert(0, ROOT)
from Standins.common import contracts  # noqa: E402

UNIT_SH = os.path.join(ROOT, "scripts", "unit.sh")
PYTHON = "/usr/bin/python3"
DIAGNOSTIC = re.compile(r"(_ERROR|_ERR\b|ERR:|ERROR|_ER:)")

# A storm: as many messages as fast as possible to the readers the hardware
# manager binds, half of them well-formed, half not. Arguments: the count,
# then the two endpoints and their topics (STORM_ARGS).
STORM = r"""
import sys, time, zmq
ctx = zmq.Context()
socks = []
for ep in sys.argv[2:4]:
    s = ctx.socket(zmq.PUB); s.setsockopt(zmq.LINGER, 2000); s.connect(ep); socks.append(s)
aes, gpo = (t.encode() for t in sys.argv[4:6])
time.sleep(0.5)
n = int(sys.argv[1])
for i in range(n):
    socks[0].send_multipart([aes, b'{"AesTerm": %d}' % (i % 2) if i % 2 else b"{bad"])
    socks[1].send_multipart([gpo, b'{"xGpo1": "Open"}' if i % 2 else b"[1,2"])
for s in socks: s.close()
ctx.term()
"""
HW = contracts.HardwareManager
STORM_ARGS = [HW.CommandEndpoint, HW.GpoCommandEndpoint, HW.AesTerminationTopic, HW.GpoCommandTopic]

# What happens when (seconds into every period): (period, offset, label, unit.sh arguments).
SCHEDULE = [
    (60, 10, "FPGA reads fail", ["fault", "main", "/dev/spidev2.0", "count=40"]),
    (60, 20, "I2C bus 1 stops answering", ["fault", "main", "/dev/i2c-1", "count=60"]),
    (60, 30, "analog 1 loud", ["input", "main", "analog.1", "level=-6"]),
    (60, 40, "message storm", ["exec", "main", "--", PYTHON, "-c", STORM, "5000"] + STORM_ARGS),
    (60, 45, "a web message", ["send", "main", str(contracts.PORTS["Web"]), contracts.WebServer.HwConfigurationTopic,
                               "{\"bad\": [1,"]),
    (60, 50, "analog 1 quiet", ["input", "main", "analog.1", "level=-40"]),
    (60, 55, "EEPROM writes fail", ["fault", "main", "/dev/i2c-2", "count=10"]),
]


def unit_sh(args, name, timeout=60):
    argv = [UNIT_SH] + args[:1] + ["--name", name] + args[1:]
    try:
        r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
        return r.returncode, r.stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return -1, "timed out"


def status(name):
    """{program label: pid or None (ended)}, {beat name: seconds ago}, log folder."""
    code, out = unit_sh(["status"], name)
    programs, beats, logs = {}, {}, None
    if code != 0:
        return None, beats, logs
    m = re.search(r"logs in (\S+)\)", out)
    logs = m.group(1) if m else None
    for line in out.splitlines():
        m = re.match(r"\s+(runs|ended)\s+(\S+)\s+on\s+(\S+)\s+pid\s+(\S+)", line)
        if m:
            on_main_or_named = m.group(3) == "main" or m.group(2).endswith("." + m.group(3))
            label = m.group(2) if on_main_or_named else "%s.%s" % (m.group(2), m.group(3))
            programs[label] = (int(m.group(4)) if m.group(4).isdigit() else None) if m.group(1) == "runs" else None
        m = re.match(r"\s+(\S+)\s+([0-9.]+) s ago$", line)
        if m:
            beats[m.group(1)] = float(m.group(2))
    return programs, beats, logs


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except (OSError, TypeError):
        pass
    return None


def diagnostics(logs, label):
    if not logs:
        return 0
    for candidate in (label, label.split(".")[0]):
        path = os.path.join(logs, candidate + ".log")
        if os.path.exists(path):
            with open(path, "rb") as f:
                return sum(1 for line in f if DIAGNOSTIC.search(line.decode("utf-8", "replace")))
    return 0


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--minutes", type=float, default=60)
    p.add_argument("--meters", type=int, default=2, choices=(0, 1, 2))
    p.add_argument("--name", default="soak")
    p.add_argument("--gap", type=float, default=3.0, help="a heartbeat older than this counts as a gap")
    p.add_argument("--warmup", type=float, default=10.0,
                   help="minutes after which memory growth is counted (half the run if the run is shorter)")
    p.add_argument("--build-dir", default=os.path.join(ROOT, "build", "host"))
    args = p.parse_args(argv)

    log_path = os.path.join(ROOT, "build", "soak-%s.log" % args.name)
    os.makedirs(os.path.dirname(log_path), exist_ok=True)
    launcher_log = open(log_path, "wb")
    launcher = subprocess.Popen([UNIT_SH, "start", "--name", args.name, "--meters", str(args.meters), "--vnc", "0",
                                 "--build-dir", args.build_dir], stdout=launcher_log, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 120
        programs = None
        while time.monotonic() < deadline:
            programs, beats, logs = status(args.name)
            if programs and beats and b"running;" in open(log_path, "rb").read():
                break
            if launcher.poll() is not None:
                sys.exit("soak: the unit did not start (see %s)" % log_path)
            time.sleep(1)
        else:
            sys.exit("soak: the unit did not come up in time (see %s)" % log_path)
        time.sleep(5)  # let every program reach its steady state before the first sample
        programs, beats, logs = status(args.name)
        start = {label: rss_kb(pid) for label, pid in programs.items()}
        diag_start = {label: diagnostics(logs, label) for label in programs}
        max_age = {b: 0.0 for b in beats}
        gaps = {b: 0 for b in beats}
        events = []
        t0 = time.monotonic()
        end = t0 + args.minutes * 60
        done = set()
        mid = None
        warm = None
        warm_at = t0 + min(args.warmup, args.minutes / 2) * 60
        print("soak: unit %s up, %d programs, running %.1f min" % (args.name, len(programs), args.minutes), flush=True)
        while time.monotonic() < end:
            elapsed = time.monotonic() - t0
            for i, (period, offset, label, cmd) in enumerate(SCHEDULE):
                slot = int((elapsed - offset) // period) if elapsed >= offset else -1
                if slot >= 0 and (i, slot) not in done:
                    done.add((i, slot))
                    code, out = unit_sh(cmd, args.name, timeout=120)
                    events.append((round(elapsed), label, code))
            now_programs, beats, _ = status(args.name)
            if now_programs is None:
                print("soak: the unit stopped", flush=True)
                break
            programs = now_programs
            if warm is None and time.monotonic() >= warm_at:
                warm = {label: rss_kb(pid) for label, pid in programs.items()}
            if mid is None and time.monotonic() >= t0 + args.minutes * 30:
                mid = {label: rss_kb(pid) for label, pid in programs.items()}
            for b, age in beats.items():
                max_age[b] = max(max_age.get(b, 0.0), age)
                if age > args.gap:
                    gaps[b] = gaps.get(b, 0) + 1
            time.sleep(1)
        minutes = max((time.monotonic() - t0) / 60, 1e-6)
        end_rss = {label: rss_kb(pid) for label, pid in programs.items()}

        print("\nsoak of unit %s: %.1f minutes, %d scheduled events (%d failed to run)"
              % (args.name, minutes, len(events), sum(1 for e in events if e[2] != 0)))
        mid = mid or {}
        warm = warm or {}
        print("growth counts from the warm-up's end (%.1f min); 'from start' from 5 s after the unit came up"
              % ((warm_at - t0) / 60))
        print("%-22s %-8s %10s %10s %10s %10s %8s %10s %10s"
              % ("program", "crashed", "rss start", "rss warm", "rss half", "rss end", "growth", "from start",
                 "diag/min"))

        def growth(a, b):
            return "%.2f%%" % (100.0 * (b - a) / a) if a and b else "-"

        for label in sorted(start):
            s, w, e = start[label], warm.get(label), end_rss.get(label)
            crashed = "yes" if programs.get(label) is None else "no"
            rate = (diagnostics(logs, label) - diag_start[label]) / minutes
            print("%-22s %-8s %7s kB %7s kB %7s kB %7s kB %8s %10s %10.1f"
                  % (label, crashed, s, w if w is not None else "-", mid.get(label, "-"),
                     e if e is not None else "-", growth(w, e), growth(s, e), rate))
        print("\n%-22s %14s %10s" % ("heartbeat", "max age (s)", "gaps > %.0fs" % args.gap))
        for b in sorted(max_age):
            print("%-22s %14.1f %10d" % (b, max_age[b], gaps.get(b, 0)))
        failed = [e for e in events if e[2] != 0]
        for when, label, code in failed[:10]:
            print("  event at %4d s: %s gave exit code %s" % (when, label, code))
        crashed = [l for l in start if programs.get(l) is None]
        return 1 if crashed or any(gaps.values()) else 0
    finally:
        if launcher.poll() is None:
            launcher.send_signal(signal.SIGTERM)
            try:
                launcher.wait(60)
            except subprocess.TimeoutExpired:
                launcher.kill()
                launcher.wait()
        launcher_log.close()


if __name__ == "__main__":
    sys.exit(main())
