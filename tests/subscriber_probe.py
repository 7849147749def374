"""One subscriber on a publisher of the unit, run inside a board by the
process tests; it answers one JSON line on standard output.

  subscriber_probe.py ENDPOINT [--subscription-bytes N] [--timeout S] [--topic T] [--message]

It speaks ZeroMQ's wire protocol itself (ZMTP 3.0, NULL security, as a SUB
socket) over one TCP connection, so that a subscription of any size can be
sent without a ZeroMQ library of its own keeping it. It subscribes either to
T (every topic by default) or, with N > 0, to a topic of N bytes, and waits,
up to the time limit, for the publisher to take it in (the handshake) and then:
  - with N > 0, for the publisher to drop the connection;
  - else, with --message, for the first message; without, for nothing more.
Answer: {"handshake": bool, "refused": bool, "dropped": bool, "frames": [hex, ...] or null};
"refused": the publisher's peer check turned the connection away.
"""

import argparse
import json
import socket
import struct
import sys
import time

GREETING = b"\xff" + b"\0" * 8 + b"\x7f" + bytes([3, 0]) + b"NULL".ljust(20, b"\0") + b"\0" + b"\0" * 31
MORE, LONG, COMMAND = 1, 2, 4


class Closed(Exception):
    pass


class Peer:
    def __init__(self, sock, deadline):
        self.sock = sock
        self.deadline = deadline
        self.buffer = b""

    def read(self, n):
        while len(self.buffer) < n:
            left = self.deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(1 << 16)
            except socket.timeout:
                raise TimeoutError
            except OSError:
                raise Closed
            if not data:
                raise Closed
            self.buffer += data
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def frame(self):
        flags = self.read(1)[0]
        size = struct.unpack(">Q", self.read(8))[0] if flags & LONG else self.read(1)[0]
        return flags, self.read(size)

    def send_frame(self, body, flags=0):
        if len(body) > 255:
            head = bytes([flags | LONG]) + struct.pack(">Q", len(body))
        else:
            head = bytes([flags, len(body)])
        self.sock.settimeout(max(0.001, self.deadline - time.monotonic()))
        try:
            self.sock.sendall(head + body)
        except socket.timeout:
            raise TimeoutError
        except OSError:
            raise Closed


def ready_command():
    name, value = b"Socket-Type", b"SUB"
    return b"\x05READY" + bytes([len(name)]) + name + struct.pack(">I", len(value)) + value


def probe(endpoint, subscription_bytes, timeout, topic, message):
    answer = {"handshake": False, "refused": False, "dropped": False, "frames": None}
    host, port = endpoint[len("tcp://"):].rsplit(":", 1)
    deadline = time.monotonic() + timeout
    try:
        sock = socket.create_connection((host, int(port)), timeout=timeout)
    except OSError:
        answer["refused"] = True
        return answer
    peer = Peer(sock, deadline)
    try:
        peer.sock.sendall(GREETING)
        peer.read(64)
        peer.send_frame(ready_command(), COMMAND)
        flags, body = peer.frame()
        if not flags & COMMAND or not body.startswith(b"\x05READY"):
            # An ERROR command: the peer check said no.
            answer["refused"] = True
            return answer
        answer["handshake"] = True
        subscription = b"x" * subscription_bytes if subscription_bytes > 0 else topic.encode()
        peer.send_frame(b"\x01" + subscription)
        if subscription_bytes == 0 and not message:
            return answer
        frames = []
        while True:
            flags, body = peer.frame()
            if flags & COMMAND:
                continue
            frames.append(body)
            if not flags & MORE:
                if subscription_bytes == 0:
                    answer["frames"] = [f.hex() for f in frames]
                    return answer
                frames = []
    except Closed:
        if answer["handshake"]:
            answer["dropped"] = True
        else:
            answer["refused"] = True
    except TimeoutError:
        pass
    finally:
        sock.close()
    return answer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("endpoint")
    parser.add_argument("--subscription-bytes", type=int, default=0)
    parser.add_argument("--timeout", type=float, default=10.0)
    parser.add_argument("--topic", default="")
    parser.add_argument("--message", action="store_true")
    args = parser.parse_args()
    json.dump(probe(args.endpoint, args.subscription_bytes, args.timeout, args.topic, args.message), sys.stdout)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
