"""Control channel of the stand-ins: JSON commands on a REP socket.

Every command is a JSON object with "cmd"; every answer a JSON object with
"ok" (true, or false with "error") and whatever the command returns.
"""

import json
import os
import time


def bind(sock, endpoint):
    """Binds, making the folder of an ipc endpoint first."""
    if endpoint.startswith("ipc://"):
        # Owner-only, like the unit's own ipc folder.
        os.makedirs(os.path.dirname(endpoint[len("ipc://"):]), mode=0o700, exist_ok=True)
    sock.bind(endpoint)


def serve_one(sock, handle):
    """Answers one waiting command with handle(cmd) -> dict (ok added) or an error text."""
    raw = sock.recv()
    try:
        cmd = json.loads(raw.decode("utf-8"))
        if not isinstance(cmd, dict):
            raise ValueError
    except (UnicodeDecodeError, ValueError):
        sock.send_json({"ok": False, "error": "command is not a JSON object"})
        return
    if cmd.get("cmd") == "ping":
        sock.send_json({"ok": True})
        return
    try:
        result = handle(cmd)
    except Exception as exc:  # a bad command must not end the stand-in
        result = "%s: %s" % (type(exc).__name__, exc)
    if isinstance(result, str):
        sock.send_json({"ok": False, "error": result})
    else:
        answer = {"ok": True}
        answer.update(result or {})
        sock.send_json(answer)


def request(endpoint, cmd, timeout_ms=5000):
    """Sends one command; the answer as a dict (a text from a stand-in that answers
    in plain text), or None without an answer in time."""
    import zmq
    ctx = zmq.Context.instance()
    req = ctx.socket(zmq.REQ)
    req.setsockopt(zmq.LINGER, 0)
    try:
        req.connect(endpoint)
        req.send_json(cmd)
        if not req.poll(timeout_ms):
            return None
        raw = req.recv()
        try:
            return json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            return raw.decode("utf-8", "replace")
    finally:
        req.close(0)


def frames_to_text(frames):
    """Frames as texts where they are UTF-8, else {"hex": ...}."""
    out = []
    for f in frames:
        try:
            out.append(f.decode("utf-8"))
        except UnicodeDecodeError:
            out.append({"hex": f.hex()})
    return out


def text_to_frame(value):
    """A frame from a command: a text as it stands, {"hex": ...}, or any other JSON value dumped."""
    if isinstance(value, str):
        return value.encode("utf-8")
    if isinstance(value, dict) and set(value) == {"hex"}:
        return bytes.fromhex(value["hex"])
    return json.dumps(value).encode("utf-8")


class Recorder:
    """Appends one JSON line per record to a file (when given) and keeps them in memory."""

    def __init__(self, path):
        self.path = path
        self.records = []
        if path:
            os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)

    def add(self, record):
        record = dict(record, time=round(time.time(), 3))
        self.records.append(record)
        if self.path:
            with open(self.path, "a") as f:
                f.write(json.dumps(record) + "\n")
        return record


class Subscriptions:
    """The live subscriptions of an XPUB socket set to XPUB_VERBOSER, which
    reports every subscribe and unsubscribe (a subscriber that goes away
    unsubscribes too): how many would take a topic."""

    def __init__(self, on_subscribe=None):
        self.prefixes = {}
        # on_subscribe(prefix) is called for each subscription as it arrives.
        self.on_subscribe = on_subscribe

    def seen(self, message):
        kind, prefix = message[:1], message[1:]
        if kind == b"\x01":
            self.prefixes[prefix] = self.prefixes.get(prefix, 0) + 1
            if self.on_subscribe is not None:
                self.on_subscribe(prefix)
        elif kind == b"\x00" and self.prefixes.get(prefix, 0) > 0:
            self.prefixes[prefix] -= 1

    def drain(self, sock):
        """Takes every subscription message waiting on sock."""
        import zmq
        while sock.poll(0):
            self.seen(sock.recv(zmq.NOBLOCK))

    def taking(self, topic):
        """How many live subscriptions take a message of topic (bytes)."""
        return sum(n for prefix, n in self.prefixes.items() if topic.startswith(prefix))
