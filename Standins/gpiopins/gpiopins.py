#!/usr/bin/python3
"""Processor pins of the simulated board that the boot of a unit exports.

Writes <sim root>/sys/class/gpio/gpioN/ as an exported input (direction "in",
value, edge, active_low) for each --pin N=LEVEL, as the simulated board shows an
exported pin, so programs that only read a pin (the display manager's model strap,
pin 48: 0 for 16 channel screens) find it.

Control commands (JSON on the --control REP socket):
  {"cmd": "set", "pin": N, "level": 0|1}   changes an input's level
  {"cmd": "pins"}                          -> {"pins": {N: level}}
  {"cmd": "ping"}
"""

import argparse
import os
import signal
import sys

from Standins.common import control

CONTROL_ENDPOINT = "ipc:///run/shm/zmq/GpioPinsControl"
NUM_PINS = 160


def write(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


class Pins:
    def __init__(self, sim_root):
        self.dir = os.path.join(sim_root, "sys", "class", "gpio")
        self.levels = {}
        os.makedirs(self.dir, exist_ok=True)
        for name in ("export", "unexport"):
            path = os.path.join(self.dir, name)
            if not os.path.exists(path):
                open(path, "w").close()

    def set(self, pin, level):
        pin_dir = os.path.join(self.dir, "gpio%d" % pin)
        os.makedirs(pin_dir, exist_ok=True)
        write(os.path.join(pin_dir, "direction"), "in\n")
        write(os.path.join(pin_dir, "edge"), "none\n")
        write(os.path.join(pin_dir, "active_low"), "0\n")
        write(os.path.join(pin_dir, "value"), "%d\n" % level)
        self.levels[pin] = level

    def handle(self, cmd):
        kind = cmd.get("cmd")
        if kind == "set":
            pin, level = cmd.get("pin"), cmd.get("level")
            if not (isinstance(pin, int) and 0 <= pin < NUM_PINS and level in (0, 1)):
                return "set needs pin 0..159 and level 0 or 1"
            self.set(pin, level)
            return {}
        if kind == "pins":
            return {"pins": {str(p): v for p, v in self.levels.items()}}
        return "unknown command %r" % (kind,)


def parse_pin(text):
    number, _, level = text.partition("=")
    pin, value = int(number), int(level or "0")
    if not 0 <= pin < NUM_PINS or value not in (0, 1):
        raise argparse.ArgumentTypeError("a pin is N=0 or N=1 with N 0..159")
    return pin, value


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--control", default=CONTROL_ENDPOINT)
    parser.add_argument("--sim", required=True, help="the board's simulation root")
    parser.add_argument("--pin", type=parse_pin, action="append", default=[])
    args = parser.parse_args(argv)
    pins = Pins(args.sim)
    for pin, level in args.pin:
        pins.set(pin, level)

    import zmq
    ctx = zmq.Context()
    ctl = ctx.socket(zmq.REP)
    control.bind(ctl, args.control)
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    print("GPIOPINS  : %s, control %s" % (pins.levels, args.control), flush=True)
    while not stopping:
        if ctl.poll(200):
            control.serve_one(ctl, pins.handle)
    ctl.close(0)
    ctx.term()
    return 0


if __name__ == "__main__":
    sys.exit(main())
