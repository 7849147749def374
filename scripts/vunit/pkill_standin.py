"""pkill of the unit's Python programs inside a board: ends the web/API
stand-in, which plays the unit's only Python program, and no other process.

    pkill_standin.py PATTERN

Each call appends one JSON line to <sim root>/standins/pkill.log:
{"pattern": ..., "ended": [{"pid": N, "argv": [...]}]}. Exits 0 when a
process was signalled and 1 when none matched, as pkill does.
"""

import json
import os
import signal
import sys

WEB_STANDIN = os.path.join("Standins", "webapi", "webapi.py")


def web_standins():
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = [a.decode("utf-8", "replace") for a in f.read().split(b"\0") if a]
        except OSError:
            continue
        if len(argv) >= 2 and "python" in os.path.basename(argv[0]) and argv[1].endswith(WEB_STANDIN):
            found.append((int(entry), argv))
    return found


def main(argv):
    pattern = argv[1] if len(argv) > 1 else ""
    ended = []
    for pid, args in web_standins():
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            continue
        ended.append({"pid": pid, "argv": args})
    root = os.environ.get("UNIT_SIM_ROOT")
    if root:
        os.makedirs(os.path.join(root, "standins"), exist_ok=True)
        with open(os.path.join(root, "standins", "pkill.log"), "a", encoding="utf-8") as f:
            f.write(json.dumps({"pattern": pattern, "ended": ended}) + "\n")
    return 0 if ended else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
