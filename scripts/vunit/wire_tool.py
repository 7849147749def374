"""Runs inside a board for the launcher's `listen` and `send`.

  listen ENDPOINT [TOPIC...] [--count N] [--seconds S]
      one JSON line per message: {"time", "topic", "frames", "values"?}; text
      frames as texts, others as {"hex": ...}; "values" for the unit's binary
      messages, decoded from the shared layouts
  send ENDPOINT TOPIC TEXT [--wait S]
      binds ENDPOINT as its publisher, waits up to S seconds for a subscriber
      of TOPIC, sends once and says whether one took it (exit 0) or not (3)
"""

import argparse
import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "Standins", "common"))

import contracts  # noqa: E402
import zmq  # noqa: E402


def frame_json(frame):
    try:
        text = frame.decode("utf-8")
        if "\x00" not in text:
            return text
    except UnicodeDecodeError:
        pass
    return {"hex": frame.hex()}


def listen(args):
    ctx = zmq.Context()
    sub = ctx.socket(zmq.SUB)
    sub.setsockopt(zmq.LINGER, 0)
    sub.setsockopt(zmq.MAXMSGSIZE, 16 * 1024 * 1024)
    for topic in args.topics or [""]:
        sub.setsockopt(zmq.SUBSCRIBE, topic.encode("utf-8"))
    try:
        sub.connect(args.endpoint)
    except zmq.ZMQError as exc:
        print("listen: cannot connect to %s: %s" % (args.endpoint, exc), file=sys.stderr)
        return 2
    count = 0
    end = time.monotonic() + args.seconds if args.seconds else None
    while args.count == 0 or count < args.count:
        wait = 500 if end is None else max(0, int((end - time.monotonic()) * 1000))
        if end is not None and wait == 0:
            break
        if not sub.poll(min(wait, 500)):
            continue
        frames = sub.recv_multipart()
        topic = frames[0].decode("utf-8", "replace")
        # The unit's readers compare the whole topic frame: so does this.
        if args.topics and topic not in args.topics:
            continue
        line = {"time": round(time.time(), 3), "topic": topic, "frames": [frame_json(f) for f in frames[1:]]}
        values = contracts.decode(topic, frames[1:])
        if values is not None:
            line["values"] = values
        sys.stdout.write(json.dumps(line) + "\n")
        sys.stdout.flush()
        count += 1
    sub.close(0)
    ctx.term()
    return 0


def send(args):
    ctx = zmq.Context()
    pub = ctx.socket(zmq.XPUB)
    pub.setsockopt(zmq.LINGER, 1000)
    pub.setsockopt(zmq.MAXMSGSIZE, 4096)
    try:
        if args.endpoint.startswith("ipc://"):
            os.makedirs(os.path.dirname(args.endpoint[len("ipc://"):]), exist_ok=True)
        pub.bind(args.endpoint)
    except zmq.ZMQError as exc:
        print("send: cannot bind %s (%s): a program of the unit owns it" % (args.endpoint, exc), file=sys.stderr)
        return 2
    wanted = args.topic.encode("utf-8")
    taken = 0
    end = time.monotonic() + args.wait
    while time.monotonic() < end:
        if pub.poll(100):
            msg = pub.recv()
            # A subscription whose prefix matches the topic takes the message.
            if msg[:1] == b"\x01" and wanted.startswith(msg[1:]):
                taken += 1
                break
    pub.send_multipart([wanted, args.text.encode("utf-8")])
    time.sleep(0.2)
    pub.close()
    ctx.term()
    if taken:
        print("sent %s on %s: a subscriber took it" % (args.topic, args.endpoint))
        return 0
    print("sent %s on %s: no subscriber within %.1f s" % (args.topic, args.endpoint, args.wait))
    return 3


def main(argv=None):
    parser = argparse.ArgumentParser(prog="wire_tool.py")
    sub = parser.add_subparsers(dest="action", required=True)
    p = sub.add_parser("listen")
    p.add_argument("endpoint")
    p.add_argument("topics", nargs="*")
    p.add_argument("--count", type=int, default=0)
    p.add_argument("--seconds", type=float, default=0)
    p = sub.add_parser("send")
    p.add_argument("endpoint")
    p.add_argument("topic")
    p.add_argument("text")
    p.add_argument("--wait", type=float, default=3.0)
    args = parser.parse_args(argv)
    return listen(args) if args.action == "listen" else send(args)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(0)
