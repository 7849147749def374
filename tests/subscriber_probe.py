"""One subscriber on a publisher of the unit, run inside a board by the
process tests; it answers one JSON line on standard output.

  subscriber_probe.py ENDPOINT [--subscription-bytes N] [--flood COUNT] [--timeout S] [--topic T]
                      [--message] [--source ADDRESS] [--socket-type TYPE]

It speaks ZeroMQ's wire protocol itself (ZMTP 3.0, NULL security, as a SUB
socket) over one TCP connection (or a Unix one for an ipc:// endpoint), so
that a subscription of any size can be sent without a ZeroMQ library of its
own keeping it. It subscribes either to T (every topic by default) or, with
N > 0, to a topic of N bytes (with COUNT, to COUNT distinct topics of N bytes),
and waits, up to the time limit, for the publisher to take it in (the
handshake) and then:
  - with N > 0, for the publisher to drop the connection;
  - else, with --message, for the first message; without, for nothing more.
--source binds the connection to a local address first, so that the peer sees
it coming from there. --socket-type gives another type in the greeting (PUB to
see whether a subscriber's endpoint takes a peer); it then subscribes nothing.
Answer: {"connected": bool, "handshake": bool, "refused": bool, "dropped": bool,
"frames": [hex, ...] or null, "sent": bytes of subscriptions sent, "peer_type": text or null};
"peer_type": the socket type the peer gave in its READY;
"connected": the connection itself was made; "refused": the connection, or
then the peer check (or the socket type), turned it away.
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


def ready_command(socket_type="SUB"):
    name, value = b"Socket-Type", socket_type.encode()
    return b"\x05READY" + bytes([len(name)]) + name + struct.pack(">I", len(value)) + value


def properties(body):
    """{name: value} of a READY command's body."""
    found, at = {}, len(b"\x05READY")
    while at < len(body):
        size = body[at]
        name = body[at + 1:at + 1 + size]
        at += 1 + size
        (length,) = struct.unpack(">I", body[at:at + 4])
        found[name.decode(errors="replace")] = body[at + 4:at + 4 + length].decode(errors="replace")
        at += 4 + length
    return found


def subscriptions(count, size):
    """count distinct subscription frames of size bytes, in batches."""
    batch = []
    for i in range(count):
        body = b"\x01" + ((b"%08d" % i) * (size // 8 + 1))[:size]
        head = bytes([LONG]) + struct.pack(">Q", len(body)) if len(body) > 255 else bytes([0, len(body)])
        batch.append(head + body)
        if len(batch) == 1000:
            yield b"".join(batch)
            batch = []
    if batch:
        yield b"".join(batch)


def connect(endpoint, source, timeout):
    if endpoint.startswith("ipc://"):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.settimeout(timeout)
        sock.connect(endpoint[len("ipc://"):])
        return sock
    host, port = endpoint[len("tcp://"):].rsplit(":", 1)
    return socket.create_connection((host, int(port)), timeout=timeout,
                                    source_address=(source, 0) if source else None)


def probe(endpoint, subscription_bytes, timeout, topic, message, flood=0, source=None, socket_type="SUB"):
    answer = {"connected": False, "handshake": False, "refused": False, "dropped": False, "frames": None, "sent": 0,
              "peer_type": None}
    deadline = time.monotonic() + timeout
    try:
        sock = connect(endpoint, source, timeout)
    except OSError:
        answer["refused"] = True
        return answer
    answer["connected"] = True
    peer = Peer(sock, deadline)
    try:
        peer.sock.sendall(GREETING)
        peer.read(64)
        peer.send_frame(ready_command(socket_type), COMMAND)
        flags, body = peer.frame()
        if not flags & COMMAND or not body.startswith(b"\x05READY"):
            # An ERROR command: the peer check said no.
            answer["refused"] = True
            return answer
        answer["handshake"] = True
        answer["peer_type"] = properties(body).get("Socket-Type")
        if socket_type != "SUB":
            return answer
        if flood > 0:
            for chunk in subscriptions(flood, subscription_bytes):
                peer.sock.settimeout(max(0.001, deadline - time.monotonic()))
                try:
                    peer.sock.sendall(chunk)
                except socket.timeout:
                    raise TimeoutError
                except OSError:
                    raise Closed
                answer["sent"] += len(chunk)
        else:
            subscription = b"x" * subscription_bytes if subscription_bytes > 0 else topic.encode()
            peer.send_frame(b"\x01" + subscription)
            answer["sent"] = 1 + len(subscription)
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
    parser.add_argument("--flood", type=int, default=0)
    parser.add_argument("--source")
    parser.add_argument("--socket-type", default="SUB")
    args = parser.parse_args()
    json.dump(probe(args.endpoint, args.subscription_bytes, args.timeout, args.topic, args.message, args.flood,
                    args.source, args.socket_type), sys.stdout)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
