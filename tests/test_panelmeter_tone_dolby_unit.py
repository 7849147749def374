"""The meter board's tone and Dolby pages in the virtual unit: a tone change on
the board reaches the amplifiers through the menu program and the web
server, and a Dolby pair zoomed with the encoder shows the decoded
programme's meters and metadata, with its programmes on the menu screen."""

import json
import os

import pytest

from conftest import wait_until
from test_panelmeter_unit import bars, picture
from touchscreens import find, tap, tap_text, texts, wait_for_text
import unit as vunit
from Standins.common import contracts

# The contract families this file speaks.
WEB = contracts.WebServer
HW = contracts.HardwareManager
DECODER = contracts.Decoder

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOLBY_E = {"boot_ms": 500, "stream": "dolby_e", "config": 3, "programs": 4, "bit_depth": 1}


def set_nested(unit, board, path, value):
    def change(desc):
        node = desc
        for key in path[:-1]:
            node = node.setdefault(key, {})
        node[path[-1]] = value
        return desc
    unit.edit_board_json(board, change)


@pytest.fixture(scope="module")
def unit(module_unit, build_dir):
    wanted = ("panelmeter", "panelmenu", "rackd", "decoderd", "decodersim")
    if any(vunit.find_binary(build_dir, p) is None for p in wanted):
        pytest.skip(", ".join(wanted) + " are not all built in " + build_dir)
    u = module_unit
    u.standin("procmon").call({"cmd": "status", "text": "Ok"})
    set_nested(u, "main", ["decoder"], DOLBY_E)
    # A Dolby E stream on the first SDI pair.
    for channel in ("0", "1"):
        set_nested(u, "main", ["spi", "2.0", "inputs", "sdi_a", "channels", channel, "dolby"], "E")
    u.start_programs(["rackd", "decodersim"])
    wait_until(lambda: os.path.islink(u.sim_path("main", "dev", "ttyS1")), timeout=10, what="the module's terminal")
    u.start_programs(["decoderd", "panelmeter", "panelmenu"])
    return u


def process(unit, name):
    return [p for p in unit.processes if p.name.startswith(name)][-1]


def amps(unit, key):
    state = unit.state("main", "rackd") or {}
    return state.get("amp_left", {}).get(key), state.get("amp_right", {}).get(key)


def to_main_menu(unit):
    def at_main_menu():
        shown = texts(unit, "main")
        if find(shown, "System \nOptions"):
            return True
        for back in ("Main Menu", "Back"):
            buttons = [w for w in find(shown, back) if "Label" not in w.kind]
            if buttons:
                tap(unit, "main", *buttons[0].centre())
                break
        return False
    wait_until(at_main_menu, timeout=30, interval=0.3, what="the menu's main menu")


def turn_encoder(unit, steps):
    path = unit.sim_path("main", "board.json")
    with open(path) as f:
        total = json.load(f).get("encoder", {}).get("steps", 0)
    set_nested(unit, "main", ["encoder", "steps"], total + steps)


def test_a_tone_change_on_the_meter_board_reaches_the_amplifiers(unit):
    web = unit.standin("webapi")
    to_main_menu(unit)
    tap_text(unit, "main", "System \nOptions")
    tap_text(unit, "main", "Speaker \nOptions")

    # Low cut on: the 200 Hz filter in both amplifiers.
    tap_text(unit, "meter1", "On")
    wait_until(lambda: amps(unit, "low_cut") == ("200Hz", "200Hz"), timeout=30,
               what="low cut on in both amplifiers (now %r)" % (amps(unit, "low_cut"),))

    # Treble: a touch gives the slider the focus, the encoder steps it.
    sliders = sorted([w for w in texts(unit, "meter1") if w.kind == "QSlider"], key=lambda w: w.y)
    assert len(sliders) == 3, sliders
    tap(unit, "meter1", *sliders[0].centre())
    start = int(sorted([w for w in texts(unit, "meter1") if w.kind == "QSlider"], key=lambda w: w.y)[0].text)
    step = 1 if start < 6 else -1
    turn_encoder(unit, step)
    position = start + step
    wait_for_text(unit, "meter1",
                  lambda s: sorted([w for w in s if w.kind == "QSlider"], key=lambda w: w.y)[0].text == str(position),
                  "the treble slider at %d" % position)
    # Treble in bits 7..4 and bass in bits 3..0, 2 dB a step, 7 for 0 dB.
    tone = ((position + 7) << 4) | 7
    wait_until(lambda: amps(unit, "tone") == (tone, tone), timeout=30,
               what="tone 0x%02X in both amplifiers (now %r)" % (tone, amps(unit, "tone")))
    speakers = [json.loads(m["frames"][1]) for m in
                web.call({"cmd": "received", "from": contracts.PORTS["MenuRequest"],
                          "topic": WEB.SpeakersTopic})["messages"]]
    assert speakers[-1]["TrebleDb"] == 2 * position and speakers[-1]["LowCutOn"] is True, speakers[-1]
    assert not ({"Display", "OriginFromFP"} & set(speakers[-1]))
    for name in ("panelmeter", "panelmenu", "rackd"):
        assert process(unit, name).running() and "ASSERT" not in process(unit, name).output(), name


def press_encoder_switch(unit, encoder):
    """Presses and releases the encoder's switch (expander A, pin 1, low while pressed)."""
    set_nested(unit, "main", ["i2c", "0", "0x3e", "inputs", "1"], 0)
    pressed = encoder.recv_until(lambda f: json.loads(f[1]).get("SwitchChange") == "SwitchPressed", timeout=10)
    set_nested(unit, "main", ["i2c", "0", "0x3e", "inputs", "1"], 1)
    encoder.recv_until(lambda f: json.loads(f[1]).get("SwitchChange") == "SwitchReleased", timeout=10)
    return pressed is not None


def test_a_zoomed_dolby_pair_shows_the_decoded_programme(unit, build_dir):
    client = unit.client("main")
    relayed = client.sub(contracts.tcp("MenuLink"), [HW.DolbyDetectedTopic])
    marker = client.sub(contracts.tcp("MenuLink"), [WEB.ApiMuteClusterTopic])
    layouts = client.sub(contracts.tcp("MenuLink"), [DECODER.ClusterTopic])
    encoder = client.sub(contracts.tcp("EncoderState"), [HW.EncoderStateTopic])
    to_main_menu(unit)
    # The Dolby stream's pair on the first two meters, both of one cluster: zoomable. The preset is
    # sent until then, and no longer: a preset ends the zoom.
    web = unit.standin("webapi")
    with open(os.path.join(ROOT, "Standins", "webapi", "presets", "stereo_programme.json")) as f:
        preset = json.load(f)[0]["payload"]
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.PresetConfigurationTopic, "payload": preset,
              "repeat": True})
    try:
        detected = relayed.recv_until(lambda f: json.loads(f[1])[:2] == ["Zoomable", "Zoomable"], timeout=60)
    finally:
        web.call({"cmd": "forget", "on": contracts.PORTS["Web"], "topic": WEB.PresetConfigurationTopic})
    assert detected is not None, "the pair was never zoomable"
    # Once the menu program relays a message sent after the last preset, it has taken them all.
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.ApiMuteClusterTopic, "payload": []})
    assert marker.recv_until(lambda f: True, timeout=15) is not None, "the marker was not relayed"

    # The encoder's focus starts on the first meter: its switch zooms that pair, the meter board
    # shows its Dolby meter page and the menu screen its Dolby programme page.
    def zoomed():
        press_encoder_switch(unit, encoder)
        try:
            return wait_until(lambda: find(texts(unit, "main"), "Exit Dolby"), timeout=5, interval=0.3,
                              what="the menu's Dolby page")
        except AssertionError:
            return False
    try:
        wait_until(zoomed, timeout=60, interval=0.5, what="the Dolby pages shown")
    except AssertionError:
        raise AssertionError("no Dolby page: " + process(unit, "panelmeter").output()[-2000:])

    # The decoded programme: its programmes on the menu screen, its metadata beside the meters.
    wait_for_text(unit, "main", lambda s: find(s, "Program - 4") and find(s, "Dolby E"),
                  "the Dolby E programmes on the menu screen", timeout=60)

    def metadata(shown):
        return [w.text for w in shown if w.kind == "QListView"]
    shown = wait_for_text(unit, "meter1", lambda s: "Bitstream Format\n20-bit Dolby E" in metadata(s),
                          "the decoded programme's metadata on the meter board", timeout=60)
    assert "Program Config.\n4 + 2x2" in metadata(shown), metadata(shown)
    # More than five rows: the page's own scroll bar beside the list.
    assert [w for w in shown if w.kind == "QScrollBar" and w.x >= 400], shown

    # The decoded programme's meters stand left of the list, one for each output of its layout.
    layout = None
    while True:
        frames = layouts.recv(2.0 if layout is None else 0.5)
        if frames is None:
            break
        layout = json.loads(frames[1])
    assert layout is not None, "no layout of the decoder relayed"
    meters = min(10, sum(c["NumberOfMeters"] for c in layout["Clusters"]))
    assert meters >= 2, layout
    shots = os.path.join(build_dir, "screenshots", "vunit")
    os.makedirs(shots, exist_ok=True)
    shown = []

    def drawn():
        shown[:] = bars(picture(unit, "meter1", os.path.join(shots, "panelmeter-dolby-meter.png"))[2])
        return len(shown) == meters and all(x < 240 for x, _ in shown)
    wait_until(drawn, timeout=30, interval=0.3, what="%d meters of the decoded programme" % meters)
    assert max(h for _, h in shown) > 20, shown
    for name in ("panelmeter", "panelmenu", "rackd", "decoderd"):
        assert process(unit, name).running() and "ASSERT" not in process(unit, name).output(), name
