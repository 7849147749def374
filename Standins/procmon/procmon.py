#!/usr/bin/python3
"""Process monitor stand-in: collects heartbeats and publishes the unit status.

  SUB bound on ipc:///run/shm/zmq/HbBeats: every "HbMon" beat is recorded with
      its time and the process name (one JSON line each in --record).
  PUB bound on ipc:///run/shm/zmq/HbStatus: "SysStatus" once a second, with
      "Ok" until a command sets another text or other frames.

Control commands (JSON on the --control REP socket):
  {"cmd": "status", "text": "Error"}          payload of the following "SysStatus" messages
  {"cmd": "status", "frames": ["SysStatus"]}  exact frames instead (a missing payload, another topic)
  {"cmd": "beats"}                            -> {"beats": [{"name", "time"}, ...]}
  {"cmd": "ping"}
A new status goes out at once and then once a second.
"""

import argparse
import signal
import sys
import time

from Standins.common import contracts, control

BEATS_ENDPOINT = contracts.Messaging.HeartbeatEndpoint
STATUS_ENDPOINT = contracts.Messaging.MonitorStatusEndpoint
CONTROL_ENDPOINT = "ipc:///run/shm/zmq/ProcMonControl"
BEAT_TOPIC = contracts.Messaging.HeartbeatTopic.encode()


class Monitor:
    def __init__(self, publish, recorder):
        self.publish = publish
        self.recorder = recorder
        self.status_frames = [contracts.Messaging.SysStatusTopic.encode(), b"Ok"]

    def beat(self, frames):
        if len(frames) >= 2 and frames[0] == BEAT_TOPIC:
            self.recorder.add({"name": frames[1].decode("utf-8", "replace")})

    def send_status(self):
        self.publish(self.status_frames)

    def handle(self, cmd):
        kind = cmd.get("cmd")
        if kind == "status":
            if "frames" in cmd:
                frames = cmd["frames"]
                if not isinstance(frames, list) or not frames:
                    return "frames must be a list of one or more frames"
                self.status_frames = [control.text_to_frame(f) for f in frames]
            elif isinstance(cmd.get("text"), str):
                self.status_frames = [contracts.Messaging.SysStatusTopic.encode(), cmd["text"].encode("utf-8")]
            else:
                return "status needs text or frames"
            self.send_status()
            return {}
        if kind == "beats":
            return {"beats": self.recorder.records}
        return "unknown command %r" % (kind,)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--beats", default=BEATS_ENDPOINT)
    parser.add_argument("--status", default=STATUS_ENDPOINT)
    parser.add_argument("--control", default=CONTROL_ENDPOINT)
    parser.add_argument("--record", help="file of the beats, one JSON line each")
    parser.add_argument("--interval", type=float, default=1.0, help="seconds between status messages")
    args = parser.parse_args(argv)

    import zmq
    ctx = zmq.Context()
    beats = ctx.socket(zmq.SUB)
    beats.setsockopt(zmq.SUBSCRIBE, b"")
    status = ctx.socket(zmq.PUB)
    ctl = ctx.socket(zmq.REP)
    for sock, ep in ((beats, args.beats), (status, args.status), (ctl, args.control)):
        control.bind(sock, ep)
    monitor = Monitor(status.send_multipart, control.Recorder(args.record))

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    print("PROCMON   : beats %s, status %s, control %s" % (args.beats, args.status, args.control), flush=True)
    poller = zmq.Poller()
    poller.register(beats, zmq.POLLIN)
    poller.register(ctl, zmq.POLLIN)
    next_status = time.monotonic()
    while not stopping:
        now = time.monotonic()
        if now >= next_status:
            monitor.send_status()
            next_status = now + args.interval
        try:
            ready = dict(poller.poll(max(1, int((next_status - now) * 1000))))
        except zmq.ZMQError:
            continue
        if beats in ready:
            monitor.beat(beats.recv_multipart())
        if ctl in ready:
            control.serve_one(ctl, monitor.handle)
    for sock in (beats, status, ctl):
        sock.close(0)
    ctx.term()
    return 0


if __name__ == "__main__":
    sys.exit(main())
