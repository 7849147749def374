#!/usr/bin/python3
"""Memory of every program of a virtual unit over time.

  /usr/bin/python3 bench/unit_memory.py --build-dir build/host [--minutes 10] [--meters 1]

Starts the whole unit (every program built), lets it settle, then prints the
resident (RSS) and proportional (PSS) set size of each program at the start
and after the given minutes, and the growth as a share of the start (the
floor is 0 %).
"""

import argparse
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))

import conftest  # noqa: E402


def memory_kib(pid):
    """(RSS, PSS) in KiB of one process and its threads; None once it is gone."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line and not line.startswith("0"))
    except OSError:
        return None
    def kib(key):
        return int(fields.get(key, "0 kB").split()[0])
    return kib("Rss"), kib("Pss")


def sample(unit):
    out = {}
    for proc in unit.processes:
        if not proc.running():
            continue
        mem = memory_kib(proc.pid) if proc.pid else None
        if mem is not None:
            out["%s/%s" % (proc.board, proc.name)] = (proc.pid, mem)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "host"))
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--settle", type=float, default=30.0, help="seconds before the first sample")
    parser.add_argument("--meters", type=int, default=1)
    args = parser.parse_args()

    unit = conftest.TestUnit("mem%d" % os.getpid(), meters=args.meters, build_dir=args.build_dir)
    unit.start()
    try:
        unit.start_programs()
        unit.standin("procmon").call({"cmd": "status", "text": "Ok"})
        time.sleep(args.settle)
        first = sample(unit)
        time.sleep(args.minutes * 60.0)
        last = sample(unit)
        print("%-24s %9s %9s %8s %9s %9s %8s" % ("program", "RSS0 KiB", "RSS KiB", "RSS +", "PSS0 KiB", "PSS KiB",
                                                  "PSS +"))
        for name, (pid, (rss0, pss0)) in sorted(first.items()):
            if name not in last or last[name][0] != pid:
                print("%-24s ended or restarted during the run" % name)
                continue
            rss, pss = last[name][1]
            print("%-24s %9d %9d %7.1f%% %9d %9d %7.1f%%" % (name, rss0, rss, (rss - rss0) * 100.0 / max(rss0, 1),
                                                             pss0, pss, (pss - pss0) * 100.0 / max(pss0, 1)))
    finally:
        unit.stop()


if __name__ == "__main__":
    main()
