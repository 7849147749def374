"""The unit's Python extension modules driven from Python 3: the flash module
on the simulated configuration flash, discovery and management settings
between two boards on the internal network, and the retired SFP report."""

import json
import os
import subprocess

import pytest

from conftest import ROOT, TestUnit, UnitMaker, wait_until

PYTHON = "/usr/bin/python3"
DRIVER = os.path.join(ROOT, "tests", "module_driver.py")
RESPONDER = os.path.join(ROOT, "Standins", "discovery", "responder.py")

DONE, DEAD_ERASE, DEAD_PROGRAM, DEAD_VERIFY = 0x12345678, 0xDEAD0001, 0xDEAD0002, 0xDEAD0003
ERASE, PROGRAM, VERIFY, BLANK = 0xAA550001, 0xAA550002, 0xAA550003, 0xAA550004

MAIN_MGMT, PEER_MGMT = "192.168.50.10", "192.168.50.20"
PROM = json.dumps({"Serial Number": "A00017", "Unit Name": "Test Rack"})


def module_dir(build_dir):
    path = os.path.join(build_dir, "python")
    for name in ("pyfpgaflash", "qorbeacon", "pysfpprobe"):
        if not os.path.exists(os.path.join(path, name + ".so")):
            pytest.skip("%s is not built in %s" % (name, build_dir))
    return path


def drive(unit, build_dir, steps, board="main", timeout=60):
    """Runs the steps in a driver inside the board: (results, output)."""
    code, out = unit.run(board, [PYTHON, DRIVER, module_dir(build_dir), json.dumps(steps)], timeout=timeout)
    assert code == 0, out
    last = [line for line in out.splitlines() if line.startswith("RESULTS ")]
    assert last, out
    return json.loads(last[-1][len("RESULTS "):]), out


def flash(function, *args):
    return {"call": "pyfpgaflash." + function, "args": list(args)}


def beacon(function, *args, **kwargs):
    return {"call": "qorbeacon." + function, "args": list(args), "kwargs": kwargs}


def results(answers):
    return [a.get("result", a.get("error")) for a in answers]


@pytest.fixture(scope="module")
def unit(build_dir, tmp_path_factory):
    """A main board and a second unit's main board ("peer") on one internal
    network, each with a management address and a discovery responder."""
    module_dir(build_dir)
    maker = UnitMaker(build_dir, str(tmp_path_factory.mktemp("units")))
    from conftest import _skip_without_sandbox
    _skip_without_sandbox()
    u = TestUnit("pm%d" % os.getpid(), meters=0, build_dir=build_dir,
                 log_dir=str(tmp_path_factory.mktemp("logs")))
    u.board_specs.append(("peer", "169.254.60.10"))
    maker.units.append(u)
    try:
        u.start()
        for name, address in (("main", MAIN_MGMT), ("peer", PEER_MGMT)):
            b = u.board(name)
            b.ip("addr", "add", address + "/24", "brd", "+", "dev", "eth0", "label", "eth0:0")
            os.makedirs(os.path.join(b.dir, "root", "qor_sysapp", "qor_mirno_ui", "configs"), exist_ok=True)
            u.spawn(name, [PYTHON, RESPONDER, "--control", u.control_endpoint("responder-" + name),
                           "--record", os.path.join(b.sim_root, "standins", "responder.records")],
                    label="responder-" + name, standin=True)
            u.wait_control("responder-" + name, u.processes[-1])
        main = u.board("main")
        main.ip("route", "add", "default", "via", "192.168.50.1", "dev", "eth0")
        with open(os.path.join(main.dir, "resolv.conf"), "w") as f:
            f.write("# test\nnameserver 192.168.50.53 # primary\nnameserver 192.168.50.54\n")
        yield u
    finally:
        maker.stop_all()


def set_flash(unit, **values):
    """The flash's description in the main board's board.json (merged over the default)."""
    unit.edit_board_json("main", lambda d: dict(d, spi={"2.1": dict({"model": "config_flash"}, **values)}))


def put_file(unit, name, data):
    with open(os.path.join(unit.board("main").dir, "root", name), "wb") as f:
        f.write(data)
    return "/root/" + name


def progress_words(unit):
    with open(os.path.join(unit.board("main").dir, "shm", "fpga_pgm_progress"), "rb") as f:
        data = f.read()
    return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data), 4)]


# ---- flash ------------------------------------------------------------------

def test_flash_programs_verifies_and_erases_with_progress_words(unit, build_dir):
    set_flash(unit, bytes={"70000": 0})
    image = put_file(unit, "image.bit", bytes((i * 13 + 5) & 0xFF for i in range(1000)))
    other = put_file(unit, "other.bit", bytes((i * 13 + 5) & 0xFF for i in range(999)) + b"\x00")
    answers, out = drive(unit, build_dir, [
        flash("qORqspi_fDevOpen"), flash("qORqspi_fDevId"), flash("qORqspi_fBlankchk"), flash("qORqspi_fErase"),
        flash("qORqspi_fBlankchk"), flash("qORqspi_fProgram", image), flash("qORqspi_fVerify", image, 1),
        flash("qORqspi_fVerify", other, 0), flash("qORqspi_fDevClose")])
    assert results(answers) == [0, 0, -6, 0, 0, 0, 0, -5, 0]
    assert "MEM SIZE 256Mb 19" in out
    assert out.count("Page #: ") == 4
    assert progress_words(unit) == [BLANK, 0xDEAD0004, ERASE, DONE, BLANK, DONE, PROGRAM, DONE, VERIFY, DONE,
                                     VERIFY, DEAD_VERIFY]


@pytest.mark.parametrize("size, expected, words", [
    (16 * 1024 * 1024 + 1, -4, [PROGRAM, DEAD_PROGRAM]),
    (None, -2, []),
])
def test_flash_refuses_oversized_and_missing_files(unit, build_dir, size, expected, words):
    set_flash(unit)
    path = "/root/missing.bit"
    if size is not None:
        path = put_file(unit, "big.bit", b"\x00")
        os.truncate(os.path.join(unit.board("main").dir, "root", "big.bit"), size)
    answers, _ = drive(unit, build_dir, [flash("qORqspi_fDevOpen"), flash("qORqspi_fProgram", path),
                                         flash("qORqspi_fBlankchk")])
    assert results(answers) == [0, expected, 0]
    assert progress_words(unit) == words + [BLANK, DONE]


@pytest.mark.parametrize("description, steps, expected", [
    ({"capacity": "0x18"}, [flash("qORqspi_fDevId")], [-7]),
    ({"protected": True}, [flash("qORqspi_fErase"), flash("qORqspi_fProgram", "/root/image.bit")], [-3, -4]),
])
def test_flash_faults_give_their_result_codes(unit, build_dir, description, steps, expected):
    set_flash(unit, **description)
    put_file(unit, "image.bit", bytes(10))
    answers, _ = drive(unit, build_dir, [flash("qORqspi_fDevOpen")] + steps)
    assert results(answers) == [0] + expected


def test_flash_busy_wait_releases_the_interpreter(unit, build_dir):
    set_flash(unit, stuck_busy=True)
    image = put_file(unit, "busy.bit", bytes(300))
    answers, _ = drive(unit, build_dir, [flash("qORqspi_fDevOpen"), {"program_while_busy": image}])
    assert answers[1] == {"result": 0, "seen_while_running": True}
    assert progress_words(unit) == [PROGRAM, DONE]


def test_flash_without_its_device_raises_and_the_interpreter_goes_on(unit, build_dir):
    unit.edit_board_json("main", {"absent": ["/dev/spidev2.1"]})
    try:
        answers, out = drive(unit, build_dir, [flash("qORqspi_fDevOpen"), flash("qORqspi_fDevId"),
                                               flash("qORqspi_ChkPgmFile", 7)])
    finally:
        unit.edit_board_json("main", {"absent": []})
    assert answers[0]["error"] == "FileNotFoundError" and answers[0]["errno"] == 2
    assert answers[1] == {"result": -7}
    assert answers[2]["error"] == "TypeError"
    assert "Failed to open the bus." in out


# ---- discovery ----------------------------------------------------------------

def peer_responder(unit):
    return unit.standin("responder-peer")


def test_own_settings_come_from_the_board(unit, build_dir):
    version = os.path.join(unit.board("main").dir, "root", "qor_sysapp", "qor_mirno_ui", "configs", "qOR_version.dat")
    cases = [("3.1.7\n", "3.1.7"), ("3.1", "FmtErr"), (None, "Unk")]
    got = []
    for text, _ in cases:
        if text is None:
            os.remove(version)
        else:
            with open(version, "w") as f:
                f.write(text)
        answers, out = drive(unit, build_dir, [
            {"prominfo": [json.dumps({"Serial Number": 5}), PROM], "first_for": 1.5 if not got else 0},
            beacon("qor_get_network_config")])
        got.append((answers[1]["result"], out))
    entry = got[0][0][0]
    assert entry == {"model": "qOR-Mirno", "name": "Test Rack", "mac": unit.board("main").mac,
                     "ipaddr": MAIN_MGMT, "mask": "255.255.255.0", "gw": "192.168.50.1", "dns": "192.168.50.53",
                     "dhcp": 0}
    assert "fwver     3.1.7\nsn" in got[0][1]
    assert "fwver     FmtErr\n" in got[1][1]
    assert "fwver     Unk\n" in got[2][1] and "Could not find:\n - " in got[2][1]
    assert "EEPROM message did not contain serial number or unit name." in got[0][1]


def test_discovery_hears_the_eeprom_after_an_oversized_message(unit, build_dir):
    # A frame above the reader's limit makes ZeroMQ drop that connection; the
    # unit's record must still get the EEPROM's answer that follows. Oversized
    # frames for the first 3 s of the reader's 11, so they reach it however
    # late it starts.
    answers, out = drive(unit, build_dir, [
        {"prominfo": [{"char": "x", "times": 1 << 20}, PROM], "first_for": 3},
        beacon("qor_get_network_config")])
    assert "Timed out waiting for information from EEPROM." not in out
    assert answers[1]["result"][0]["name"] == "Test Rack", out[-2000:]


def test_discovery_finds_the_second_unit_and_not_itself(unit, build_dir):
    peer_responder(unit).call({"cmd": "answer", "id": 0, "extra_bytes": 0})
    answers, out = drive(unit, build_dir, [
        {"prominfo": [PROM]}, beacon("qor_return_discovery", 200, include_self=1),
        beacon("qor_return_discovery", timeout_ms=200)])
    with_self, others = answers[1]["result"], answers[2]["result"]
    peer = {"model": "qOR-Mirno", "name": "Peer Unit", "mac": unit.board("peer").mac, "serial": "B00042",
            "self": 0, "firmware": {"version": "2.4.1"},
            "network": {"ipaddr": PEER_MGMT, "mask": "255.255.255.0", "gw": "", "dns": "", "dhcp": 0}}
    assert others == [peer]
    assert len(with_self) == 2 and with_self[1] == peer
    assert with_self[0]["self"] == 1 and with_self[0]["mac"] == unit.board("main").mac
    assert with_self[0]["serial"] == "A00017" and with_self[0]["network"]["ipaddr"] == MAIN_MGMT
    # The main board's own responder answered too, from its management address.
    assert "address   %s\n" % MAIN_MGMT in out.split("Discovery: Send Bcast", 1)[1]


@pytest.mark.parametrize("answer", [{"id": 3, "extra_bytes": 0}, {"id": 0, "extra_bytes": 1},
                                    {"id": 0, "extra_bytes": -1}])
def test_discovery_drops_answers_of_another_kind_or_size(unit, build_dir, answer):
    peer_responder(unit).call(dict(answer, cmd="answer"))
    try:
        answers, out = drive(unit, build_dir, [{"prominfo": [PROM]}, beacon("qor_return_discovery", 150)])
    finally:
        peer_responder(unit).call({"cmd": "answer", "id": 0, "extra_bytes": 0})
    assert answers[1] == {"result": []}
    # The answer did arrive: read and dropped, or read and left out.
    if answer["extra_bytes"]:
        assert "dropped a datagram of %d bytes" % (320 + answer["extra_bytes"]) in out
    else:
        assert "id        3\n" in out and "sn        B00042\n" in out


@pytest.mark.parametrize("config, interfaces", [
    ({"ipaddr": "192.168.60.20", "mask": "255.255.255.0", "gw": "", "dns_server": None, "dhcp": 0},
     "iface eth0 inet static\naddress 192.168.60.20\nnetmask 255.255.255.0\n"),
    ({"ipaddr": "10.4.0.9", "mask": "255.255.0.0", "gw": "10.4.0.1", "dns_server": "10.4.0.2", "dhcp": 0},
     "iface eth0 inet static\naddress 10.4.0.9\nnetmask 255.255.0.0\ngateway 10.4.0.1\ndns-nameserver 10.4.0.2\n"),
    ({"dhcp": 1, "ipaddr": "1.2.3.4"}, "iface eth0 inet dhcp\n"),
])
def test_settings_change_the_second_unit_through_its_responder(unit, build_dir, config, interfaces):
    before = len(peer_responder(unit).call({"cmd": "applied"})["applied"])
    answers, out = drive(unit, build_dir, [
        {"prominfo": [PROM]}, beacon("qor_set_network_config", unit.board("peer").mac, config, 150)])
    assert answers[1] == {"result": True}
    assert "Discover  : setting via network" in out
    applied = wait_until(lambda: peer_responder(unit).call({"cmd": "applied"})["applied"][before:],
                         what="settings applied by the responder")
    assert len(applied) == 1 and applied[0]["dhcp"] == config["dhcp"]
    with open(os.path.join(unit.board("peer").dir, "etc-network", "interfaces")) as f:
        assert f.read() == "auto lo\niface lo inet loopback\n\nauto eth0\n" + interfaces


@pytest.mark.parametrize("mac, config, error", [
    (None, {"ipaddr": "192.168.60.300", "mask": "255.255.255.0", "dhcp": 0}, "ValueError"),
    (None, {"ipaddr": "192.168.60.20\nup reboot", "mask": "255.255.255.0", "dhcp": 0}, "ValueError"),
    (None, {"ipaddr": "192.168.60.20", "mask": "255.0.255.0", "dhcp": 0}, "ValueError"),
    (None, {"ipaddr": "192.168.60.20", "mask": "255.255.255.0", "gw": "192.168.61.1", "dhcp": 0}, "ValueError"),
    (None, {"ipaddr": "192.168.60.20", "mask": "255.255.255.0", "dns_server": "x" * 40, "dhcp": 0}, "ValueError"),
    (None, {"ipaddr": "192.168.60.20", "mask": "255.255.255.0"}, "TypeError"),
    (None, {"ipaddr": 5, "mask": "255.255.255.0", "dhcp": 0}, "TypeError"),
    ("02:00:00:00:00", {"dhcp": 1}, "ValueError"),
])
def test_bad_settings_are_refused_before_anything_is_sent(unit, build_dir, mac, config, error):
    seen = len(peer_responder(unit).call({"cmd": "received"})["received"])
    answers, out = drive(unit, build_dir, [beacon("qor_set_network_config", mac or unit.board("peer").mac,
                                                  config, 100)])
    assert answers[0]["error"] == error
    assert "py_set_network called" not in out
    # A discovery afterwards is the first beacon the peer sees.
    drive(unit, build_dir, [{"prominfo": [PROM]}, beacon("qor_return_discovery", 100)])
    received = wait_until(lambda: peer_responder(unit).call({"cmd": "received"})["received"][seen:],
                          what="the discovery beacon at the peer")
    assert [r["discovery"] for r in received] == [1]


def test_settings_for_this_unit_rewrite_its_interfaces_and_reboot(unit, build_dir):
    main = unit.board("main")
    answers, out = drive(unit, build_dir, [
        {"prominfo": [PROM]},
        beacon("qor_set_network_config", main.mac, {"ipaddr": "192.168.70.5", "mask": "255.255.255.0",
                                                    "gw": "", "dns_server": "", "dhcp": 0}, 100)])
    assert answers[1] == {"result": True}
    assert "Discover  : setting via self" in out
    with open(os.path.join(main.dir, "etc-network", "interfaces")) as f:
        assert f.read() == ("auto lo\niface lo inet loopback\n\nauto eth0\niface eth0 inet static\n"
                            "address 192.168.70.5\nnetmask 255.255.255.0\n")
    assert any(line.split()[:1] == ["reboot"] for line in unit.commands("main"))


def test_discovery_argument_checks(unit, build_dir):
    answers, _ = drive(unit, build_dir, [beacon("qor_return_discovery", "500"),
                                         beacon("qor_return_discovery", 70000),
                                         beacon("qor_return_discovery", 100, 1, 2),
                                         beacon("qor_get_network_config", 1)])
    assert results(answers) == ["TypeError", "ValueError", "TypeError", "TypeError"]


# ---- retired SFP report (no board needed) ---------------------------------------

def test_sfp_report_is_retired(build_dir):
    code = ("import sys; sys.path.insert(0, %r); import pysfpprobe as p; a = p.qORplugin_sfp_discovery(); "
            "b = p.qORplugin_sfp_discovery(); print('LISTS', a == [] and b == [] and a is not b, flush=True); "
            "print(p.qORplugin_sfp_discovery.__doc__, flush=True); p.qORplugin_sfp_discovery(1)"
            % module_dir(build_dir))
    r = subprocess.run([PYTHON, "-c", code], capture_output=True, text=True, timeout=30)
    assert r.stdout.splitlines()[:5] == ["pysfpprobe NO LONGER SUPPORTED! ", "PY SFP DISCOVER NO LONGER SUPPORTED! ",
                                         "PY SFP DISCOVER NO LONGER SUPPORTED! ", "LISTS True",
                                         "return populated sfps."]
    assert "TypeError" in r.stderr


def test_dhcp_management_port_is_reported_and_discovers_through_mac0(unit, build_dir):
    main = unit.board("main")
    mode = os.path.join(main.dir, "root", "qor_sysapp", "static_dhcp")
    main.ip("link", "add", "mac0", "link", "eth0", "type", "macvlan", "mode", "bridge")
    try:
        main.ip("addr", "add", "192.168.50.11/24", "brd", "+", "dev", "mac0")
        main.ip("link", "set", "mac0", "up")
        with open(mode, "w") as f:
            f.write("dhcp:Y")
        seen = len(peer_responder(unit).call({"cmd": "received"})["received"])
        answers, out = drive(unit, build_dir, [
            {"prominfo": [PROM]}, beacon("qor_get_network_config"), beacon("qor_return_discovery", 200)])
    finally:
        main.ip("link", "del", "mac0")
        os.remove(mode)
    own = answers[1]["result"][0]
    assert (own["ipaddr"], own["dhcp"]) == ("192.168.50.11", 1)
    assert "name      mac0\n" in out
    assert [u["serial"] for u in answers[2]["result"]] == ["B00042"]
    assert "Cannot configure socket" not in out
    # The beacon left through mac0, so it carries mac0's address.
    received = wait_until(lambda: peer_responder(unit).call({"cmd": "received"})["received"][seen:],
                          what="the beacon at the peer")
    assert [r["from"] for r in received] == ["192.168.50.11"]


def test_dhcp_mode_without_mac0_still_sends_its_beacon_quietly(unit, build_dir):
    mode = os.path.join(unit.board("main").dir, "root", "qor_sysapp", "static_dhcp")
    with open(mode, "w") as f:
        f.write("dhcp:Y")
    try:
        answers, out = drive(unit, build_dir, [{"prominfo": [PROM]}, beacon("qor_return_discovery", 100)])
    finally:
        os.remove(mode)
    assert isinstance(answers[1]["result"], list)
    # Only the socket failures that the module reports are printed.
    assert "Discovery: Send Bcast\n" in out and "Cannot send Bcast" not in out
    assert "Cannot configure socket" not in out
