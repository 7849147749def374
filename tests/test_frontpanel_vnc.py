"""A touch screen on Qt's VNC platform, seen from the host through the port the
launcher gives it: from its first frame, and in whatever pixel format a VNC
client asks for, the client's picture of the screen is the picture the program
writes on request (the colours the panel shows)."""

import os
import random
import socket
import struct
import threading
import time

import pytest

from conftest import wait_until
from test_panelmeter_unit import read_png
import unit as vunit
import vncforward

# Pixel formats a VNC client may ask for: bits per pixel, depth, big-endian, true colour,
# red, green and blue maximum, red, green and blue shift.
SERVER_OWN = (32, 24, 0, 1, 255, 255, 255, 16, 8, 0)
FORMATS = {
    "none asked: the server's own": None,
    "32 bits, red in bits 16-23": SERVER_OWN,
    "32 bits, red in bits 0-7": (32, 24, 0, 1, 255, 255, 255, 0, 8, 16),
    "32 bits big-endian, red in bits 16-23": (32, 24, 1, 1, 255, 255, 255, 16, 8, 0),
    "16 bits, 5-6-5": (16, 16, 0, 1, 31, 63, 31, 11, 5, 0),
}
# What viewers announce: the cursor and desktop-size pseudo-encodings beside hextile and raw.
VIEWER_ENCODINGS = (5, 0, -239, -223)
# Each touch screen program, the board it runs on and its screen size.
SCREENS = [("panelmenu", "main", (320, 240)), ("panelmenu-b", "main", (480, 272)),
           ("panelmeter", "meter1", (480, 272)), ("panelmeter-b", "meter1", (320, 240))]


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        assert chunk, "the VNC server closed the connection"
        data += chunk
    return data


def decode(data, fmt):
    """(r, g, b) of each pixel of a raw rectangle in the format fmt, at the format's channel depth."""
    bpp, _, big_endian, _, red_max, green_max, blue_max, red_shift, green_shift, blue_shift = fmt
    size, order = bpp // 8, "big" if big_endian else "little"
    pixels = []
    for at in range(0, len(data), size):
        v = int.from_bytes(data[at:at + size], order)
        pixels.append(((v >> red_shift) & red_max, (v >> green_shift) & green_max, (v >> blue_shift) & blue_max))
    return pixels


def scaled(pixel, fmt):
    """A picture's 8-bit pixel at the channel depth of fmt."""
    return tuple(c * top // 255 for c, top in zip(pixel, fmt[4:7]))


def connect(port, receive_buffer=None):
    """A socket past the RFB 3.3 handshake (what Qt's server speaks), and the screen's width and height."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        if receive_buffer:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        sock.settimeout(10)
        sock.connect(("127.0.0.1", port))
        version = recv_exact(sock, 12)
        assert version == b"RFB 003.003\n", version
        sock.sendall(b"RFB 003.003\n")
        assert struct.unpack(">I", recv_exact(sock, 4))[0] == 1, "authentication asked for"
        sock.sendall(b"\x01")   # shared
        width, height = struct.unpack(">HH", recv_exact(sock, 4))
        announced = struct.unpack(">BBBBHHHBBB3x", recv_exact(sock, 16))
        assert announced[:1] + announced[2:] == SERVER_OWN[:1] + SERVER_OWN[2:], announced
        (name_len,) = struct.unpack(">I", recv_exact(sock, 4))
        recv_exact(sock, name_len)
    except BaseException:
        sock.close()
        raise
    return sock, width, height


def first_frame(port, fmt, encodings=VIEWER_ENCODINGS):
    """(width, height, rows of (r, g, b)) of the first update the server sends for a request of the whole
    screen; fmt None keeps the format the server announces."""
    sock, width, height = connect(port)
    try:
        if fmt is None:
            fmt = SERVER_OWN
        else:
            sock.sendall(struct.pack(">B3xBBBBHHHBBB3x", 0, *fmt))
        sock.sendall(struct.pack(">BxH", 2, len(encodings)) + b"".join(struct.pack(">i", e) for e in encodings))
        sock.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, width, height))
        kind = recv_exact(sock, 1)[0]
        assert kind == 0, "unexpected server message %d" % kind
        (rects,) = struct.unpack(">xH", recv_exact(sock, 3))
        pixels = {}
        for _ in range(rects):
            x, y, w, h, encoding = struct.unpack(">HHHHi", recv_exact(sock, 12))
            assert encoding == 0, "a rectangle in encoding %d, not raw" % encoding
            for i, pixel in enumerate(decode(recv_exact(sock, w * h * fmt[0] // 8), fmt)):
                pixels[x + i % w, y + i // w] = pixel
        missing = width * height - len(pixels)
        assert missing == 0, "the first frame leaves %d of %d pixels out" % (missing, width * height)
        return width, height, [[pixels[x, y] for x in range(width)] for y in range(height)]
    finally:
        sock.close()


def start_screen(unit, build_dir, program, board):
    """The program on the board's touch screen, on Qt's VNC platform; skips when it is not built."""
    binary = vunit.find_binary(build_dir, program)
    if binary is None:
        pytest.skip(program + " is not built in " + build_dir)
    unit.vnc_base = 0   # any free port of the host's loopback
    screen = unit.spawn(board, [binary], label=program, env=unit.screen_env(program, board, program))
    wait_until(lambda: "Starting event loop" in screen.output(), timeout=20, what=program + " running")
    return screen, unit.screens[program]


def seen_over_vnc(port, fmt):
    errors = []

    def frame():
        try:
            return first_frame(port, fmt)
        except OSError as exc:
            errors.append(repr(exc))
            return None   # the server not up yet

    try:
        return wait_until(frame, timeout=20, what="a VNC picture")
    except AssertionError:
        raise AssertionError("no VNC picture: %r" % errors[-3:])


def differing(seen, expected, fmt):
    depth = fmt or SERVER_OWN
    return [(x, y, a, scaled(b, depth)) for y, (ra, rb) in enumerate(zip(seen, expected))
            for x, (a, b) in enumerate(zip(ra, rb)) if a != scaled(b, depth)]


@pytest.mark.parametrize("program,board,size", SCREENS, ids=[s[0] for s in SCREENS])
def test_screen_seen_over_vnc_is_its_picture_from_the_first_frame(make_unit, build_dir, program, board, size):
    unit = make_unit(meters=1 if board != "main" else 0, programs=())
    screen, port = start_screen(unit, build_dir, program, board)
    width, height, expected = read_png(unit.picture(board, unit.sim_path(board, "picture.png")))
    assert (width, height) == size
    # The screen shows colours whose red and blue differ, so a view with them exchanged cannot pass.
    lopsided = sum(abs(r - b) >= 32 for row in expected for r, g, b in row)
    assert lopsided >= 100, "only %d pixels of %s have red and blue apart" % (lopsided, program)

    for name, fmt in FORMATS.items():
        seen = seen_over_vnc(port, fmt)
        assert (seen[0], seen[1]) == size, name
        wrong = differing(seen[2], expected, fmt)
        assert not wrong, "%s, %s: %d pixels differ from the program's picture, first (x, y, seen, shown) %r" % (
            program, name, len(wrong), wrong[:3])
    assert screen.running(), screen.output()[-2000:]


def test_a_viewer_the_forwarder_cannot_follow_is_closed_and_the_screen_serves_the_next(make_unit, build_dir):
    unit = make_unit(meters=0, programs=())
    screen, port = start_screen(unit, build_dir, "panelmenu", "main")
    seen_over_vnc(port, SERVER_OWN)   # the server is up
    bad = {
        "a colour-map format": struct.pack(">B3xBBBBHHHBBB3x", 0, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0),
        "24 bits a pixel": struct.pack(">B3xBBBBHHHBBB3x", 0, 24, 24, 0, 1, 255, 255, 255, 16, 8, 0),
        "an unknown message": bytes([99]) + bytes(20),
        "a cut text of 2 GB": struct.pack(">B3xI", 6, 1 << 31),
    }
    for what, message in bad.items():
        sock, _, _ = connect(port)
        try:
            sock.sendall(message)
            assert wait_until(lambda: sock.recv(1) == b"", timeout=10, what="the connection closed"), what
        finally:
            sock.close()
    width, height, expected = read_png(unit.picture("main", unit.sim_path("main", "picture.png")))
    assert not differing(seen_over_vnc(port, SERVER_OWN)[2], expected, SERVER_OWN)
    assert screen.running(), screen.output()[-2000:]



def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:")) / 1024.0


def test_a_viewer_that_stops_reading_does_not_grow_the_screen_program(make_unit, build_dir):
    """Full-screen requests at 100 a second from a viewer that never reads: each waits in the forwarder
    until the update before it reached the viewer, so the screen program has at most one update to write
    (without that it piled up every update, hundreds of MB in 20 s)."""
    unit = make_unit(meters=0, programs=())
    screen, port = start_screen(unit, build_dir, "panelmenu", "main")
    seen_over_vnc(port, SERVER_OWN)
    start = largest = rss_mb(screen.pid)
    sock, width, height = connect(port, receive_buffer=4096)
    try:
        full = struct.pack(">BBHHHH", 3, 0, 0, 0, width, height)
        for _ in range(40):
            for _ in range(50):
                sock.sendall(full)
                time.sleep(0.01)
            largest = max(largest, rss_mb(screen.pid))
        assert largest - start <= 64, "%s grew from %.0f to %.0f MB" % ("panelmenu", start, largest)
        # Reading again, the viewer gets whole updates of its screen.
        reader = vncforward.Reader(sock)
        for _ in range(2):
            kind, parts = vncforward.read_screen_message(reader.read, width, height)
            assert kind == 0 and len(parts) >= 3, parts[:1]
        assert screen.running(), screen.output()[-2000:]
    finally:
        sock.close()


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


def test_viewers_one_after_another_leave_the_forwarder_its_descriptors(make_unit, build_dir):
    unit = make_unit(meters=0, programs=())
    screen, port = start_screen(unit, build_dir, "panelmenu", "main")
    seen_over_vnc(port, SERVER_OWN)
    before = open_descriptors()

    def in_the_handshake():
        with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
            assert recv_exact(sock, 12) == b"RFB 003.003\n"

    def another_version():
        with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
            recv_exact(sock, 12)
            sock.sendall(b"RFB 003.008\n")

    def closed_by_the_forwarder():
        sock, _, _ = connect(port)
        with sock:
            sock.sendall(bytes([99]) + bytes(20))
            wait_until(lambda: sock.recv(1) == b"", timeout=10, what="the connection closed")

    endings = [lambda: first_frame(port, SERVER_OWN), in_the_handshake, another_version, closed_by_the_forwarder]
    for n in range(100):
        endings[n % len(endings)]()
    wait_until(lambda: open_descriptors() <= before, timeout=20,
               what="the descriptors back at %d (%d open)" % (before, open_descriptors()))
    first_frame(port, SERVER_OWN)
    assert screen.running(), screen.output()[-2000:]


def test_fifty_viewers_coming_at_once_all_reach_the_screen(make_unit, build_dir):
    """None is dropped at the forwarder's door: the kernel took each connection request the first time
    (a request dropped for a full accept queue is sent again, and may never be answered)."""
    unit = make_unit(meters=0, programs=())
    screen, port = start_screen(unit, build_dir, "panelmenu", "main")
    seen_over_vnc(port, SERVER_OWN)
    count = 50
    at_once = threading.Barrier(count)
    seen = []

    def viewer():
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.settimeout(30)
        try:
            at_once.wait()
            sock.connect(("127.0.0.1", port))
            version = recv_exact(sock, 12)
            info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 104)
            seen.append((version, struct.unpack_from("I", info, 100)[0]))   # tcpi_total_retrans
        except (OSError, AssertionError) as exc:
            seen.append((repr(exc), None))
        finally:
            sock.close()

    viewers = [threading.Thread(target=viewer) for _ in range(count)]
    for t in viewers:
        t.start()
    for t in viewers:
        t.join(60)
    failed = [s for s in seen if s != (b"RFB 003.003\n", 0)]
    assert len(seen) == count and not failed, "%d of %d viewers: %r" % (len(failed), count, failed[:5])


def test_the_screen_server_is_reached_from_inside_its_board_only(make_unit, build_dir):
    unit = make_unit(meters=1, programs=())
    screen, port = start_screen(unit, build_dir, "panelmenu", "main")
    seen_over_vnc(port, SERVER_OWN)
    probe = ("import socket, sys\n"
             "try:\n"
             "    socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=3).close()\n"
             "    print('reached')\n"
             "except OSError as exc:\n"
             "    print('not reached', exc)\n")
    _, text = unit.run("main", ["ip", "-6", "-o", "addr", "show", "dev", "eth0", "scope", "link"])
    link_local = [w.split("/")[0] for line in text.splitlines() for w in line.split()[3:4]]
    main = unit.board("main").address
    cases = [("meter1", main, "not reached"), ("main", "127.0.0.1", "reached"), ("main", main, "reached")]
    cases += [("meter1", address + "%eth0", "not reached") for address in link_local]
    for board, address, expected in cases:
        _, out = unit.run(board, ["/usr/bin/python3", "-c", probe, address, str(vunit.BOARD_VNC_PORT)])
        assert out.startswith(expected + "\n") or out.startswith(expected + " "), (board, address, out)
    # The board network still reaches the board's other ports: the answer is a refusal, not silence.
    _, out = unit.run("meter1", ["/usr/bin/python3", "-c", probe, main, str(vunit.BOARD_VNC_PORT + 1)])
    assert "refused" in out, out
    first_frame(port, SERVER_OWN)

def test_forwarder_writes_a_known_colour_in_each_format():
    # Lavender (204, 153, 255) and black in the server's own bytes: blue, green, red, unused.
    pixels = bytes([255, 153, 204, 0, 0, 0, 0, 0])
    cases = [
        (SERVER_OWN, False, bytes([255, 153, 204, 0, 0, 0, 0, 0])),
        (FORMATS["32 bits, red in bits 0-7"], False, bytes([204, 153, 255, 0, 0, 0, 0, 0])),
        (FORMATS["32 bits big-endian, red in bits 16-23"], False, bytes([0, 204, 153, 255, 0, 0, 0, 0])),
        # 24 * 2048 + 37 * 32 + 31, little-endian.
        (FORMATS["16 bits, 5-6-5"], False, bytes([0xBF, 0xC4, 0, 0])),
        # 8 bits, blue 2 bits high, green 3, red 3 low: 3 << 6 | 4 << 3 | 5.
        ((8, 8, 0, 1, 7, 7, 3, 0, 3, 6), False, bytes([0xE5, 0])),
        # On a panel that exchanges red and blue the same pixel shows (255, 153, 204).
        (SERVER_OWN, True, bytes([204, 153, 255, 0, 0, 0, 0, 0])),
        (FORMATS["32 bits, red in bits 0-7"], True, bytes([255, 153, 204, 0, 0, 0, 0, 0])),
    ]
    for fields, exchange, expected in cases:
        fmt = vncforward.PixelFormat(vncforward.PixelFormat.pack(fields))
        assert vncforward.convert(pixels, fmt, exchange) == expected, (fields, exchange)


# -- the forwarder's reading of both streams, and the requests it passes on ------------------------
class Stream:
    """read(n) over bytes, as the forwarder reads a socket; records the largest read asked for."""

    def __init__(self, data):
        self.data, self.at, self.largest = data, 0, 0

    def read(self, n):
        self.largest = max(self.largest, n)
        if self.at + n > len(self.data):
            raise vncforward.Closed()
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk


def viewer_message(rng):
    kind = rng.choice([0, 2, 3, 4, 5, 6])
    if kind == 0:
        return struct.pack(">B3xBBBBHHHBBB3x", 0, *rng.choice([f for f in FORMATS.values() if f]))
    if kind == 2:
        count = rng.randrange(0, 6)
        return struct.pack(">BxH", 2, count) + b"".join(struct.pack(">i", rng.randrange(-300, 20))
                                                       for _ in range(count))
    if kind == 3:
        return struct.pack(">BBHHHH", 3, rng.randrange(2), *(rng.randrange(0, 500) for _ in range(4)))
    if kind == 4:
        return struct.pack(">BBxxI", 4, rng.randrange(2), rng.randrange(1 << 32))
    if kind == 5:
        return struct.pack(">BBHH", 5, rng.randrange(256), rng.randrange(480), rng.randrange(272))
    text = bytes(rng.randrange(32, 127) for _ in range(rng.randrange(0, 40)))
    return struct.pack(">B3xI", 6, len(text)) + text


def screen_message(rng, width, height):
    kind = rng.choice([0, 0, 0, 1, 2, 3])
    if kind == 0:
        rects = []
        for _ in range(rng.randrange(0, 4)):
            x, y = rng.randrange(width), rng.randrange(height)
            w, h = rng.randrange(0, width - x + 1), rng.randrange(0, height - y + 1)
            rects.append(struct.pack(">HHHHi", x, y, w, h, 0) + bytes(rng.randrange(256) for _ in range(w * h * 4)))
        return struct.pack(">BxH", 0, len(rects)) + b"".join(rects)
    if kind == 1:
        count = rng.randrange(0, 4)
        return struct.pack(">BxHH", 1, 0, count) + bytes(6 * count)
    if kind == 2:
        return b"\x02"
    text = bytes(rng.randrange(32, 127) for _ in range(rng.randrange(0, 40)))
    return struct.pack(">B3xI", 3, len(text)) + text


def test_forwarder_reads_both_streams_message_by_message():
    rng = random.Random(39)
    width, height = 12, 9
    for _ in range(200):
        sent = [viewer_message(rng) for _ in range(rng.randrange(1, 8))]
        stream = Stream(b"".join(sent))
        for message in sent:
            kind, data, value = vncforward.read_viewer_message(stream.read)
            assert (kind, data) == (message[0], message), message
            if kind == 3:
                assert value.pack() == message
        assert stream.at == len(stream.data)

        sent = [screen_message(rng, width, height) for _ in range(rng.randrange(1, 6))]
        stream = Stream(b"".join(sent))
        for message in sent:
            kind, parts = vncforward.read_screen_message(stream.read, width, height)
            assert (kind, b"".join(parts)) == (message[0], message)
        assert stream.at == len(stream.data)


@pytest.mark.parametrize("side", ["viewer", "screen"])
def test_forwarder_reading_random_and_broken_input_ends_in_closed_within_bounds(side):
    """Random bytes, cut and mutated messages: each message parses or the session is closed; no other
    error, and no read larger than a cut text or the screen's pixels (the server's 480x272)."""
    rng = random.Random(1234 if side == "viewer" else 4321)
    width, height = 480, 272
    if side == "viewer":
        parse, make = vncforward.read_viewer_message, lambda: viewer_message(rng)
        bound = vncforward.CUT_TEXT_LIMIT + 8
    else:
        parse, make = (lambda read: vncforward.read_screen_message(read, width, height),
                       lambda: screen_message(rng, 6, 5))
        bound = max(vncforward.CUT_TEXT_LIMIT + 8, width * height * 4, 6 * 65535 + 6)
    inputs = [bytes(rng.randrange(256) for _ in range(rng.randrange(0, 64))) for _ in range(2000)]
    for _ in range(1000):
        good = b"".join(make() for _ in range(3))
        inputs.append(good[:rng.randrange(len(good))])
        bad = bytearray(good)
        for _ in range(rng.randrange(1, 4)):
            bad[rng.randrange(len(bad))] = rng.randrange(256)
        inputs.append(bytes(bad))
    # Lengths and areas at their largest.
    inputs += [struct.pack(">B3xI", 6 if side == "viewer" else 3, 0xFFFFFFFF),
               struct.pack(">BxH", 0, 1) + struct.pack(">HHHHi", 0, 0, 0xFFFF, 0xFFFF, 0),
               struct.pack(">BxH", 0, 1) + struct.pack(">HHHHi", 0xFFFF, 0xFFFF, 2, 2, 0)]
    for data in inputs:
        stream = Stream(data)
        try:
            while True:
                parse(stream.read)
        except vncforward.Closed:
            pass
        assert stream.largest <= bound, (data[:32], stream.largest)


def test_update_requests_merge_into_one_covering_both():
    R = vncforward.UpdateRequest
    cases = [
        (R(1, 0, 0, 10, 10), R(1, 5, 5, 10, 10), (1, 0, 0, 15, 15)),
        (R(1, 0, 0, 10, 10), R(0, 20, 30, 1, 1), (0, 0, 0, 21, 31)),
        (R(0, 100, 50, 10, 10), R(1, 0, 0, 480, 272), (0, 0, 0, 480, 272)),
    ]
    for first, second, expected in cases:
        got = first.merged(second)
        assert (got.incremental, got.x, got.y, got.w, got.h) == expected


class RelayBed:
    """A relay between two socket pairs: the test plays the viewer and Qt's server (a 4x2 screen)."""

    WIDTH, HEIGHT = 4, 2

    def __init__(self):
        self.viewer, client = socket.socketpair()
        self.screen, server = socket.socketpair()
        for s in (self.viewer, self.screen):
            s.settimeout(10)
        self.ended = []
        self.relay = vncforward.RfbRelay(client, server, exchange=False, on_end=self.ended.append)
        self.thread = threading.Thread(target=self.relay.run, daemon=True)
        self.thread.start()
        self.screen.sendall(b"RFB 003.003\n")
        assert recv_exact(self.viewer, 12) == b"RFB 003.003\n"
        self.viewer.sendall(b"RFB 003.003\n")
        assert recv_exact(self.screen, 12) == b"RFB 003.003\n"
        self.screen.sendall(struct.pack(">I", 1))
        recv_exact(self.viewer, 4)
        self.viewer.sendall(b"\x01")
        recv_exact(self.screen, 1)
        self.screen.sendall(struct.pack(">HH", self.WIDTH, self.HEIGHT)
                            + struct.pack(">BBBBHHHBBB3x", *SERVER_OWN) + struct.pack(">I", 2) + b"qt")
        recv_exact(self.viewer, 24 + 2)
        # The forwarder's own format and encodings for the server.
        assert recv_exact(self.screen, 20 + 8)[:1] == b"\x00"

    def request(self, incremental, x=0, y=0, w=WIDTH, h=HEIGHT):
        self.viewer.sendall(struct.pack(">BBHHHH", 3, incremental, x, y, w, h))

    def key(self, n):
        self.viewer.sendall(struct.pack(">BBxxI", 4, 1, n))

    def at_screen(self):
        """The next message the server gets: ("request", fields) or ("key", n)."""
        kind = recv_exact(self.screen, 1)[0]
        if kind == 3:
            return "request", struct.unpack(">BHHHH", recv_exact(self.screen, 9))
        assert kind == 4, kind
        return "key", struct.unpack(">BxxI", recv_exact(self.screen, 7))[1]

    def update(self, fill):
        self.screen.sendall(struct.pack(">BxH", 0, 1) + struct.pack(">HHHHi", 0, 0, 1, 1, 0) + bytes([fill] * 4))

    def at_viewer(self):
        head = recv_exact(self.viewer, 4 + 12)
        assert head[0] == 0, head
        return recv_exact(self.viewer, 4)[0]

    def close(self):
        self.viewer.close()
        self.screen.close()
        self.thread.join(10)


def test_a_viewer_request_reaches_the_screen_only_once_the_update_before_it_reached_the_viewer():
    bed = RelayBed()
    try:
        bed.request(1)
        assert bed.at_screen() == ("request", (1, 0, 0, 4, 2))
        # While that update is outstanding, requests wait (key events go on at once).
        bed.request(1, 1, 1, 1, 1)
        bed.request(0, 0, 0, 2, 1)
        bed.key(1)
        assert bed.at_screen() == ("key", 1)
        bed.update(7)
        assert bed.at_viewer() == 7
        # The two waiting requests go on as one, once; none goes on twice.
        assert bed.at_screen() == ("request", (0, 0, 0, 2, 2))
        bed.key(2)
        assert bed.at_screen() == ("key", 2)
        bed.update(8)
        assert bed.at_viewer() == 8
        bed.key(3)
        assert bed.at_screen() == ("key", 3)
        # With nothing outstanding a request goes on at once.
        bed.request(1)
        assert bed.at_screen() == ("request", (1, 0, 0, 4, 2))
    finally:
        bed.close()


def test_a_relay_closes_its_sockets_when_the_viewer_leaves():
    bed = RelayBed()
    relay = bed.relay
    bed.viewer.close()
    assert bed.screen.recv(1) == b"", "the server's side stays open"
    bed.thread.join(10)
    assert bed.ended == [relay]
    assert relay.client.fileno() == -1 and relay.server.fileno() == -1
    bed.screen.close()
