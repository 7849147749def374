#!/usr/bin/python3
"""Web/API server stand-in: publishes what it is given, records what it is sent.

  PUB bound on tcp://<main board address>:9987          ("9987")
  PUB bound on ipc:///run/shm/zmq/SysCntl               ("SysCntl")
  SUB connected to tcp://<main board address>:5560      ("5560", the menu application binds it)
  SUB connected to ipc:///run/shm/zmq/DisplayManager    ("DisplayManager", the display manager binds it)
  PUB bound on tcp://<main board address>:5603 only once something is published
  there ("5603": "FanCommand", as the factory console does)

Everything arriving on the SUB sockets is recorded (one JSON line each in
--record: {"from", "frames", "time"}).

Control commands (JSON on the --control REP socket):
  {"cmd": "publish", "on": "9987" | "SysCntl" | "5603", "topic": T, "payload": P, "repeat": false}
      sends T and P at once; P is a text as it stands or any JSON value (dumped), or
      "frames": [...] replaces topic and payload (a frame may be {"hex": ...});
      with "repeat": true the message is state and is sent again every second
      (the latest per endpoint and topic), so subscribers that come later get it
  {"cmd": "forget", "on": ..., "topic": T}     stops repeating (all, without on/topic)
  {"cmd": "received", "from": "5560", "topic": T, "since": N}
      -> {"messages": [...], "count": total}; every filter optional
  {"cmd": "load", "path": FILE}                publishes every message of a file
  {"cmd": "ping"}
A messages file holds a JSON list of publish commands without "cmd"; --messages
loads one at start when it exists.
"""

import argparse
import json
import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import control  # noqa: E402

SYSCNTL_ENDPOINT = "ipc:///run/shm/zmq/SysCntl"
DISPLAY_MANAGER_ENDPOINT = "ipc:///run/shm/zmq/DisplayManager"
CONTROL_ENDPOINT = "ipc:///run/shm/zmq/WebApiControl"
DEFAULT_ADDRESS = "169.254.44.72"
WEB_PORT = "9987"
PANEL_PORT = "5560"
FAN_PORT = "5603"


class LazyPublisher:
    """A PUB socket bound on its first message, so the port stays free for a
    test or console that binds it itself."""

    def __init__(self, ctx, endpoint):
        self.ctx = ctx
        self.endpoint = endpoint
        self.sock = None

    def send_multipart(self, frames):
        if self.sock is None:
            import zmq
            sock = self.ctx.socket(zmq.PUB)
            try:
                control.bind(sock, self.endpoint)
            except zmq.ZMQError:
                sock.close(0)
                raise
            self.sock = sock
        self.sock.send_multipart(frames)

    def close(self):
        if self.sock is not None:
            self.sock.close(0)


class WebServer:
    def __init__(self, publishers, recorder):
        self.publishers = publishers   # name -> send_multipart
        self.recorder = recorder
        self.state = {}                # (on, topic) -> frames, repeated

    def publish(self, cmd):
        on = str(cmd.get("on", WEB_PORT))
        if on not in self.publishers:
            return "on must be one of %s" % ", ".join(sorted(self.publishers))
        if "frames" in cmd:
            if not isinstance(cmd["frames"], list) or not cmd["frames"]:
                return "frames must be a list of one or more frames"
            frames = [control.text_to_frame(f) for f in cmd["frames"]]
        elif isinstance(cmd.get("topic"), str):
            frames = [cmd["topic"].encode("utf-8")]
            if "payload" in cmd:
                frames.append(control.text_to_frame(cmd["payload"]))
        else:
            return "publish needs topic (and payload) or frames"
        self.publishers[on](frames)
        if cmd.get("repeat"):
            self.state[(on, frames[0])] = frames
        return {}

    def repeat(self):
        for (on, _), frames in self.state.items():
            self.publishers[on](frames)

    def forget(self, cmd):
        on, topic = cmd.get("on"), cmd.get("topic")
        for key in list(self.state):
            if (on is None or key[0] == str(on)) and (topic is None or key[1] == topic.encode("utf-8")):
                del self.state[key]
        return {}

    def arrived(self, source, frames):
        self.recorder.add({"from": source, "frames": control.frames_to_text(frames)})

    def received(self, cmd):
        since = cmd.get("since", 0)
        found = [r for r in self.recorder.records[since:]
                 if (cmd.get("from") is None or r["from"] == str(cmd["from"]))
                 and (cmd.get("topic") is None or (r["frames"] and r["frames"][0] == cmd["topic"]))]
        return {"messages": found, "count": len(self.recorder.records)}

    def load(self, path):
        with open(path) as f:
            messages = json.load(f)
        if not isinstance(messages, list):
            return "a messages file holds a JSON list"
        for msg in messages:
            result = self.publish(msg) if isinstance(msg, dict) else "a message is a JSON object"
            if isinstance(result, str):
                return result
        return {"published": len(messages)}

    def handle(self, cmd):
        kind = cmd.get("cmd")
        if kind == "publish":
            return self.publish(cmd)
        if kind == "forget":
            return self.forget(cmd)
        if kind == "received":
            return self.received(cmd)
        if kind == "load":
            # open() would take a number for a file descriptor of this process.
            if not isinstance(cmd.get("path"), str):
                return "load needs a path"
            return self.load(cmd["path"])
        return "unknown command %r" % (kind,)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", default=DEFAULT_ADDRESS, help="the main board's eth0 address")
    parser.add_argument("--syscntl", default=SYSCNTL_ENDPOINT)
    parser.add_argument("--display-manager", default=DISPLAY_MANAGER_ENDPOINT)
    parser.add_argument("--control", default=CONTROL_ENDPOINT)
    parser.add_argument("--record", help="file of the messages received, one JSON line each")
    parser.add_argument("--messages", help="messages file published at start when it exists")
    parser.add_argument("--interval", type=float, default=1.0, help="seconds between repeats of state messages")
    args = parser.parse_args(argv)

    import zmq
    ctx = zmq.Context()
    pub_web = ctx.socket(zmq.PUB)
    pub_ipc = ctx.socket(zmq.PUB)
    sub_panel = ctx.socket(zmq.SUB)
    sub_dm = ctx.socket(zmq.SUB)
    ctl = ctx.socket(zmq.REP)
    web_ep = "tcp://%s:%s" % (args.address, WEB_PORT)
    panel_ep = "tcp://%s:%s" % (args.address, PANEL_PORT)
    control.bind(pub_web, web_ep)
    control.bind(pub_ipc, args.syscntl)
    control.bind(ctl, args.control)
    for sock, ep in ((sub_panel, panel_ep), (sub_dm, args.display_manager)):
        sock.setsockopt(zmq.SUBSCRIBE, b"")
        sock.connect(ep)
    pub_fan = LazyPublisher(ctx, "tcp://%s:%s" % (args.address, FAN_PORT))
    server = WebServer({WEB_PORT: pub_web.send_multipart, "SysCntl": pub_ipc.send_multipart,
                        FAN_PORT: pub_fan.send_multipart},
                       control.Recorder(args.record))
    if args.messages and os.path.exists(args.messages):
        result = server.load(args.messages)
        if isinstance(result, str):
            print("WEBAPI    : %s: %s" % (args.messages, result), flush=True)

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    print("WEBAPI    : publishes on %s and %s, reads %s and %s, control %s"
          % (web_ep, args.syscntl, panel_ep, args.display_manager, args.control), flush=True)
    poller = zmq.Poller()
    sources = {sub_panel: PANEL_PORT, sub_dm: "DisplayManager"}
    for sock in (sub_panel, sub_dm, ctl):
        poller.register(sock, zmq.POLLIN)
    next_repeat = time.monotonic() + args.interval
    while not stopping:
        now = time.monotonic()
        if now >= next_repeat:
            server.repeat()
            next_repeat = now + args.interval
        try:
            ready = dict(poller.poll(max(1, int((next_repeat - now) * 1000))))
        except zmq.ZMQError:
            continue
        for sock, source in sources.items():
            if sock in ready:
                server.arrived(source, sock.recv_multipart())
        if ctl in ready:
            control.serve_one(ctl, server.handle)
    for sock in (pub_web, pub_ipc, sub_panel, sub_dm, ctl):
        sock.close(0)
    pub_fan.close()
    ctx.term()
    return 0


if __name__ == "__main__":
    sys.exit(main())
