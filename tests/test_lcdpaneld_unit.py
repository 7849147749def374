"""The display manager in the virtual unit: channel screens, buttons, partner
labels and the setup menu, seen through the display controller, the web/API
server and the main board's files."""

import hashlib
import json
import os

import pytest

from conftest import wait_until
from Standins.common import contracts
from Standins.webapi import webapi

# The contract families this file speaks.
WEB = contracts.WebServer
PANELS = contracts.Panels
DISPLAY = contracts.DisplayManager
MESSAGING = contracts.Messaging

PEERS = ("procmon", "webapi", "fpio", "gpiopins", "dispctl", "meterpub", "usbstick")
PRODUCT = "qOR_MIRNO"  # its presets file is presets-mirno.zdb
SYSINFO = [{"QORproduct": PRODUCT, "QORmodel": 16, "QORversion": "2.1", "QORserial": "123456",
            "QORip_address": "169.254.44.72", "QORip_mask": "255.255.0.0", "QORip_gtw": "169.254.0.1",
            "QORip_dns": "169.254.0.2"}]
MUTED = {2, 7}  # channel screens the web configuration mutes


def config_element(screen, mute):
    return {"QORscreen": str(screen), "QORportLabel1": "   ", "QORportLabel2": "Ch%d" % screen,
            "QORmixType": "QORmixMono", "QORmixMono": "Left Front", "assignQORport": "QORportMA",
            "QORportMA": str(screen), "QORmute": str(mute), "QORpreset": "2"}


class Panel:
    """The unit's stand-ins as the tests use them."""

    def __init__(self, unit):
        self.unit = unit

    def call(self, name, cmd):
        return self.unit.standin(name).call(cmd)

    def dump(self):
        return self.call("dispctl", {"cmd": "dump"})["state"]

    def screen(self, n):
        return self.dump()["screens"][n]

    def wait_screen(self, n, what, **expected):
        return wait_until(lambda: all(self.screen(n).get(k) == v for k, v in expected.items()),
                          timeout=10, what=what)

    def control(self, topic, payload, repeat=False):
        self.call("webapi", {"cmd": "publish", "on": WEB.ControlEndpointName, "topic": topic, "payload": payload,
                             "repeat": repeat})

    def press(self, pos, hold=False):
        self.call("fpio", {"cmd": "button", "pos": pos, "hold": hold})

    def page(self):
        self.call("fpio", {"cmd": "page"})

    def events(self, topic, since=0):
        answer = self.call("webapi", {"cmd": "received", "from": DISPLAY.StatusName, "topic": topic,
                                      "since": since})
        return [json.loads(m["frames"][1]) for m in answer["messages"]]

    def event_count(self):
        return self.call("webapi", {"cmd": "received"})["count"]

    def manager(self):
        return [p for p in self.unit.processes if p.name == "lcdpaneld"][0]

    def configure(self):
        """The web configuration of a 16-screen unit with the master on, taken once the manager listens."""
        self.control(WEB.SysInfoTopic, SYSINFO, repeat=True)
        options = [{"qORmeters_enable": "Y", "qORmaster_enable": "Y"}]

        def options_taken():
            self.control(WEB.SysConfigOptionsTopic, options)
            return self.dump()["master_volume"] is not None

        # Options with the master on send its volume: then the manager listens.
        wait_until(options_taken, timeout=15, interval=0.5, what="the manager taking the options")
        self.control(WEB.SysConfigTopic, [config_element(s, 1 if s in MUTED else 0) for s in range(1, 17)])
        self.wait_screen(1, "the configured labels", line1="MA-1", line2="Ch1")


@pytest.fixture(scope="module")
def panel(build_dir, tmp_path_factory):
    from conftest import UnitMaker
    if not os.path.exists(os.path.join(build_dir, "App", "lcdpaneld", "lcdpaneld")):
        pytest.skip("lcdpaneld is not built in %s" % build_dir)
    maker = UnitMaker(build_dir, str(tmp_path_factory.mktemp("units")))
    try:
        unit = maker(meters=0, programs=PEERS + ("partner", "lcdpaneld"))
        p = Panel(unit)
        p.configure()
        yield p
    finally:
        maker.stop_all()


def test_screens_show_labels_mutes_meters_and_master_volume(panel):
    peaks = [-100 * (i + 1) for i in range(16)]
    panel.call("meterpub", {"cmd": "levels", "peak": peaks, "average": [p - 500 for p in peaks]})
    panel.call("fpio", {"cmd": "knob", "pot": 15, "value": 200, "array": "volume"})
    wait_until(lambda: panel.dump()["meters"]["peak"] == peaks and panel.dump()["master_volume"] == 200,
               timeout=10, what="meters and master volume on the display")
    state = panel.dump()
    assert state["screens"][0]["line1"] == "MASTER"
    for s in range(1, 16):  # screen 16 belongs to the master
        assert (state["screens"][s]["line1"], state["screens"][s]["line2"]) == ("MA-%d" % s, "Ch%d" % s)
        assert state["screens"][s]["mute"] == (1 if s in MUTED else 0), s
    assert state["meters"]["average"] == [p - 500 for p in peaks]
    assert state["meters"]["position"][:15] == [2] * 15
    assert state["errors"] == 0
    path = panel.call("dispctl", {"cmd": "picture"})["path"]
    with open(path, "rb") as f:
        assert f.read(8) == b"\x89PNG\r\n\x1a\n"


def test_buttons_mute_and_solo_and_report_to_the_web_server(panel):
    since = panel.event_count()
    before = panel.screen(3)["mute"]
    panel.press(2)
    panel.wait_screen(3, "screen 3 toggled", mute=1 - before)
    status = wait_until(lambda: [e for e in panel.events(PANELS.MuteStatusTopic, since) if e["pb_id"] == 3],
                        what="MuteStatus of button 3")[-1]
    assert status["QORmute"] == 1 - before
    assert status["QORmute_status"][2] == 1 - before
    panel.press(4, hold=True)
    wait_until(lambda: [panel.screen(s)["mute"] for s in range(1, 16)] == [0 if s == 5 else 1 for s in range(1, 16)],
               what="screen 5 solo")
    solo = wait_until(lambda: [e for e in panel.events(PANELS.MuteStatusTopic, since) if e["pb_id"] == 5],
                      what="MuteStatus of the solo")[-1]
    assert solo["QORmute_status"][:15] == [0 if i == 4 else 1 for i in range(15)]
    panel.press(15)  # the master
    panel.wait_screen(0, "master muted", mute=1)


def test_partner_labels_appear_and_leave_mutes_alone(panel):
    assert wait_until(lambda: panel.call("partner", {"cmd": "requests"})["requests"], what="start-up notice")[0][
        "frames"] == ['{"Sys":"Startup Done"}']
    mute = panel.screen(6)["mute"]
    labels = [dict(config_element(6, 1 - mute), QORportLabel1="Guest", QORportLabel2="Mic 2")]
    panel.call("partner", {"cmd": "labels", "labels": labels, "repeat": True})
    panel.wait_screen(6, "the partner's labels", line1="Guest", line2="Mic 2")
    assert panel.screen(6)["mute"] == mute
    # The gateway sends the set again every second; the manager forwards it once.
    wait_until(lambda: panel.manager().output().count("DispMgr: Halvik data Received") >= 3, what="repeated sets")
    assert len(panel.events(DISPLAY.GatewayItemTopic)) == 1
    panel.call("partner", {"cmd": "forget"})


def menu_items(panel, since):
    return [(e["pb_id"], e["sub_id"]) for e in panel.events(DISPLAY.MenuItemTopic, since)]


@pytest.mark.parametrize("buttons, item", [
    ([1, 3], (1, 3)),
    ([4, 1], (4, 8)),
    ([6, 1], (6, 1)),
    ([6, 2], (6, 2)),
    ([2, 1], (8, 8)),
    ([3, 1], (8, 8)),
    ([5, 2], (5, 2)),
])
def test_setup_menu_walks_its_items(panel, buttons, item):
    since = panel.event_count()
    panel.page()
    panel.wait_screen(1, "the top menu", line1=" Set   ", line2="Preset ")
    for b in buttons:
        panel.press(b - 1)
    assert wait_until(lambda: menu_items(panel, since), what="the menu's answer") == [item]


def test_usb_item_with_the_stick_out(panel):
    panel.call("usbstick", {"cmd": "remove"})
    try:
        since = panel.event_count()
        panel.page()
        panel.wait_screen(1, "the top menu", line1=" Set   ")
        panel.press(4)
        panel.wait_screen(1, "the USB question", line1="Rd USB")
        panel.press(1)
        wait_until(lambda: (panel.dump()["words"] or {}).get("line1") == "Error: No USB: Try Again",
                   what="the no-stick message")
        assert wait_until(lambda: menu_items(panel, since), what="the menu's answer") == [(5, 8)]
    finally:
        panel.call("usbstick", {"cmd": "insert"})


def host_file_digest(path):
    try:
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    except OSError:
        return None


def write_prefix_files(main):
    sysapp = os.path.join(main.dir, "root", "qor_sysapp")
    os.makedirs(sysapp, exist_ok=True)
    with open(os.path.join(sysapp, "setip_boot_prefix_file"), "w") as f:
        f.write("auto eth0\niface eth0 inet static\n")
    with open(os.path.join(sysapp, "setip_resolv_prefix_file"), "w") as f:
        f.write("# unit\n")
    return sysapp


def dial_address(panel, item_knob, item_name, octets):
    """Opens the address editor and turns knob 1 to the item and knobs 2 to 5 to the octets."""
    panel.page()
    panel.wait_screen(1, "the top menu", line1=" Set   ")
    panel.press(6)
    panel.wait_screen(1, "the address editor", line1="ADDR")
    for pot, value in enumerate((item_knob,) + tuple(octets)):
        panel.call("fpio", {"cmd": "knob", "pot": pot, "value": value, "array": "linear"})
    panel.wait_screen(1, "the item", line1=item_name)
    for screen, octet in enumerate(octets, start=2):
        panel.wait_screen(screen, "the knob octets", line2=str(octet))


def test_set_address_refuses_an_address_of_all_zeros(panel):
    sysapp = write_prefix_files(panel.unit.board("main"))
    dial_address(panel, 6, "Addr-->", (0, 0, 0, 0))
    panel.press(6)  # save
    panel.wait_screen(1, "the refusal", line1="Bad", line2="Addr")
    since = panel.event_count()
    panel.press(5)  # cancel
    assert wait_until(lambda: menu_items(panel, since), what="the menu's answer") == [(7, 8)]
    # The refused save wrote no working copy.
    assert not os.path.exists(os.path.join(sysapp, "tmp_interfaces"))


def test_set_address_writes_the_main_boards_network_files_and_reboots(panel):
    unit = panel.unit
    main = unit.board("main")
    host_before = [host_file_digest(p) for p in ("/etc/network/interfaces", "/etc/resolv.conf")]
    write_prefix_files(main)
    dial_address(panel, 70, "Mask-->", (255, 255, 255, 0))
    panel.press(6)  # save
    panel.press(7)  # exit and reboot
    wait_until(lambda: any(line.split()[-1:] == ["reboot"] for line in unit.commands("main")),
               what="the reboot")
    code, interfaces = unit.run("main", ["cat", "/etc/network/interfaces"])
    assert code == 0
    assert interfaces == ("auto eth0\niface eth0 inet static\naddress 169.254.44.72\nnetmask 255.255.255.0\n"
                          "gateway 169.254.0.1\ndns-nameservers 169.254.0.2\n")
    code, resolv = unit.run("main", ["cat", "/etc/resolv.conf"])
    assert (code, resolv) == (0, "# unit\nnameserver 169.254.0.2\n")
    assert [host_file_digest(p) for p in ("/etc/network/interfaces", "/etc/resolv.conf")] == host_before


def test_without_the_gateway_the_manager_still_beats_and_serves_buttons(make_unit, build_dir):
    if not os.path.exists(os.path.join(build_dir, "App", "lcdpaneld", "lcdpaneld")):
        pytest.skip("lcdpaneld is not built in %s" % build_dir)
    # An unconfigured server: the manager waits for it.
    unit = make_unit(meters=0, programs=())
    with open(unit.sim_path("main", "standins", "webapi.configuration.json"), "w") as f:
        f.write("[]")
    unit.start_programs(PEERS + ("lcdpaneld",))
    panel = Panel(unit)
    manager = panel.manager()

    def beats():
        return [b for b in unit.standin("procmon").call({"cmd": "beats"})["beats"] if b["name"] == "DisplayManager"]

    # Before any control message it waits, answering the status with beats.
    wait_until(lambda: len(beats()) >= 2, what="beats while waiting for the web server")
    assert "Web Config" not in manager.output() and manager.running()
    panel.configure()
    wait_until(lambda: "Halvik Srv did not take the start-up notice" in manager.output(), what="the notice timing out")
    first = len(beats())
    wait_until(lambda: len(beats()) >= first + 3, timeout=15, what="three more beats")
    since = panel.event_count()
    panel.press(0)
    wait_until(lambda: [e for e in panel.events(PANELS.MuteStatusTopic, since) if e["pb_id"] == 1],
               what=PANELS.MuteStatusTopic)
    assert manager.running()
    # A status without its payload is malformed input: the manager closes down cleanly.
    unit.standin("procmon").call({"cmd": "status", "frames": [MESSAGING.SysStatusTopic]})
    assert wait_until(lambda: not manager.running(), what="the manager ending") and manager.returncode == 0
    out = manager.output()
    assert "DispMgr: Dispatcher Exit Error, index 0" in out and "DispMgr: Terminating" in out


def test_a_fresh_unit_shows_the_servers_configuration(make_unit, build_dir):
    if not os.path.exists(os.path.join(build_dir, "App", "lcdpaneld", "lcdpaneld")):
        pytest.skip("lcdpaneld is not built in %s" % build_dir)
    # As scripts/run.sh starts it: nobody configures the panel but the server itself.
    unit = make_unit(meters=0, programs=PEERS + ("partner", "lcdpaneld"))
    panel = Panel(unit)
    shipped = {m["topic"]: m["payload"] for m in webapi.load_configuration(webapi.CONFIGURATION_FILE)}
    assert shipped[WEB.SysConfigOptionsTopic][0]["qORmaster_enable"] == "Y"
    # With the master on, the master takes the last screen's place: 15 channel screens.
    for n, element in enumerate(shipped[WEB.SysConfigTopic][:15], start=1):
        panel.wait_screen(n, "screen %d with the shipped labels" % n, line1="MA-%s" % element["QORportMA"],
                          line2=element["QORportLabel2"], mute=0)
    panel.wait_screen(0, "the master screen", line1="MASTER")
    wait_until(lambda: panel.dump()["master_volume"] is not None, what="the master volume")
    assert "Web Config" in panel.manager().output()
