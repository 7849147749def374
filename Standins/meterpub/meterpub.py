#!/usr/bin/python3
"""Meter-frame publisher stand-in: the display meters' levels.

  PUB bound on ipc:///run/shm/zmq/Meter

Sends "MeterData" with two frames, the 16 peak levels and the 16 average levels
(little-endian int16, hundredths of a dB, 32 bytes each), every --interval
seconds (0.1) while running.

Control commands (JSON on the --control REP socket):
  {"cmd": "levels", "peak": [16 ints], "average": [16 ints]}  the levels sent from now on
  {"cmd": "run", "on": true|false}   starts or stops the stream
  {"cmd": "frames", "frames": [...]} sends exactly these frames once (a frame may be
                                     {"hex": ...}); for malformed messages
  {"cmd": "ping"}
"""

import argparse
import signal
import struct
import sys
import time

from Standins.common import contracts, control

METER_ENDPOINT = contracts.ipc(contracts.DisplayManager.MeterName)
CONTROL_ENDPOINT = "ipc:///run/shm/zmq/MeterPubControl"
LEVELS = struct.Struct("<16h")


class MeterSource:
    def __init__(self, publish):
        self.publish = publish
        self.peak = [-2000] * 16
        self.average = [-3000] * 16
        self.running = True

    def frames(self):
        return [contracts.METER_DATA.encode(), LEVELS.pack(*self.peak), LEVELS.pack(*self.average)]

    def handle(self, cmd):
        kind = cmd.get("cmd")
        if kind == "levels":
            peak, average = cmd.get("peak", self.peak), cmd.get("average", self.average)
            for values in (peak, average):
                if not (isinstance(values, list) and len(values) == 16
                        and all(isinstance(v, int) and -32768 <= v <= 32767 for v in values)):
                    return "levels need 16 integers -32768..32767 each"
            self.peak, self.average = list(peak), list(average)
            return {}
        if kind == "run":
            self.running = bool(cmd.get("on", True))
            return {}
        if kind == "frames":
            frames = cmd.get("frames")
            if not isinstance(frames, list) or not frames:
                return "frames must be a list of one or more frames"
            self.publish([control.text_to_frame(f) for f in frames])
            return {}
        return "unknown command %r" % (kind,)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--meter", default=METER_ENDPOINT)
    parser.add_argument("--control", default=CONTROL_ENDPOINT)
    parser.add_argument("--interval", type=float, default=0.1)
    args = parser.parse_args(argv)

    import zmq
    ctx = zmq.Context()
    pub = ctx.socket(zmq.PUB)
    ctl = ctx.socket(zmq.REP)
    control.bind(pub, args.meter)
    control.bind(ctl, args.control)
    source = MeterSource(pub.send_multipart)
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    print("METERPUB  : publishes on %s, control %s" % (args.meter, args.control), flush=True)
    next_send = time.monotonic()
    while not stopping:
        wait = max(0.0, next_send - time.monotonic())
        if ctl.poll(int(wait * 1000)):
            control.serve_one(ctl, source.handle)
        if time.monotonic() >= next_send:
            if source.running:
                pub.send_multipart(source.frames())
            next_send = time.monotonic() + args.interval
    pub.close(0)
    ctl.close(0)
    ctx.term()
    return 0


if __name__ == "__main__":
    sys.exit(main())
