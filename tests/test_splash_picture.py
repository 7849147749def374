"""The boot picture on the simulated panel, turned into PNGs (kept under the
build folder) and compared pixel by pixel with the built-in picture."""

import json
import os
import re
import struct
import subprocess
import zlib

import pytest

PANELS = [
    ("480x272-rgb565", {"width": 480, "height": 272, "bpp": 16, "order": "rgb"}),
    ("480x272-bgr565", {"width": 480, "height": 272, "bpp": 16, "order": "bgr"}),
    ("320x240-rgb565", {"width": 320, "height": 240, "bpp": 16, "order": "rgb"}),
    ("320x240-bgr888x", {"width": 320, "height": 240, "bpp": 32, "order": "bgr", "line_length": 1344}),
]


def picture(build_dir):
    """The built-in picture as rows of (r, g, b), decoded from its header."""
    path = os.path.join(build_dir, "App", "splashfb", "SplashPicture.h")
    if not os.path.exists(path):
        pytest.skip("splashfb is not built in " + build_dir)
    with open(path) as f:
        text = f.read()
    width = int(re.search(r"width = (\d+);", text).group(1))
    data = "".join(re.findall(r'^\s+"((?:[^"\\]|\\.)*)"$', text, re.M))
    data = re.sub(r"\\(.)", r"\1", data)
    assert len(data) == width * 272 * 4
    rows = []
    for y in range(272):
        row = []
        for x in range(width):
            c = [ord(ch) - 33 for ch in data[(y * width + x) * 4:(y * width + x) * 4 + 4]]
            row.append(((c[0] << 2) | (c[1] >> 4), ((c[1] & 0x0F) << 4) | (c[2] >> 2), ((c[2] & 0x03) << 6) | c[3]))
        rows.append(row)
    return rows


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3 + 1
    return width, height, [[tuple(raw[y * stride + 1 + x * 3:y * stride + 4 + x * 3]) for x in range(width)]
                           for y in range(height)]


def on_panel(rgb, bpp):
    """A colour as the panel shows it after its depth drops the low bits."""
    if bpp != 16:
        return rgb
    r, g, b = rgb[0] >> 3, rgb[1] >> 2, rgb[2] >> 3
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


@pytest.mark.parametrize("name, panel", PANELS, ids=[p[0] for p in PANELS])
def test_picture_on_each_panel(build_dir, tmp_path, name, panel):
    expected = picture(build_dir)
    splash = os.path.join(build_dir, "App", "splashfb", "splashfb")
    to_png = os.path.join(build_dir, "Sim", "simfb2png")
    with open(tmp_path / "board.json", "w") as f:
        json.dump({"fb": {"0": panel}}, f)
    env = dict(os.environ, UNIT_SIM_ROOT=str(tmp_path))
    r = subprocess.run([splash], env=env, capture_output=True, text=True, timeout=30)
    assert r.returncode == 0, r.stderr
    w, h = min(480, panel["width"]), min(272, panel["height"])
    assert "w = %d h = %d\n" % (w, h) in r.stdout
    out_dir = os.path.join(build_dir, "splashfb-pictures")
    os.makedirs(out_dir, exist_ok=True)
    png = os.path.join(out_dir, name + ".png")
    subprocess.run([to_png, str(tmp_path), png], check=True, timeout=30)
    width, height, pixels = read_png(png)
    assert (width, height) == (panel["width"], panel["height"])
    wrong = [(x, y) for y in range(h) for x in range(w) if pixels[y][x] != on_panel(expected[y][x], panel["bpp"])]
    assert not wrong, "first differing pixels: %s" % wrong[:5]


def test_missing_frame_buffer_is_reported_and_the_exit_code_stays_0(build_dir, tmp_path):
    picture(build_dir)
    with open(tmp_path / "board.json", "w") as f:
        json.dump({"absent": ["/dev/fb0"]}, f)
    env = dict(os.environ, UNIT_SIM_ROOT=str(tmp_path))
    r = subprocess.run([os.path.join(build_dir, "App", "splashfb", "splashfb")], env=env, capture_output=True,
                       text=True, timeout=30)
    assert r.returncode == 0
    assert r.stderr.startswith("assert(common:34): ")
    assert "w = " not in r.stdout
