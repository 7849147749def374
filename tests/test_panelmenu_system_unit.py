"""The menu screen in the virtual unit: the loudness meter page follows the
loudness calculation of a -23 dBFS tone, and the factory reset and reboot
pages run their commands inside the main board only."""

import os

import pytest

from conftest import wait_until
from test_panelmeter_unit import PRESET, picture
from touchscreens import find, tap_text, texts, wait_for_text
import unit as vunit
from Standins.common import contracts

# The contract families this file speaks.
WEB = contracts.WebServer

MAIN = "169.254.44.72"
CONFIG = {"ClusterId": 1, "LoudnessStandard": "EBU R128 (+9)", "Alarm": "Both", "AlarmTolerance": 1,
          "ReferenceLevel": -23, "Mode": "Continuous", "LoudnessWindow": "Momentary", "LoudnessWindowTime": 3,
          "LraWindow": 10, "OriginFromFP": False}
GREEN, BLACK = (72, 130, 14), (0, 0, 0)
# The loudness bar's picture on the 320x240 menu screen.
METER_X, METER_W, METER_H = 110, 92, 220
RESET_COMMANDS = ["rm /root/qor_sysapp/qor_mirno_ui/database/*.json",
                  "rm /root/qor_sysapp/qor_mirno_ui/database/tarvel_audio.db",
                  "rm /root/qor_sysapp/qor_mirno_ui/database/tarvel_presets.db",
                  "rm /run/shm/database/tarvel_audio.db",
                  "sh /root/qor_sysapp/qor_mirno_ui/sys_scripts/db_reset.sh",
                  "reboot"]


@pytest.fixture(scope="module")
def unit(module_unit, build_dir):
    if any(vunit.find_binary(build_dir, p) is None for p in ("panelmeter", "panelmenu", "rackd")):
        pytest.skip("panelmeter, panelmenu and rackd are not built in " + build_dir)
    module_unit.standin("procmon").call({"cmd": "status", "text": "Ok"})
    module_unit.start_programs(["loudness", "rackd", "panelmeter", "panelmenu"])
    # The menu's notices to the meter board are sent once: its link must be up first.
    meter = [p for p in module_unit.processes if p.name == "panelmeter"][-1]
    wait_until(lambda: holds_connection_to(meter.pid, contracts.PORTS["MenuLink"]), timeout=30,
               what="the meter board's link to the menu")
    return module_unit


def holds_connection_to(pid, port):
    """Whether the process holds an established TCP connection to that port."""
    try:
        inodes = {os.readlink("/proc/%d/fd/%s" % (pid, fd)) for fd in os.listdir("/proc/%d/fd" % pid)}
        with open("/proc/%d/net/tcp" % pid) as f:
            rows = [line.split() for line in f.read().splitlines()[1:]]
    except OSError:
        return False
    return any(r[3] == "01" and int(r[2].split(":")[1], 16) == port and "socket:[%s]" % r[9] in inodes
               for r in rows)


def menu_process(unit):
    return [p for p in unit.processes if p.name == "panelmenu"][-1]


def to_main_menu(unit):
    """From wherever the menu screen is: back until the main menu shows."""
    def at_main_menu():
        shown = texts(unit, "main")
        if find(shown, "Main Menu", "Label") and find(shown, "System \nOptions"):
            return True
        for back in ("Main Menu", "Back"):
            buttons = [w for w in find(shown, back) if "Label" not in w.kind]
            if buttons:
                # A recalled preset may bring the main menu back meanwhile.
                try:
                    tap_text(unit, "main", back, buttons[0].kind, timeout=1)
                except AssertionError:
                    pass
                break
        return False
    wait_until(at_main_menu, timeout=30, interval=0.3, what="the menu's main menu")


def bar_column(rows):
    """x of the middle of the loudness bar's green column, or None."""
    xs = [x for x in range(METER_X, METER_X + METER_W) if any(rows[y][x] == GREEN for y in range(METER_H))]
    return (xs[0] + xs[-1]) // 2 if xs else None


def bar_at_reference(rows):
    """The bar's top row lies right under the reference line: green below it, black above it."""
    x = bar_column(rows)
    if x is None:
        return False
    top = next(y for y in range(METER_H) if rows[y][x] == GREEN)
    line = rows[top - 1][x]
    return line not in (GREEN, BLACK) and abs(line[0] - line[1]) < 8 and rows[top - 2][x] == BLACK


def test_the_loudness_meter_page_reads_a_minus_23_tone(unit, build_dir):
    def at_minus_23(desc):
        fpga = desc.setdefault("spi", {}).setdefault("2.0", {"model": "fpga"})
        fpga.setdefault("inputs", {}).setdefault("analog", {})["level_db"] = -23.0
        return desc
    unit.edit_board_json("main", at_minus_23)
    # The loudness settings until the menu program has them, then the preset until rackd routes it
    # (either may be subscribed after the first message); a preset restarts the measurement.
    web = unit.standin("webapi")
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.SetLoudnessConfigurationTopic,
              "payload": CONFIG, "repeat": True})
    to_main_menu(unit)
    tap_text(unit, "main", "Loudness\nMenu")
    tap_text(unit, "main", "Loudness Meter")
    try:
        wait_for_text(unit, "main", lambda s: find(s, "LUFS", "QLabel"), "the loudness settings taken")
    finally:
        web.call({"cmd": "forget", "on": contracts.PORTS["Web"], "topic": WEB.SetLoudnessConfigurationTopic})
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": WEB.PresetConfigurationTopic, "payload": PRESET,
              "repeat": True})
    try:
        wait_until(lambda: [r.get("input") for r in ((unit.state("main", "rackd") or {}).get("fpga", {})
                                                     .get("routes", []))][:1] == ["analog"],
                   timeout=60, what="rackd routing the preset")
    finally:
        web.call({"cmd": "forget", "on": contracts.PORTS["Web"], "topic": WEB.PresetConfigurationTopic})
    # A recalled preset brings the main menu back, also one still on its way
    # after the stand-in stopped repeating it: walk to the page again then.
    def on_the_meter_page():
        to_main_menu(unit)
        try:
            tap_text(unit, "main", "Loudness\nMenu", timeout=5)
            tap_text(unit, "main", "Loudness Meter", timeout=5)
            wait_for_text(unit, "main", lambda s: find(s, "LU-M", "QLabel"), "the loudness meter page", timeout=5)
        except AssertionError:
            return False
        return True
    wait_until(on_the_meter_page, timeout=90, interval=0.5, what="the loudness meter page")

    def number(shown):
        # The large number: the label at the top left, over the unit's label.
        return [w for w in shown if w.kind == "QLabel" and w.x < METER_X and w.y < 50 and w.h >= 40]
    shown = wait_for_text(unit, "main", lambda s: [w.text for w in number(s)] == ["-23.0"],
                          "the loudness number at -23.0", timeout=60)
    assert find(shown, "LU-M", "QLabel"), shown

    # The bar stands at the reference, and the number's background is green (within one LU of it).
    big = number(shown)[0]
    shots = os.path.join(build_dir, "screenshots", "vunit")
    os.makedirs(shots, exist_ok=True)
    seen = []

    def pictured():
        seen[:] = [picture(unit, "main", os.path.join(shots, "panelmenu-loudness-meter.png"))[2]]
        return bar_at_reference(seen[0])
    wait_until(pictured, timeout=30, interval=0.3, what="the loudness bar at the reference")
    assert seen[0][big.y + 3][big.x + 3] == GREEN
    assert menu_process(unit).running() and "ASSERT" not in menu_process(unit).output()


def reset_script(unit):
    return os.path.join(unit.board("main").dir, "root", "qor_sysapp", "qor_mirno_ui", "sys_scripts", "db_reset.sh")


def confirm(unit, question_button):
    to_main_menu(unit)
    tap_text(unit, "main", "System \nOptions")
    tap_text(unit, "main", question_button)
    tap_text(unit, "main", "Yes")


def menu_commands(unit, board):
    """The commands the menu program ran on a board, with what the board's stand-ins recorded."""
    return [line for line in unit.commands(board)
            if line in RESET_COMMANDS or line.startswith("[stand-in] reboot")]


def test_factory_reset_and_reboot_run_inside_the_main_board_only(unit):
    database = os.path.join(unit.board("main").dir, "root", "qor_sysapp", "qor_mirno_ui", "database")
    os.makedirs(database, exist_ok=True)
    for name in ("presets.json", "tarvel_audio.db", "tarvel_presets.db"):
        with open(os.path.join(database, name), "w") as f:
            f.write("{}")
    meter = [p for p in unit.processes if p.name == "panelmeter"][-1]

    # Without its script the reset stops at the script, says so and offers the way back; no reboot.
    confirm(unit, "Factory \nReset")
    wait_for_text(unit, "main", lambda s: any("The command failed:" in w.text for w in s) and find(s, "Back"),
                  "the failed reset reported")
    assert menu_commands(unit, "main") == RESET_COMMANDS[:5]
    assert sorted(os.listdir(database)) == []

    # Reboot: only "reboot", taken by the main board's stand-in.
    tap_text(unit, "main", "Back")
    confirm(unit, "System \nReboot")
    wait_until(lambda: menu_commands(unit, "main")[5:] == ["reboot", "[stand-in] reboot"], timeout=15,
               what="the reboot run in the main board")
    # The meter board's program ends on a notice. The failed reset's notice is
    # followed at once by the way back to the meters, and when both come in one
    # read of the meter board the newer page wins; the reboot's stands alone.
    wait_until(lambda: not meter.running(), timeout=15, what="the meter program ending on the notice")
    shown = texts(unit, "main")
    assert any("The system will reboot now." in w.text for w in shown) and not find(shown, "Back"), shown

    # The pages end in their notice, so a new menu program for the reset, with its script in place.
    menu_process(unit).stop()
    os.makedirs(os.path.dirname(reset_script(unit)), exist_ok=True)
    with open(reset_script(unit), "w") as f:
        f.write("echo reset >> /root/qor_sysapp/db_reset.ran\n")
    with open(os.path.join(database, "presets.json"), "w") as f:
        f.write("{}")
    unit.start_programs(["panelmenu"])
    confirm(unit, "Factory \nReset")
    wait_until(lambda: len(menu_commands(unit, "main")) == 7 + 7, timeout=15, what="the whole reset sequence")
    assert menu_commands(unit, "main")[7:] == RESET_COMMANDS[:5] + ["reboot", "[stand-in] reboot"]
    with open(os.path.join(unit.board("main").dir, "root", "qor_sysapp", "db_reset.ran")) as f:
        assert f.read() == "reset\n"
    assert os.listdir(database) == []
    shown = texts(unit, "main")
    assert any("Setting system to factory default." in w.text for w in shown) and not find(shown, "Back"), shown

    # Nothing of it ran on the meter board.
    assert menu_commands(unit, "meter1") == [] and not any("reboot" in c for c in unit.commands("meter1"))
    assert "ASSERT" not in menu_process(unit).output()
