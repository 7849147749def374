"""The display manager's peers as stand-ins, in-process: the display
controller's model of the panel, the partner gateway, the meter publisher, the
processor pins, and the web server's and front panel's additions."""

import json
import struct

import pytest

from Standins.common import contracts, control
from Standins.display import dispctl
from Standins.frontpanel import fpio
from Standins.gpiopins import gpiopins
from Standins.meterpub import meterpub
from Standins.partner import gateway
from Standins.webapi import webapi

DM = contracts.DisplayManager
TEXT, MUTE, CLEAR, METER, MASTER, WORDS, DIM = (t.encode() for t in (
    DM.TextTopic, DM.MuteTopic, DM.ClearTopic, DM.MeterTopic, DM.MasterTopic, DM.WordsTopic, DM.DimTopic))
GATEWAY_ITEM = DM.GatewayItemTopic.encode()


def text(screen, l1, l2):
    return [TEXT, json.dumps({"QORscreen": screen, "Text_Line1": l1, "Text_Line2": l2}).encode()]


def test_display_keeps_each_screens_text_mute_and_the_panels_meters():
    panel = dispctl.Panel()
    meter = struct.pack("<16B16h16h", *([3] * 16 + list(range(-16, 0)) + [-9900] * 16))
    for frames in (text(4, "MA-12", "Mic"), [MUTE, b'{"QORscreen": 4, "QORmute": 1}'],
                   [CLEAR, b'{"QORscreen": 5}'], [METER, meter], [MASTER, b"\xc8"],
                   [WORDS, b'{"Text_Line1": "a", "Text_Line2": "b"}'],
                   [DIM, b'{"Dim":"UnDim Event"}']):
        assert panel.apply(frames), frames
    state = panel.state()
    assert state["screens"][4] == {"line1": "MA-12", "line2": "Mic", "mute": 1, "cleared": False}
    assert state["screens"][5]["cleared"] is True
    assert state["meters"]["peak"] == list(range(-16, 0)) and state["meters"]["position"] == [3] * 16
    assert (state["master_volume"], state["words"], state["dim"], state["errors"]) == (200, {"line1": "a",
                                                                                           "line2": "b"}, 1, 0)
    assert "screen  4  MA-12       | Mic         | mute 1" in panel.text()


@pytest.mark.parametrize("frames", [
    text(17, "x", "y"), text(-1, "x", "y"), text(True, "x", "y"),
    [TEXT, b'{"QORscreen": 1, "Text_Line1": 3, "Text_Line2": "y"}'],
    [MUTE, b'{"QORscreen": 1, "QORmute": "1"}'],
    [METER, b"\x00" * 79], [MASTER, b""], [TEXT, b"{"],
    [TEXT, b"[1]"], [TEXT, b"\xff"], [b"DispCmdOther", b"{}"], [MUTE],
])
def test_display_counts_commands_it_cannot_read_and_changes_nothing(frames):
    panel = dispctl.Panel()
    before = json.dumps(panel.state())
    assert not panel.apply(frames)
    after = panel.state()
    assert after.pop("errors") == 1
    assert json.dumps(dict(after, errors=0)) == before


def test_display_picture_is_a_png_of_the_whole_panel(tmp_path):
    panel = dispctl.Panel()
    panel.apply(text(1, "MA-1", "Ch1"))
    path = str(tmp_path / "panel.png")
    ctl = dispctl.Controller(panel, control.Recorder(None))
    assert ctl.handle({"cmd": "picture", "path": path}) == {"path": path}
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", data[16:24])
    assert width > 1000 and height > 100
    assert isinstance(ctl.handle({"cmd": "picture"}), str)


def test_display_picture_at_a_path_the_board_lacks_says_where_the_path_is_taken(tmp_path):
    ctl = dispctl.Controller(dispctl.Panel(), control.Recorder(None))
    answer = ctl.handle({"cmd": "picture", "path": str(tmp_path / "gone" / "panel.png")})
    assert isinstance(answer, str) and "inside the main board" in answer and "simulation root" in answer, answer


def test_gateway_publishes_label_sets_and_repeats_only_the_latest():
    sent = []
    gw = gateway.Gateway(sent.append, control.Recorder(None))
    labels = [{"QORscreen": "2", "QORportLabel1": "Guest"}]
    assert gw.handle({"cmd": "labels", "labels": labels, "repeat": True})["bytes"] > 0
    gw.repeat()
    assert len(sent) == 2 and sent[0] == sent[1]
    body = json.loads(sent[0][0])
    assert body == {"cmd": "qOR_halvik_set_labels", "labels": labels}
    gw.handle({"cmd": "forget"})
    gw.repeat()
    assert len(sent) == 2
    for bad in ({"cmd": "labels", "labels": "x"}, {"cmd": "labels", "labels": [1]}, {"cmd": "publish"}, {"cmd": "x"}):
        assert isinstance(gw.handle(bad), str)


def test_meter_publisher_sends_two_level_frames():
    sent = []
    src = meterpub.MeterSource(sent.append)
    peak = list(range(-1600, 0, 100))
    assert src.handle({"cmd": "levels", "peak": peak, "average": [0] * 16}) == {}
    frames = src.frames()
    assert frames[0] == contracts.METER_DATA.encode() and list(struct.unpack("<16h", frames[1])) == peak
    assert len(frames[2]) == 32
    for bad in ({"cmd": "levels", "peak": [0] * 15}, {"cmd": "levels", "peak": [40000] * 16},
                {"cmd": "levels", "average": ["x"] * 16}, {"cmd": "frames", "frames": []}):
        assert isinstance(src.handle(bad), str)
    assert src.handle({"cmd": "frames", "frames": [contracts.METER_DATA, {"hex": "0001"}]}) == {}
    assert sent == [[contracts.METER_DATA.encode(), b"\x00\x01"]]


def test_pins_are_exported_inputs_with_their_level(tmp_path):
    pins = gpiopins.Pins(str(tmp_path))
    pins.set(48, 0)
    base = tmp_path / "sys" / "class" / "gpio" / "gpio48"
    assert (base / "direction").read_text() == "in\n" and (base / "value").read_text() == "0\n"
    assert pins.handle({"cmd": "set", "pin": 48, "level": 1}) == {}
    assert (base / "value").read_text() == "1\n"
    for bad in ({"cmd": "set", "pin": 160, "level": 0}, {"cmd": "set", "pin": 48, "level": 2},
                {"cmd": "set", "pin": "48", "level": 1}):
        assert isinstance(pins.handle(bad), str)


def test_web_server_answers_a_partner_label_set_with_a_configuration():
    web, syscntl = str(contracts.PORTS["Web"]), contracts.WebServer.ControlEndpointName
    sent = {web: [], syscntl: []}
    srv = webapi.WebServer({k: v.append for k, v in sent.items()}, control.Recorder(None))
    labels = [{"QORscreen": "2", "QORportLabel1": "Guest"}]
    srv.arrived(DM.StatusName, [GATEWAY_ITEM, json.dumps({"cmd": "qOR_halvik_set_labels",
                                                               "labels": labels}).encode()])
    srv.arrived(DM.StatusName, [GATEWAY_ITEM, b"not json"])
    srv.arrived(str(contracts.PORTS["MenuRequest"]), [GATEWAY_ITEM, json.dumps({"labels": labels}).encode()])
    assert sent[syscntl] == [[contracts.WebServer.SysConfigTopic.encode(), json.dumps(labels).encode()]]
    assert len(srv.recorder.records) == 3


@pytest.mark.parametrize("array, volume, linear", [("both", 9, 9), ("volume", 9, 0), ("linear", 0, 9)])
def test_front_panel_knob_sets_the_arrays_asked_for(array, volume, linear):
    sent = []
    panel = fpio.FrontPanel(sent.append, sent.append)
    assert panel.handle({"cmd": "knob", "pot": 3, "value": 9, "array": array}) is None
    body = json.loads(sent[-1][1])
    assert (body["VolumePots"][3], body["LinearPots"][3]) == (volume, linear)
    assert isinstance(panel.handle({"cmd": "knob", "pot": 3, "value": 9, "array": "x"}), str)


def test_display_picture_shows_mutes_text_and_volume():
    panel = dispctl.Panel()
    panel.apply([MUTE, b'{"QORscreen": 1, "QORmute": 1}'])
    panel.apply([MUTE, b'{"QORscreen": 2, "QORmute": 0}'])
    panel.apply([MASTER, b"\xff"])
    width, height, rows = panel.picture()

    def pixel(x, y):
        return tuple(rows[y][3 * x:3 * x + 3])

    # Screen n sits in column n (row 0 for 1..8), its mute bar 44 pixels below its top.
    assert pixel(5 + 150 + 10, 40 + 46) == (220, 40, 40)
    assert pixel(5 + 2 * 150 + 10, 40 + 46) == (40, 200, 60)
    assert pixel(5 + 3 * 150 + 10, 40 + 46) == (90, 90, 90)  # never set
    assert pixel(5 + 100, 40 + 60) == (240, 240, 80)  # full master volume bar
    blank = sum(pixel(x, y) == (230, 230, 230) for x in range(160, 300) for y in range(44, 60))
    panel.apply(text(1, "MA-1", "Ch1"))
    _, _, rows = panel.picture()
    lit = sum(tuple(rows[y][3 * x:3 * x + 3]) == (230, 230, 230) for x in range(160, 300) for y in range(44, 60))
    assert blank == 0 and lit > 20
