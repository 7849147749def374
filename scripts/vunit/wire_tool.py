"""ZeroMQ sockets inside a board, driven from the host (drive.Wire): one JSON
request per line on standard input, one JSON answer per line on standard output.

  {"op": "socket", "type": "SUB" | "PUB" | "XPUB", "bind" | "connect": EP,
   "subscribe": [T, ...]}                          -> {"id": n}
  {"op": "send", "id": n, "frames": [hex, ...]}
  {"op": "recv", "id": n, "timeout": ms}          -> {"frames": [hex, ...]} or {"timeout": true}
  {"op": "subscribed", "id": n, "topic": hex, "timeout": ms}
      an XPUB's subscriptions until one takes the topic -> {"taken": bool}
  {"op": "close", "id": n, "linger": ms}
Every answer holds "ok"; a failed request gives "ok": false and "error".
Frames travel as hex so that binary frames pass unchanged.
"""

import json
import os
import sys
import time

import zmq

# What one socket may be handed; a larger message ends its connection.
MAX_MESSAGE = 16 * 1024 * 1024


class Agent:
    def __init__(self):
        self.ctx = zmq.Context()
        self.sockets = {}
        self.next_id = 1
        self.prefixes = {}   # XPUB id -> prefixes subscribed now

    def socket(self, req):
        kind = req["type"]
        if kind not in ("SUB", "PUB", "XPUB"):
            raise ValueError("socket type %r" % kind)
        sock = self.ctx.socket(getattr(zmq, kind))
        sock.setsockopt(zmq.LINGER, 0)
        sock.setsockopt(zmq.MAXMSGSIZE, MAX_MESSAGE)
        if kind == "SUB":
            for topic in req.get("subscribe", [""]):
                sock.setsockopt(zmq.SUBSCRIBE, topic.encode("utf-8"))
        try:
            if "bind" in req:
                ep = req["bind"]
                if ep.startswith("ipc://"):
                    os.makedirs(os.path.dirname(ep[len("ipc://"):]), exist_ok=True)
                sock.bind(ep)
            else:
                sock.connect(req["connect"])
        except zmq.ZMQError:
            sock.close(0)
            raise
        sid = self.next_id
        self.next_id += 1
        self.sockets[sid] = sock
        if kind == "XPUB":
            self.prefixes[sid] = {}
        return {"id": sid}

    def subscribed(self, req):
        """Reads an XPUB's subscriptions until a live one takes the topic."""
        sid = req["id"]
        sock, prefixes = self.sockets[sid], self.prefixes[sid]
        topic = bytes.fromhex(req.get("topic", ""))
        deadline = time.monotonic() + req.get("timeout", 0) / 1000.0
        while True:
            if any(topic.startswith(p) and n > 0 for p, n in prefixes.items()):
                return {"taken": True}
            wait = int((deadline - time.monotonic()) * 1000)
            if wait <= 0 and not sock.poll(0):
                return {"taken": False}
            if sock.poll(max(0, wait)):
                msg = sock.recv()
                if msg[:1] in (b"\x00", b"\x01"):
                    prefixes[msg[1:]] = prefixes.get(msg[1:], 0) + (1 if msg[:1] == b"\x01" else -1)

    def handle(self, req):
        op = req["op"]
        if op == "socket":
            return self.socket(req)
        if op == "send":
            self.sockets[req["id"]].send_multipart([bytes.fromhex(f) for f in req["frames"]])
            return {}
        if op == "recv":
            sock = self.sockets[req["id"]]
            if sock.poll(int(req.get("timeout", 1000))):
                return {"frames": [f.hex() for f in sock.recv_multipart()]}
            return {"timeout": True}
        if op == "subscribed":
            return self.subscribed(req)
        if op == "close":
            self.prefixes.pop(req["id"], None)
            self.sockets.pop(req["id"]).close(int(req.get("linger", 0)))
            return {}
        raise ValueError("unknown op %r" % op)

    def close(self):
        for sock in self.sockets.values():
            sock.close()
        self.ctx.term()


def main():
    agent = Agent()
    for line in sys.stdin:
        try:
            answer = dict(agent.handle(json.loads(line)), ok=True)
        except Exception as exc:  # report, keep serving
            answer = {"ok": False, "error": "%s: %s" % (type(exc).__name__, exc)}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()
    agent.close()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
