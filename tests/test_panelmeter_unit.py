"""End to end on the virtual unit: rackd plays a preset, the menu program
relays its layout to both meter boards, both boards draw the routed signals
as they change, and a tap on a meter publishes its mute on the board's port,
which the other board mirrors and the menu program passes to rackd; the loudness
bar the web server chooses stays over its cluster when the layout comes again."""

import json
import os
import struct
import zlib

import pytest

from conftest import wait_until
import unit as vunit
from Standins.common import contracts

# The contract families this file speaks.
WEB = contracts.WebServer
PANELS = contracts.Panels

MAIN = contracts.MAIN_ADDRESS
BOARDS = {"meter1": "169.254.2.3", "meter2": "169.254.2.4"}
WIDTH, HEIGHT = 480, 272
BAR_BOTTOM = HEIGHT - HEIGHT // 10 - int(HEIGHT * 0.03125)
BAR_HEIGHT = int(BAR_BOTTOM * 0.7)
# The bar scale from the bottom up: (top dB, bottom dB, share of the bar).
RANGES = [(-60, -100, 1 / 6), (-50, -60, 1 / 6), (-40, -50, 1 / 6), (-30, -40, 1 / 6),
          (-20, -30, 1 / 6), (-10, -20, 1 / 12), (0, -10, 1 / 12)]

PRESET = {
    "SystemClockSource": {"Type": "Internal"},
    "SourceSelect": False,
    "Name": {"Group": "Studio", "Program": "News", "Preset": "Two analog"},
    "MeterSet": {
        "1": {"Source": {"Type": "Analog", "Channel": 1}, "Speaker": "Left", "VolumeDb": 0, "DelayMs": 0},
        "2": {"Source": {"Type": "Analog", "Channel": 2}, "Speaker": "Right", "VolumeDb": 0, "DelayMs": 0},
    },
    "Clusters": [{"Name": "Programme", "FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": False}],
}


def analog_levels(first, second):
    """A board.json change: the first two analog inputs at these levels (dBFS)."""
    def change(desc):
        fpga = desc.setdefault("spi", {}).setdefault("2.0", {"model": "fpga", "version": "0xa352"})
        fpga["inputs"] = {"default": {"level_db": -20, "frequency_hz": 1000},
                          "analog": {"channels": {"0": {"level_db": first}, "1": {"level_db": second}}}}
        return desc
    return change


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, head = 8, b"", None
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = head
    assert depth == 8 and colour in (2, 6) and interlace == 0, head
    bpp = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def is_bar(pixel):
    r, g, b = pixel
    return b < 90 and (r > 180 or g > 180)


def is_line(pixel):
    return min(pixel) > 180


def bars(rows):
    """The bars standing on the bottom line: [(x of the middle, height)], left to right. The scale's
    white level lines cross the bars."""
    line = rows[BAR_BOTTOM - 1]
    runs, x = [], 0
    while x < WIDTH:
        if is_bar(line[x]):
            start = x
            while x < WIDTH and is_bar(line[x]):
                x += 1
            runs.append((start + x - 1) // 2)
        x += 1
    result = []
    for mid in runs:
        y = BAR_BOTTOM - 1
        while y > 1 and (is_bar(rows[y - 1][mid]) or is_line(rows[y - 1][mid]) and is_bar(rows[y - 2][mid])):
            y -= 1
        result.append((mid, BAR_BOTTOM - y))
    return result


def bar_height(hundredths):
    """How tall the scale draws a reading: whole dB rounded down."""
    level = hundredths // 100
    height = 0
    for top, bottom, share in RANGES:
        if level > top:
            height += int(BAR_HEIGHT * share)
        else:
            if level > bottom:
                height += int(BAR_HEIGHT * share * (level - bottom) / (top - bottom))
            break
    return height


def averages(sub, want):
    """The first two average readings once they settle near want (dBFS, sine: RMS 3 dB lower)."""
    seen = []

    def settled(frames):
        average = struct.unpack("<16h", frames[2])[:2]
        seen[:] = [average]
        return all(abs(a - (w - 3.01) * 100) <= 30 for a, w in zip(average, want))

    assert sub.recv_until(settled, timeout=40) is not None, "MeterData never read %r: last %r" % (want, seen)
    return seen[0]


def fpga_state(unit):
    return (unit.state("main", "rackd") or {}).get("fpga", {})


def picture(unit, board, path):
    """A picture of the board's screen, kept at path."""
    unit.picture(board, path)
    return read_png(path)


def test_both_meter_boards_show_the_routed_signals_and_a_tap_publishes_the_mute(make_unit, build_dir):
    if any(vunit.find_binary(build_dir, p) is None for p in ("panelmeter", "panelmenu", "rackd")):
        pytest.skip("panelmeter, panelmenu and rackd are not built in " + build_dir)
    shots = os.path.join(build_dir, "screenshots", "vunit")
    os.makedirs(shots, exist_ok=True)
    for old in os.listdir(shots):
        if old.startswith("panelmeter-"):
            os.remove(os.path.join(shots, old))

    unit = make_unit(meters=2, programs=("procmon", "webapi", "loudness", "fpio"))
    unit.edit_board_json("main", analog_levels(-26, -16))
    unit.standin("procmon").call({"cmd": "status", "text": "Ok"})
    unit.start_programs(["rackd", "panelmeter", "panelmenu"])
    client = unit.client("main")
    meters = client.sub(contracts.tcp("Meter"), [contracts.METER_DATA])
    own_ports = {b: client.sub(contracts.tcp("Peer", a), [PANELS.PeerMuteTopic]) for b, a in BOARDS.items()}
    mute_status = client.sub(contracts.tcp("PanelMute"), [PANELS.MuteStatusTopic])

    # The web server's preset, repeated until every board has taken the layout the menu program relays
    # (each new layout publishes the board's mutes), then no longer: a layout resets the mutes.
    web = unit.standin("webapi")
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.PresetConfigurationTopic, "payload": PRESET,
              "repeat": True})
    first_mutes = {}
    for board, port in own_ports.items():
        frames = port.recv_until(lambda f: True, timeout=60)
        menu_log = [p for p in unit.processes if p.name == "panelmenu"][-1].output()
        assert frames is not None, "%s never took the layout: %s" % (board, menu_log[-2000:])
        first_mutes[board] = json.loads(frames[1])
    web.call({"cmd": "forget", "on": contracts.PORTS["Web"], "topic": WEB.PresetConfigurationTopic})
    for board, mutes in first_mutes.items():
        assert mutes["MuteArray"][:2] == [0, 0] and mutes["StartIndex"] == 0 and mutes["EndIndex"] == 16, mutes

    seen = {}
    for step, levels in enumerate([(-26, -16), (-46, -16)]):
        unit.edit_board_json("main", analog_levels(*levels))
        reading = averages(meters, levels)
        for board in BOARDS:
            path = os.path.join(shots, "panelmeter-%s-%d.png" % (board, step + 1))
            last = {}

            def shows_reading():
                # The board takes its own "MeterData" a moment after ours: look again until it shows it.
                width, height, rows = picture(unit, board, path)
                shown = bars(rows)
                last.update(size=(width, height), shown=shown)
                return (width, height) == (WIDTH, HEIGHT) and len(shown) == 2 and all(
                    abs(h - bar_height(average)) <= 3 for (x, h), average in zip(shown, reading))

            try:
                wait_until(shows_reading, timeout=20, interval=0.2, what="the bars on " + board)
            except AssertionError:
                assert last["size"] == (WIDTH, HEIGHT)
                assert len(last["shown"]) == 2, "bars on %s: %r (see %s)" % (board, last["shown"], path)
                for (x, h), average in zip(last["shown"], reading):
                    assert abs(h - bar_height(average)) <= 3, \
                        "%s meter at x %d stands %d high for %d (see %s)" % (board, x, h, average, path)
                raise
            seen[board, step] = last["shown"]
    for board in BOARDS:
        (x1, before), (_, second_before) = seen[board, 0]
        (_, after), (_, second_after) = seen[board, 1]
        assert after < before - 10 and abs(second_after - second_before) <= 3, seen

    for port in own_ports.values():
        while port.recv(0.2) is not None:
            pass  # the layouts' own mutes
    # A tap on the first meter mutes its cluster: the board publishes the mute of meters 1 and 2.
    x_first = seen["meter1", 0][0][0]
    x_second = seen["meter1", 0][1][0]
    unit.tap("meter1", (x_first + x_second) // 2, BAR_BOTTOM - 20)
    frames = own_ports["meter1"].recv_until(lambda f: json.loads(f[1])["MuteArray"][:2] == [1, 1], timeout=10)
    log = [p for p in unit.processes if p.name == "panelmeter.meter1"][-1].output()
    assert frames is not None, "no PeerMute for the tap: " + log[-2000:]
    mutes = json.loads(frames[1])
    assert mutes["MuteArray"][2:] == first_mutes["meter1"]["MuteArray"][2:]
    assert (mutes["StartIndex"], mutes["EndIndex"]) == (0, 16)
    # The other board mirrors the cluster action it reads on the peer link.
    mirrored = own_ports["meter2"].recv_until(lambda f: True, timeout=5)
    assert mirrored is not None and json.loads(mirrored[1])["MuteArray"] == mutes["MuteArray"], mirrored
    # The menu program passes the boards' mutes on to rackd, which silences both routes.
    status = mute_status.recv_until(lambda f: json.loads(f[1])["QORmute_status"] == mutes["MuteArray"], timeout=10)
    assert status is not None, "no MuteStatus with the tapped mutes"
    wait_until(lambda: [r.get("gain") for r in fpga_state(unit).get("routes", [])][:2] == [0, 0], timeout=15,
               what="rackd muting the tapped routes")
    assert all(p.running() for p in unit.processes if p.name.startswith("panelmeter")), log[-2000:]


TAN_ORANGE = (255, 155, 55)


def loudness_marks(rows):
    """x of every pixel of the loudness bar's colour above the cluster names."""
    top = int(BAR_BOTTOM * 0.3) + 8
    return [x for y in range(top - 48, top - 30) for x, p in enumerate(rows[y])
            if all(abs(a - b) <= 30 for a, b in zip(p, TAN_ORANGE))]


def test_the_loudness_bar_stays_over_its_cluster_when_the_layout_comes_again(make_unit, build_dir):
    if any(vunit.find_binary(build_dir, p) is None for p in ("panelmeter", "panelmenu")):
        pytest.skip("panelmeter and panelmenu are not built in " + build_dir)
    unit = make_unit(meters=1, programs=("procmon", "webapi"))
    unit.start_programs(["panelmeter", "panelmenu"])
    client = unit.client("main")
    own_port = client.sub(contracts.tcp("Peer", BOARDS["meter1"]), [PANELS.PeerMuteTopic])
    web = unit.standin("webapi")
    preset = dict(PRESET, Clusters=[
        {"Name": "Programme", "FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": False},
        {"Name": "Commentary", "FirstMeter": 3, "NumberOfMeters": 2, "MuteOnPresetRecall": False}])
    preset["MeterSet"] = dict(PRESET["MeterSet"], **{
        "3": {"Source": {"Type": "Analog", "Channel": 3}, "Speaker": "Left", "VolumeDb": 0, "DelayMs": 0},
        "4": {"Source": {"Type": "Analog", "Channel": 4}, "Speaker": "Right", "VolumeDb": 0, "DelayMs": 0}})
    path = unit.sim_path("meter1", "loudness.png")

    def recall():
        """The preset until the board has taken its layout (each layout publishes the board's mutes)."""
        while own_port.recv(0.1) is not None:
            pass
        web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.PresetConfigurationTopic,
                  "payload": preset, "repeat": True})
        assert own_port.recv_until(lambda f: True, timeout=60) is not None, "the board never took the layout"
        web.call({"cmd": "forget", "on": contracts.PORTS["Web"], "topic": WEB.PresetConfigurationTopic})

    recall()
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.LoudnessClusterTopic,
              "payload": {"ClusterId": 2}, "repeat": True})
    marks = wait_until(lambda: loudness_marks(picture(unit, "meter1", path)[2]), timeout=20,
                       what="the loudness bar on meter1")
    web.call({"cmd": "forget", "on": contracts.PORTS["Web"], "topic": WEB.LoudnessClusterTopic})
    # Over the second cluster: four meters and a name column in 22 columns, the second pair in columns 5 and 6.
    column = WIDTH // 22
    assert 5 * column - 12 <= min(marks) and max(marks) <= 7 * column + 10, (min(marks), max(marks))

    recall()
    again = wait_until(lambda: loudness_marks(picture(unit, "meter1", path)[2]), timeout=10,
                       what="the loudness bar after the layout came again")
    assert (min(again), max(again)) == (min(marks), max(marks))
