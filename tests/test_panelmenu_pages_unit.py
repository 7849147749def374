"""End to end on the virtual unit: the operator taps "Audio Preset" on the menu
screen, then a preset; the menu program asks the web server for it, and the
recalled preset reaches rackd's routing and both meter boards. A source chosen
the same way is asked for with "SourceSelect" and the server's answer is
relayed. The shipped presets' names show whole on their buttons on both menu
screens."""

import json
import os

import pytest

from conftest import wait_until
from test_panelmeter_unit import read_png
from touchscreens import find, tap_text, texts, wait_for_text
import unit as vunit
from Standins.common import contracts

# The contract families this file speaks.
WEB = contracts.WebServer
PANELS = contracts.Panels

MAIN = contracts.MAIN_ADDRESS
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def tap(unit, x, y):
    """Taps the menu screen and waits until the program took the request."""
    unit.tap("main", x, y)


def test_a_preset_chosen_on_the_menu_screen_is_recalled(make_unit, build_dir):
    if any(vunit.find_binary(build_dir, p) is None for p in ("panelmeter", "panelmenu", "rackd")):
        pytest.skip("panelmeter, panelmenu and rackd are not built in " + build_dir)
    unit = make_unit(meters=2, programs=("procmon", "webapi", "loudness", "fpio"))
    unit.standin("procmon").call({"cmd": "status", "text": "Ok"})
    unit.start_programs(["rackd", "panelmeter", "panelmenu"])
    client = unit.client("main")
    relayed = client.sub(contracts.tcp("MenuLink"), [PANELS.WebHwConfigTopic])
    web = unit.standin("webapi")
    menu = [p for p in unit.processes if p.name == "panelmenu"][-1]

    # The presets are listed by name: the second button holds the second name.
    offer = []
    for file in sorted(os.listdir(os.path.join(ROOT, "Standins", "webapi", "presets"))):
        with open(os.path.join(ROOT, "Standins", "webapi", "presets", file)) as f:
            payload = json.load(f)[0]["payload"]
        offer.append({"Name": payload["PresetName"], "Id": payload["PresetId"]})
    names = [p["Name"] for p in offer]
    chosen = sorted(names)[1]

    # The offer once more, then a message the menu relays: once that is relayed, the menu program
    # has the presets (one socket, in order).
    speakers = client.sub(contracts.tcp("MenuLink"), [WEB.SpeakersTopic])

    def offered():
        web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.AvailablePresetsTopic,
                  "payload": {"Presets": offer}})
        web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.SpeakersTopic,
                  "payload": {"SpeakerMute": "Never"}})
        return speakers.recv(0.3) is not None
    wait_until(offered, timeout=30, what="the menu program listening to the web server")

    # "Audio Preset" on the main menu, then the second preset button.
    tap(unit, 80, 85)
    tap(unit, 235, 76)
    recalls = lambda: web.call({"cmd": "received", "from": contracts.PORTS["MenuRequest"],  # noqa: E731
                                "topic": PANELS.PresetRecallTopic})["messages"]
    try:
        wait_until(lambda: recalls(), timeout=20, what="the menu's PresetRecall at the web server")
    except AssertionError:
        raise AssertionError("no PresetRecall: " + menu.output()[-3000:])
    recall = recalls()[0]
    asked = json.loads(recall["frames"][1])
    assert asked["Preset"] == chosen, (recall, menu.output()[-2000:])
    assert asked["Id"] == [p["Id"] for p in offer if p["Name"] == chosen][0]
    frames = relayed.recv_until(lambda f: json.loads(f[1]).get("Name", {}).get("Preset") == chosen, timeout=30)
    assert frames is not None, menu.output()[-2000:]
    # rackd routes the chosen preset's first meter from its source.
    preset = None
    for file in os.listdir(os.path.join(ROOT, "Standins", "webapi", "presets")):
        with open(os.path.join(ROOT, "Standins", "webapi", "presets", file)) as f:
            candidate = json.load(f)[0]["payload"]
        if candidate["PresetName"] == chosen:
            preset = candidate
    bank = {"Sfp-1": "sdi_a", "Madi": "madi"}.get(preset["MeterSet"]["1"]["Source"]["Type"])
    if bank is not None:
        wait_until(lambda: [r.get("input") for r in (unit.state("main", "rackd") or {}).get("fpga", {})
                            .get("routes", [])][:1] == [bank], timeout=60, what="rackd routing the chosen preset")

    # Back to the main menu, "Source Select", then "SDI SFP-2": the menu asks the web server for
    # that source, and the server's answer reaches the meter boards as a source selection.
    sources = lambda: web.call({"cmd": "received", "from": contracts.PORTS["MenuRequest"],  # noqa: E731
                                "topic": PANELS.SourceSelectTopic})["messages"]
    wanted = {"SourceType": "Sfp-2.Sdi.Sdi-1"}

    def chosen_source():
        return any(json.loads(m["frames"][1]) == wanted for m in sources())

    # The walk again while the selection has not arrived: a tap that lands while the
    # menu still switches pages after the recall is lost.
    for _ in range(4):
        tap(unit, 240, 26)
        tap(unit, 240, 85)
        tap(unit, 235, 76)
        try:
            wait_until(chosen_source, timeout=10, what="the menu's SourceSelect at the web server")
            break
        except AssertionError:
            continue
    assert chosen_source(), (sources(), menu.output()[-2000:])
    frames = relayed.recv_until(lambda f: json.loads(f[1]).get("SourceSelect") is True, timeout=30)
    assert frames is not None, menu.output()[-2000:]
    assert json.loads(frames[1])["SourceSelectParams"] == {"SourceType": "Sfp-2.Sdi.Sdi-1"}
    assert menu.running() and "ASSERT" not in menu.output()


def shipped_names():
    folder = os.path.join(ROOT, "Standins", "webapi", "presets")
    names = []
    for file in sorted(os.listdir(folder)):
        with open(os.path.join(folder, file)) as f:
            names.append(json.load(f)[0]["payload"]["PresetName"])
    return names


@pytest.mark.parametrize("program", ["panelmenu", "panelmenu-b"])
def test_the_shipped_preset_names_show_whole_on_their_buttons(make_unit, build_dir, program):
    path = vunit.find_binary(build_dir, program)
    if path is None:
        pytest.skip(program + " is not built in " + build_dir)
    unit = make_unit(meters=1, programs=("procmon", "webapi"))
    unit.spawn("main", [path], label=program)
    names = shipped_names()
    tap_text(unit, "main", "Audio \nPreset")
    shown = wait_for_text(unit, "main", lambda s: all(find(s, n) for n in names), "the shipped presets listed")
    shots = os.path.join(build_dir, "screenshots", "vunit")
    os.makedirs(shots, exist_ok=True)
    picture = os.path.join(shots, "%s-shipped-presets.png" % program)
    unit.picture("main", picture)
    width, height, rows = read_png(picture)
    assert "%dx%d" % (width, height) == vunit.SCREEN_SIZES[program]

    # Inside border and padding, a name that fits sits in the middle with
    # room on both sides; a cut one touches an edge, or both.
    inset = 5
    for name in names:
        button = find(shown, name)[0]
        left, right = button.x + inset, button.x + button.w - inset
        ink = [x for x in range(left, right)
               if any(sum(rows[y][x]) < 150 for y in range(button.y + inset, button.y + button.h - inset))]
        assert ink, (name, button)
        margins = ink[0] - left, right - 1 - ink[-1]
        assert min(margins) >= 4 and abs(margins[0] - margins[1]) <= 3, \
            "%r does not fit its button: %d and %d pixels beside its ink" % ((name,) + margins)


# The preset buttons' fill (style "SandWhite"): "Sand", and "SandLight" when checked.
SAND, SAND_LIGHT = (191, 144, 0), (255, 229, 153)


def checked_buttons(picture, shown, names):
    """The names whose button the picture shows checked, by the fill inside the border."""
    _, _, rows = read_png(picture)
    checked = []
    for name in names:
        button = find(shown, name)[0]
        fill = [tuple(rows[y][x][:3]) for y in range(button.y + 5, button.y + button.h - 5)
                for x in range(button.x + 5, button.x + button.w - 5)]
        light, dark = fill.count(SAND_LIGHT), fill.count(SAND)
        assert light + dark > len(fill) // 2, "%r: no button fill in the picture" % name
        if light > dark:
            checked.append(name)
    return checked


def server_rounds(web, speakers):
    """Two rounds of the web server's repeats: whatever it repeats (sent before a
    marker of its own in each round) has reached the menu program."""
    web.call({"cmd": "publish", "topic": WEB.SpeakersTopic, "payload": {"SpeakerMute": "Never"}, "repeat": True})
    for _ in range(2):
        assert speakers.recv_until(lambda f: True, timeout=30) is not None
    web.call({"cmd": "forget", "topic": WEB.SpeakersTopic})


@pytest.mark.parametrize("program", ["panelmenu", "panelmenu-b"])
def test_a_preset_recalled_from_the_web_is_checked_on_the_preset_page(make_unit, build_dir, program):
    path = vunit.find_binary(build_dir, program)
    if path is None:
        pytest.skip(program + " is not built in " + build_dir)
    unit = make_unit(meters=1, programs=("procmon", "webapi"))
    client = unit.client("main")
    relayed = client.sub(contracts.tcp("MenuLink"), [PANELS.WebHwConfigTopic])
    speakers = client.sub(contracts.tcp("MenuLink"), [WEB.SpeakersTopic])
    unit.spawn("main", [path], label=program)
    web = unit.standin("webapi")
    names = shipped_names()
    tap_text(unit, "main", "Audio \nPreset")
    wait_for_text(unit, "main", lambda s: all(find(s, n) for n in names), "the shipped presets listed")
    shots = os.path.join(build_dir, "screenshots", "vunit")
    os.makedirs(shots, exist_ok=True)

    # The first preset last: a page put back on its first preset shows the others wrong.
    for name in sorted(names, reverse=True):
        assert web.call({"cmd": "recall", "name": name})["ok"]
        # One recall, as the web UI sends it.
        web.call({"cmd": "forget", "topic": WEB.PresetConfigurationTopic})
        taken = relayed.recv_until(lambda f: json.loads(f[1]).get("Name", {}).get("Preset") == name, timeout=30)
        assert taken is not None, "the menu program never took the recall of %r" % name
        server_rounds(web, speakers)
        # The recall showed the main menu; the preset page shows the recalled preset checked.
        tap_text(unit, "main", "Audio \nPreset")
        shown = wait_for_text(unit, "main", lambda s: all(find(s, n) for n in names), "the preset page")
        picture = os.path.join(shots, "%s-web-recalled-%s.png" % (program, names.index(name)))
        unit.picture("main", picture)
        assert checked_buttons(picture, shown, names) == [name], picture


def test_the_preset_page_opened_after_a_web_recall_stays(make_unit, build_dir):
    """The server sends one recall: the preset page the operator opens after it, and a
    preset picked there, stay on the screen."""
    path = vunit.find_binary(build_dir, "panelmenu")
    if path is None:
        pytest.skip("panelmenu is not built in " + build_dir)
    unit = make_unit(meters=1, programs=("procmon", "webapi"))
    client = unit.client("main")
    relayed = client.sub(contracts.tcp("MenuLink"), [PANELS.WebHwConfigTopic])
    speakers = client.sub(contracts.tcp("MenuLink"), [WEB.SpeakersTopic])
    unit.spawn("main", [path], label="panelmenu")
    web = unit.standin("webapi")
    names = shipped_names()
    wait_for_text(unit, "main", lambda s: find(s, "Audio \nPreset"), "the main menu")

    def taken(name):
        return relayed.recv_until(lambda f: json.loads(f[1]).get("Name", {}).get("Preset") == name, timeout=30)

    assert web.call({"cmd": "recall", "name": names[1]})["ok"]
    assert taken(names[1]) is not None
    tap_text(unit, "main", "Audio \nPreset")
    wait_for_text(unit, "main", lambda s: all(find(s, n) for n in names), "the preset page")
    server_rounds(web, speakers)
    shown = texts(unit, "main")
    assert find(shown, "Audio Preset"), shown

    # A preset picked there: the server's answer leaves the page shown, with that preset checked.
    tap_text(unit, "main", names[2])
    assert taken(names[2]) is not None
    server_rounds(web, speakers)
    shown = texts(unit, "main")
    assert find(shown, "Audio Preset"), shown
    picture = os.path.join(build_dir, "screenshots", "vunit", "panelmenu-picked-after-web-recall.png")
    os.makedirs(os.path.dirname(picture), exist_ok=True)
    unit.picture("main", picture)
    assert checked_buttons(picture, shown, names) == [names[2]], picture
