"""A running touch-screen program answers a picture request file in its
board's simulation root with a PNG of its screen, without any signal."""

import os
import struct

import pytest

from conftest import wait_until
import unit as vunit


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", "not a PNG"
    return struct.unpack(">II", head[16:24])


def test_meter_screen_picture_on_a_request_file(make_unit, build_dir):
    if vunit.find_binary(build_dir, "panelmeter") is None:
        pytest.skip("panelmeter is not built in " + build_dir)
    u = make_unit(meters=1, programs=())
    u.start_programs(["panelmeter"])
    meter = [p for p in u.processes if p.name == "panelmeter"][-1]
    request = u.sim_path("meter1", "screenshot-request")
    pictures = u.sim_path("meter1", "pictures")

    for name in ("first.png", "second.png"):
        target = os.path.join(pictures, name)
        with open(request + ".tmp", "w") as f:
            f.write(target + "\n")
        os.replace(request + ".tmp", request)
        wait_until(lambda: os.path.exists(target), timeout=15, what="the picture " + name)
        assert png_size(target) == (480, 272)
        assert not os.path.exists(request)
        assert meter.running(), meter.output()
    assert sorted(os.listdir(pictures)) == ["first.png", "second.png"]
