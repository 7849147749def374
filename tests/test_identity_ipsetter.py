"""The address tool in a virtual unit: it runs on the main board before
everything else, gives the main board the address of its serial number and
hands the address files to the meter boards."""

import json
import os
import stat

import pytest

from conftest import vunit, wait_until

INTERFACES = ("### Created during MFG. Do not modify this file\n\n"
              "### Address is based on serial number %s\n"
              "auto lo\niface lo inet loopback\n\nauto eth0\niface eth0 inet static\n"
              "address %s\nnetmask 255.255.0.0\ngateway 169.254.1.1\n")


def meter_interfaces(last):
    return ("auto lo\niface lo inet loopback\n\nauto eth0\niface eth0 inet static\n"
            "address 169.254.%s\n" % last)


def board_file(unit, board, *parts):
    with open(os.path.join(unit.board(board).dir, *parts)) as f:
        return f.read()


@pytest.fixture(scope="module")
def ipsetter(build_dir):
    if vunit.find_binary(build_dir, "ipsetter") is None:
        pytest.skip("ipsetter is not built")


def test_default_unit_comes_up_at_its_usual_address(ipsetter, make_unit):
    u = make_unit(meters=2, programs=("ipsetter", "procmon", "webapi"))
    assert u.main_address == "169.254.44.72"
    assert u.eth0_addresses("main") == ["169.254.44.72"]
    assert board_file(u, "main", "etc-network", "interfaces") == INTERFACES % ("151336", "169.254.44.72")
    assert board_file(u, "main", "root", "qor_mb_qtmenu", "mb_ipaddress") == "169.254.44.72\n"
    for board, last in (("meter1", "2.3"), ("meter2", "2.4")):
        assert board_file(u, board, "boot", "mb_ipaddress") == "169.254.44.72\n"
        mode = stat.S_IMODE(os.stat(os.path.join(u.board(board).dir, "boot", "mb_ipaddress")).st_mode)
        assert mode == 0o444
        assert board_file(u, board, "boot", "interfaces") == meter_interfaces(last)
    # Scratch files and scripts are gone again.
    for name in ("interfaces_3", "interfaces_4", os.path.join("qor_sysapp", "set_my_ip.sh"),
                 os.path.join("qor_sysapp", "set_my_ll.sh")):
        assert not os.path.exists(os.path.join(u.board("main").dir, "root", name)), name
    commands = u.commands("main")
    assert "[stand-in] ifconfig eth0 169.254.44.72 netmask 255.255.0.0" in commands
    assert any(c.startswith("[stand-in] sshpass -f /root/qor_sysapp/meter_login scp -p /root/eth0_address "
                            "root@172.27.2.3:/boot/mb_ipaddress") for c in commands)
    assert not any("vunit-meter-login" in c for c in commands)
    # The management port went to DHCP on its own interface, without waiting for a server.
    assert "[stand-in] dhclient -nw mac0" in commands
    # The stand-ins came up on the address the tool gave.
    web = u.standin("webapi")
    web.call({"cmd": "ping"})


def test_second_start_changes_nothing(ipsetter, make_unit, build_dir):
    u = make_unit(meters=1, programs=("ipsetter",))
    before = len(u.commands("main"))
    code, out = u.run("main", [vunit.find_binary(build_dir, "ipsetter")])
    assert code == 0, out
    assert u.commands("main")[before:] == ["hostname -I > /root/qor_sysapp/ipaddresses", "[stand-in] hostname -I"]
    assert board_file(u, "main", "root", "qor_sysapp", "ipaddresses").startswith("169.254.")


def test_serial_number_decides_the_address_and_meters_follow(ipsetter, make_unit, build_dir):
    if vunit.find_binary(build_dir, "panelmeter") is None:
        pytest.skip("panelmeter is not built")
    u = make_unit(meters=1, programs=())
    u.edit_board_json("main", {"i2c": {"1": {"0x50": {"model": "eeprom", "serial": "140003"}}}})
    u.start_programs(["ipsetter", "procmon", "webapi"])
    assert u.main_address == "169.254.0.3"
    assert u.eth0_addresses("main") == ["169.254.0.3"]
    assert board_file(u, "meter1", "boot", "mb_ipaddress") == "169.254.0.3\n"
    # Board 4 is absent: five tries, no hand-over.
    commands = u.commands("main")
    assert commands.count("[stand-in] ping -c 1 172.27.2.4") == 5
    assert not any("@172.27.2.4" in c for c in commands)
    # The meter board's program finds the main board from its file.
    u.start_programs(["panelmeter"])
    meter = [p for p in u.processes if p.name.startswith("panelmeter")][-1]
    wait_until(lambda: "169.254.0.3" in meter.output(), timeout=20, what="the meter board to name the main board")
    assert "169.254.44.72" not in meter.output()


def test_serial_file_wins_over_the_eeprom(ipsetter, make_unit):
    u = make_unit(meters=0, programs=())
    folder = os.path.join(u.board("main").dir, "shm", "database")
    os.makedirs(folder)
    with open(os.path.join(folder, "other_unit_info.json"), "w") as f:
        json.dump({"SerialNumber": "140515"}, f, separators=(",", ":"))
    u.start_programs(["ipsetter"])
    # 169.254.2.3 belongs to a meter board: the fallback instead.
    assert u.main_address == "169.254.44.90"
    assert "serial number 140515 gives 169.254.2.3" in open(u.oneshots[-1][2]).read()
