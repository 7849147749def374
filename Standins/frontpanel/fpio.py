#!/usr/bin/python3
"""Front-panel I/O stand-in: the push buttons and volume knobs of the panel.
Run from the checkout as `PYTHONPATH=. python3 -m Standins.frontpanel.fpio ...`:

  fpio.py serve [--control EP]      binds the two panel endpoints and waits for commands
  fpio.py knob POT VALUE            sets one knob (0..255); as a command, "array": "volume"
                                    or "linear" sets only that array's element
  fpio.py ramp POT FROM TO STEPS [--interval MS]
  fpio.py button POS [--hold]       presses (or holds) the button at position POS (0-based)
  fpio.py page KEY                  presses the page/menu key

Published on "ipc:///run/shm/zmq/FpVolume": "FpVolume" {"VolumePots": [16], "LinearPots": [16]}
on every change and once a second; on "ipc:///run/shm/zmq/FpPushButton": "PbPot" {"pb_id": n}
(a held button sends the bitwise complement of its position) and "PbPage" with the key.
Commands arrive as JSON on the control socket (Standins/common/control.py): each is
answered {"ok": true}, or {"ok": false, "error": ...}.
"""

import argparse
import json
import signal
import sys
import time

from Standins.common import contracts, control

BUTTON_ENDPOINT = contracts.ipc(contracts.DisplayManager.PushButtonName)
VOLUME_ENDPOINT = contracts.ipc(contracts.DisplayManager.VolumeName)
CONTROL_ENDPOINT = "ipc:///run/shm/zmq/FpIoControl"
NUM_POTS = 16
REPUBLISH_S = 1.0


class FrontPanel:
    """Knob state and the messages it turns into; publish(list of frames)."""

    def __init__(self, publish_volume, publish_button):
        self.volume_pots = [0] * NUM_POTS
        self.linear_pots = [0] * NUM_POTS
        self.publish_volume = publish_volume
        self.publish_button = publish_button

    def volume_frames(self):
        body = {"VolumePots": self.volume_pots, "LinearPots": self.linear_pots}
        return [contracts.DisplayManager.VolumeTopic.encode(), json.dumps(body).encode()]

    def set_knob(self, pot, value, array="both"):
        if array in ("both", "volume"):
            self.volume_pots[pot] = value
        if array in ("both", "linear"):
            self.linear_pots[pot] = value
        self.publish_volume(self.volume_frames())

    def handle(self, cmd, sleep=time.sleep):
        """Applies one command object; returns None or an error text."""
        kind = cmd.get("cmd")
        if kind == "knob":
            pot, value = cmd.get("pot"), cmd.get("value")
            array = cmd.get("array", "both")
            if not (isinstance(pot, int) and 0 <= pot < NUM_POTS and isinstance(value, int) and 0 <= value <= 255):
                return "knob needs pot 0..15 and value 0..255"
            if array not in ("both", "volume", "linear"):
                return "knob array must be both, volume or linear"
            self.set_knob(pot, value, array)
        elif kind == "ramp":
            pot, start, end, steps = (cmd.get(k) for k in ("pot", "from", "to", "steps"))
            interval = cmd.get("interval_ms", 20)
            if not (all(isinstance(v, int) for v in (pot, start, end, steps, interval))
                    and 0 <= pot < NUM_POTS and 0 <= start <= 255 and 0 <= end <= 255 and 1 <= steps <= 1000
                    and 0 <= interval <= 1000):
                return "ramp needs pot, from, to (0..255), steps 1..1000 and interval_ms 0..1000"
            for i in range(steps + 1):
                self.set_knob(pot, start + (end - start) * i // steps)
                if i < steps:
                    sleep(interval / 1000.0)
        elif kind == "button":
            pos = cmd.get("pos")
            if not (isinstance(pos, int) and 0 <= pos < 32):
                return "button needs pos 0..31"
            pb_id = ~pos if cmd.get("hold") else pos
            self.publish_button([contracts.DisplayManager.PotTopic.encode(), json.dumps({"pb_id": pb_id}).encode()])
        elif kind == "page":
            self.publish_button([contracts.DisplayManager.PageTopic.encode(), str(cmd.get("key", "Menu")).encode()])
        else:
            return "unknown command %r" % (kind,)
        return None


def serve(args):
    import zmq
    ctx = zmq.Context()
    vol = ctx.socket(zmq.PUB)
    btn = ctx.socket(zmq.PUB)
    ctl = ctx.socket(zmq.REP)
    for sock, ep in ((vol, args.volume), (btn, args.buttons), (ctl, args.control)):
        control.bind(sock, ep)
    panel = FrontPanel(vol.send_multipart, btn.send_multipart)

    def handle(cmd):
        error = panel.handle(cmd)
        if error:
            print("FPIO      : " + error, flush=True)
        return error or {}
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    print("FPIO      : buttons %s, knobs %s, control %s" % (args.buttons, args.volume, args.control), flush=True)
    last = 0.0
    while not stopping:
        if ctl.poll(100):
            control.serve_one(ctl, handle)
        if time.monotonic() - last >= REPUBLISH_S:
            last = time.monotonic()
            vol.send_multipart(panel.volume_frames())
    for sock in (vol, btn, ctl):
        sock.close(0)
    ctx.term()
    return 0


def send(endpoint, cmd, timeout_ms=30000):
    """Sends one command to a running stand-in: "ok", or why not."""
    answer = control.request(endpoint, cmd, timeout_ms)
    if answer is None:
        return "no answer"
    if isinstance(answer, dict) and answer.get("ok"):
        return "ok"
    return answer.get("error", "refused") if isinstance(answer, dict) else str(answer)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--control", default=CONTROL_ENDPOINT)
    sub = parser.add_subparsers(dest="action", required=True)
    p = sub.add_parser("serve")
    p.add_argument("--buttons", default=BUTTON_ENDPOINT)
    p.add_argument("--volume", default=VOLUME_ENDPOINT)
    p = sub.add_parser("knob")
    p.add_argument("pot", type=int)
    p.add_argument("value", type=int)
    p = sub.add_parser("ramp")
    for name in ("pot", "start", "end", "steps"):
        p.add_argument(name, type=int)
    p.add_argument("--interval", type=int, default=20)
    p = sub.add_parser("button")
    p.add_argument("pos", type=int)
    p.add_argument("--hold", action="store_true")
    p = sub.add_parser("page")
    p.add_argument("key", nargs="?", default="Menu")
    args = parser.parse_args(argv)
    if args.action == "serve":
        return serve(args)
    cmd = {"cmd": args.action}
    if args.action == "knob":
        cmd.update(pot=args.pot, value=args.value)
    elif args.action == "ramp":
        cmd.update(pot=args.pot, **{"from": args.start, "to": args.end}, steps=args.steps, interval_ms=args.interval)
    elif args.action == "button":
        cmd.update(pos=args.pos, hold=args.hold)
    else:
        cmd.update(key=args.key)
    answer = send(args.control, cmd)
    print(answer)
    return 0 if answer == "ok" else 1


if __name__ == "__main__":
    sys.exit(main())
