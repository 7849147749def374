#!/usr/bin/python3
"""Partner control-system gateway stand-in: publishes label sets, answers the start-up notice.

  PUB bound on ipc:///run/shm/zmq/qOR_HALVIK_PUB   (label sets, one frame each)
  REP connected to ipc:///run/shm/zmq/qOR_KVN_HALVIK  (the display manager binds its REQ there)

A label set is one JSON text {"cmd": "qOR_halvik_set_labels", "labels": [...]} whose
"labels" are channel elements in the form of the web server's "SysConfig"
("QORscreen", "QORportLabel1", "QORportLabel2", ...). Every request on the REP
socket is recorded and answered --reply ("OK").

Control commands (JSON on the --control REP socket):
  {"cmd": "labels", "labels": [...], "repeat": true}  publishes a label set at once;
      with "repeat" it goes out again every second (the latest set), as the
      partner system keeps re-sending its state
  {"cmd": "publish", "text": T}     publishes any text as one frame (no repeat)
  {"cmd": "forget"}                 stops repeating
  {"cmd": "requests"}               -> {"requests": [...]} the start-up notices received
  {"cmd": "ping"}
"""

import argparse
import json
import signal
import sys
import time

from Standins.common import contracts, control

LABELS_ENDPOINT = contracts.ipc(contracts.DisplayManager.GatewayPublisherName)
STARTUP_ENDPOINT = contracts.ipc(contracts.DisplayManager.GatewayRequestName)
CONTROL_ENDPOINT = "ipc:///run/shm/zmq/PartnerControl"
SET_COMMAND = "qOR_halvik_set_labels"


class Gateway:
    def __init__(self, publish, recorder):
        self.publish = publish
        self.recorder = recorder
        self.repeating = None

    def label_set(self, labels):
        return json.dumps({"cmd": SET_COMMAND, "labels": labels}).encode("utf-8")

    def handle(self, cmd):
        kind = cmd.get("cmd")
        if kind == "labels":
            labels = cmd.get("labels")
            if not isinstance(labels, list) or not all(isinstance(e, dict) for e in labels):
                return "labels must be a list of objects"
            frame = self.label_set(labels)
            self.publish([frame])
            self.repeating = frame if cmd.get("repeat") else None
            return {"bytes": len(frame)}
        if kind == "publish":
            if not isinstance(cmd.get("text"), str):
                return "publish needs a text"
            self.publish([cmd["text"].encode("utf-8")])
            return {}
        if kind == "forget":
            self.repeating = None
            return {}
        if kind == "requests":
            return {"requests": self.recorder.records}
        return "unknown command %r" % (kind,)

    def repeat(self):
        if self.repeating is not None:
            self.publish([self.repeating])


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--labels", default=LABELS_ENDPOINT)
    parser.add_argument("--startup", default=STARTUP_ENDPOINT)
    parser.add_argument("--control", default=CONTROL_ENDPOINT)
    parser.add_argument("--record", help="file of the start-up requests, one JSON line each")
    parser.add_argument("--reply", default="OK", help="answer to a start-up notice")
    args = parser.parse_args(argv)

    import zmq
    ctx = zmq.Context()
    pub = ctx.socket(zmq.PUB)
    rep = ctx.socket(zmq.REP)
    ctl = ctx.socket(zmq.REP)
    control.bind(pub, args.labels)
    rep.connect(args.startup)
    control.bind(ctl, args.control)
    gateway = Gateway(pub.send_multipart, control.Recorder(args.record))
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    print("PARTNER   : labels on %s, start-up notices from %s, control %s"
          % (args.labels, args.startup, args.control), flush=True)
    poller = zmq.Poller()
    poller.register(rep, zmq.POLLIN)
    poller.register(ctl, zmq.POLLIN)
    next_repeat = time.monotonic() + 1.0
    while not stopping:
        try:
            ready = dict(poller.poll(200))
        except zmq.ZMQError:
            continue
        if rep in ready:
            frames = rep.recv_multipart()
            gateway.recorder.add({"frames": control.frames_to_text(frames)})
            rep.send_string(args.reply)
        if ctl in ready:
            control.serve_one(ctl, gateway.handle)
        if time.monotonic() >= next_repeat:
            gateway.repeat()
            next_repeat = time.monotonic() + 1.0
    for sock in (pub, rep, ctl):
        sock.close(0)
    ctx.term()
    return 0


if __name__ == "__main__":
    sys.exit(main())
