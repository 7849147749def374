#!/usr/bin/python3
"""Runs calls of the unit's Python extension modules inside a board and prints
their results as the last line: RESULTS <json list>.

  module_driver.py <module folder> '<json steps>'

A step is {"call": "module.function", "args": [...], "kwargs": {...}}, giving
{"result": ...} or {"error": "<exception type>", "errno": n}, or one of
  {"prominfo": [payload, ...]}   publish these "PromInfo" texts in turn on
                                 ipc:///run/shm/zmq/PromStat from now on;
                                 with "first_for": s, only the first one
                                 during the first s seconds and the others
                                 in turn after them; a payload
                                 {"char": c, "times": n} is c n times
  {"program_while_busy": path}   start the flash program of path in a thread,
                                 wait until its progress word shows while the
                                 call runs, then clear the simulated flash's
                                 stuck busy; the call's result
"""

import importlib
import json
import os
import sys
import threading
import time

# The stand-ins' package from the checkout: this runs inside a board without it on the path.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from Standins.common import contracts  # noqa: E402

PROGRESS = "/run/shm/fpga_pgm_progress"


def publish_prominfo(payloads, first_for, stop):
    import zmq
    os.makedirs("/run/shm/zmq", exist_ok=True)
    pub = zmq.Context.instance().socket(zmq.PUB)
    pub.bind(contracts.Identity.StatusEndpoint)
    payloads = [p if isinstance(p, str) else p["char"] * p["times"] for p in payloads]
    i = 0
    only_first_until = time.monotonic() + first_for
    # The first one's time over, the answers that follow it come on their own:
    # a reader knocked off by an oversized first one attaches again meanwhile.
    after = payloads[1:] if first_for > 0 and len(payloads) > 1 else payloads
    while not stop.is_set():
        payload = payloads[0] if time.monotonic() < only_first_until else after[i % len(after)]
        pub.send_multipart([contracts.Identity.InfoTopic.encode(), payload.encode()])
        i += 1
        time.sleep(0.05)
    pub.close(0)


def call(step):
    module_name, function = step["call"].split(".")
    module = importlib.import_module(module_name)
    try:
        return {"result": getattr(module, function)(*step.get("args", []), **step.get("kwargs", {}))}
    except Exception as exc:  # the error is the result under test
        return {"error": type(exc).__name__, "errno": getattr(exc, "errno", None), "message": str(exc)}


def words():
    try:
        with open(PROGRESS, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data) - 3, 4)]


def program_while_busy(path):
    flash = importlib.import_module("pyfpgaflash")
    out = {}
    thread = threading.Thread(target=lambda: out.update(result=flash.qORqspi_fProgram(path)))
    start = len(words())
    thread.start()
    deadline = time.monotonic() + 10
    seen_while_running = False
    while time.monotonic() < deadline:
        if len(words()) > start:
            seen_while_running = thread.is_alive()
            break
        time.sleep(0.005)
    board = os.path.join(os.environ["UNIT_SIM_ROOT"], "board.json")
    with open(board) as f:
        desc = json.load(f)
    desc["spi"]["2.1"]["stuck_busy"] = False
    with open(board + ".tmp", "w") as f:
        json.dump(desc, f)
    os.replace(board + ".tmp", board)
    thread.join(30)
    return {"result": out.get("result"), "seen_while_running": seen_while_running}


def main():
    sys.path.insert(0, sys.argv[1])
    steps = json.loads(sys.argv[2])
    results = []
    stop = threading.Event()
    for step in steps:
        if "prominfo" in step:
            threading.Thread(target=publish_prominfo, args=(step["prominfo"], step.get("first_for", 0), stop), daemon=True).start()
            results.append({})
        elif "program_while_busy" in step:
            results.append(program_while_busy(step["program_while_busy"]))
        else:
            results.append(call(step))
    stop.set()
    sys.stdout.flush()
    print("RESULTS " + json.dumps(results), flush=True)


if __name__ == "__main__":
    main()
