"""ZeroMQ client run inside a board for the tests: one JSON request per line
on standard input, one JSON answer per line on standard output.

  {"op": "socket", "type": "SUB", "bind" | "connect": EP, "subscribe": [T, ...]} -> {"id": n}
  {"op": "send", "id": n, "frames": [hex, ...]}
  {"op": "recv", "id": n, "timeout": ms}          -> {"frames": [hex, ...]} or {"timeout": true}
  {"op": "close", "id": n}
Every answer holds "ok"; a failed request gives "ok": false and "error".
Frames travel as hex so that binary frames pass unchanged.
"""

import json
import os
import sys

import zmq


def main():
    ctx = zmq.Context()
    sockets = {}
    next_id = 1
    for line in sys.stdin:
        try:
            req = json.loads(line)
            op = req["op"]
            answer = {"ok": True}
            if op == "socket":
                sock = ctx.socket(getattr(zmq, req["type"]))
                sock.setsockopt(zmq.LINGER, 0)
                if req["type"] == "SUB":
                    for topic in req.get("subscribe", [""]):
                        sock.setsockopt(zmq.SUBSCRIBE, topic.encode("utf-8"))
                if "bind" in req:
                    ep = req["bind"]
                    if ep.startswith("ipc://"):
                        os.makedirs(os.path.dirname(ep[len("ipc://"):]), exist_ok=True)
                    sock.bind(ep)
                else:
                    sock.connect(req["connect"])
                sockets[next_id] = sock
                answer["id"] = next_id
                next_id += 1
            elif op == "send":
                sockets[req["id"]].send_multipart([bytes.fromhex(f) for f in req["frames"]])
            elif op == "recv":
                sock = sockets[req["id"]]
                if sock.poll(int(req.get("timeout", 1000))):
                    answer["frames"] = [f.hex() for f in sock.recv_multipart()]
                else:
                    answer["timeout"] = True
            elif op == "close":
                sockets.pop(req["id"]).close(0)
            else:
                answer = {"ok": False, "error": "unknown op %r" % op}
        except Exception as exc:  # report, keep serving
            answer = {"ok": False, "error": "%s: %s" % (type(exc).__name__, exc)}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()
    for sock in sockets.values():
        sock.close(0)
    ctx.term()


if __name__ == "__main__":
    main()
