"""A touch screen on Qt's VNC platform, seen from the host through the port the
launcher gives it: from its first frame, and in whatever pixel format a VNC
client asks for, the client's picture of the screen is the picture the program
writes on request (the colours the panel shows)."""

import socket
import struct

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


def connect(port):
    """A socket past the RFB 3.3 handshake (what Qt's server speaks), and the screen's width and height."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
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
