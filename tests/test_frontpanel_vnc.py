"""A touch screen on Qt's VNC platform, seen from the host through the port the
launcher gives it: a VNC client's picture of the screen matches the picture
the program writes on request."""

import socket
import struct

import pytest

from conftest import wait_until
from test_panelmeter_unit import read_png
import unit as vunit


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        assert chunk, "the VNC server closed the connection"
        data += chunk
    return data


def vnc_picture(port):
    """(width, height, rows of (r, g, b)) of the whole screen, over RFB (3.3 or 3.8) with raw encoding."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        version = recv_exact(sock, 12)
        assert version.startswith(b"RFB 003."), version
        if version < b"RFB 003.007":
            # 3.3: the server names the security type; 1 is none.
            sock.sendall(b"RFB 003.003\n")
            assert struct.unpack(">I", recv_exact(sock, 4))[0] == 1, "authentication asked for"
        else:
            sock.sendall(b"RFB 003.008\n")
            (count,) = struct.unpack("B", recv_exact(sock, 1))
            assert count > 0, "connection refused"
            assert 1 in recv_exact(sock, count), "authentication asked for"
            sock.sendall(b"\x01")
            assert struct.unpack(">I", recv_exact(sock, 4))[0] == 0, "security refused"
        sock.sendall(b"\x01")   # shared
        width, height = struct.unpack(">HH", recv_exact(sock, 4))
        recv_exact(sock, 16)
        (name_len,) = struct.unpack(">I", recv_exact(sock, 4))
        recv_exact(sock, name_len)
        # 32 bits per pixel, little-endian, red in bits 16-23, green 8-15, blue 0-7.
        sock.sendall(struct.pack(">B3xBBBBHHHBBB3x", 0, 32, 24, 0, 1, 255, 255, 255, 16, 8, 0))
        sock.sendall(struct.pack(">BxHi", 2, 1, 0))
        sock.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, width, height))
        pixels, covered = {}, 0
        while covered < width * height:
            kind = recv_exact(sock, 1)[0]
            assert kind == 0, "unexpected server message %d" % kind
            (rects,) = struct.unpack(">xH", recv_exact(sock, 3))
            for _ in range(rects):
                x, y, w, h, encoding = struct.unpack(">HHHHi", recv_exact(sock, 12))
                assert encoding == 0, encoding
                data = recv_exact(sock, w * h * 4)
                for row in range(h):
                    for col in range(w):
                        b, g, r, _ = data[(row * w + col) * 4:(row * w + col) * 4 + 4]
                        if (x + col, y + row) not in pixels:
                            covered += 1
                        pixels[x + col, y + row] = (r, g, b)
        return width, height, [[pixels[x, y] for x in range(width)] for y in range(height)]
    finally:
        sock.close()


def test_menu_screen_seen_over_vnc_matches_its_picture(make_unit, build_dir, tmp_path):
    if vunit.find_binary(build_dir, "panelmenu") is None:
        pytest.skip("panelmenu is not built in " + build_dir)
    unit = make_unit(meters=0, programs=())
    unit.vnc_base = 0   # any free port of the host's loopback
    unit.start_programs(["panelmenu"])
    port = unit.screens["panelmenu"]
    menu = [p for p in unit.processes if p.name == "panelmenu"][-1]
    wait_until(lambda: "Starting event loop" in menu.output(), timeout=20, what="the menu program running")

    inside = unit.picture("main", unit.sim_path("main", "menu.png"))
    width, height, expected = read_png(inside)

    errors = []

    def picture():
        try:
            return vnc_picture(port)
        except (OSError, AssertionError) as exc:
            errors.append(repr(exc))
            return None   # the server not up yet

    try:
        seen = wait_until(picture, timeout=20, what="a VNC picture")
    except AssertionError:
        raise AssertionError("no VNC picture: %r" % errors[-3:])
    assert (seen[0], seen[1]) == (width, height) == (320, 240)
    differing = sum(a != b for ra, rb in zip(seen[2], expected) for a, b in zip(ra, rb))
    assert differing == 0, "%d pixels differ between the VNC picture and the program's own" % differing
    assert menu.running(), menu.output()[-2000:]
