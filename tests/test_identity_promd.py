"""The identity daemon in a virtual unit: the identity once a second on its
ipc endpoint and on port 5610, the unit-name command, and the name kept in
the EEPROM across a restart."""

import json
import os

import pytest

from conftest import wait_until
from Standins.common import contracts

# The contract families this file speaks.
IDENTITY = contracts.Identity
MESSAGING = contracts.Messaging

STOP = [{"HwMgrFPGA": ""}]
MAIN = contracts.MAIN_ADDRESS


def prom_info(frames):
    if not frames or frames[0] != IDENTITY.InfoTopic.encode() or len(frames) != 2:
        return None
    return json.loads(frames[1].decode("utf-8"))


def next_info(sock, timeout=5.0):
    frames = sock.recv_until(lambda f: prom_info(f) is not None, timeout=timeout)
    return prom_info(frames) if frames else None


def promd_process(unit):
    return [p for p in unit.processes if p.name.startswith("promd")][-1]


@pytest.fixture(scope="module")
def unit(module_unit, build_dir):
    from conftest import vunit
    if vunit.find_binary(build_dir, "promd") is None:
        pytest.skip("promd is not built")
    module_unit.start_programs(["promd"])
    return module_unit


def test_identity_published_every_second_on_both_endpoints(unit):
    client = unit.client("main")
    ipc = client.sub(IDENTITY.StatusEndpoint, [IDENTITY.InfoTopic])
    tcp = client.sub(contracts.tcp("Identity"), [IDENTITY.InfoTopic])
    for sock in (ipc, tcp):
        info = next_info(sock)
        assert info == {"Serial Number": "151336", "Unit Name": "Monitor"}
    # A second message follows the first: sent again, not once.
    assert next_info(ipc, timeout=3.0) == {"Serial Number": "151336", "Unit Name": "Monitor"}
    assert "ASSERT" not in promd_process(unit).output()


def test_set_prom_renames_and_survives_a_restart(unit):
    client = unit.client("main")
    ipc = client.sub(IDENTITY.StatusEndpoint, [IDENTITY.InfoTopic])
    cmd = client.pub(IDENTITY.CommandEndpoint, bind=True)
    # Another topic on the command endpoint changes nothing.
    cmd.send("Set Prom Later", json.dumps({"Unit Name": "Wrong"}))

    def renamed():
        cmd.send(IDENTITY.SetTopic, json.dumps({"Unit Name": "Outside Broadcast 7"}))
        info = next_info(ipc, timeout=1.5)
        return info if info and info["Unit Name"] != "Monitor" else None

    info = wait_until(renamed, timeout=15, what="the new name to be published")
    assert info == {"Serial Number": "151336", "Unit Name": "Outside Broadca"}
    image = open(unit.sim_path("main", "eeprom.bin"), "rb").read()
    assert len(image) == 4096
    assert image[4048:4064] == b"Outside Broadca\0"

    # Stopped by the web/API server, started again: the name is read back.
    web = unit.standin("webapi")
    old = promd_process(unit)
    web.call({"cmd": "publish", "on": contracts.PORTS["Web"], "topic": MESSAGING.ServiceStopTopic, "payload": STOP,
              "repeat": True})
    try:
        assert old.wait(15) == 0
    finally:
        web.call({"cmd": "forget"})
    assert "ASSERT" not in old.output()
    unit.start_programs(["promd"])
    ipc2 = client.sub(IDENTITY.StatusEndpoint, [IDENTITY.InfoTopic])
    info = wait_until(lambda: next_info(ipc2, timeout=1.5), timeout=10, what="the restarted daemon's identity")
    assert info == {"Serial Number": "151336", "Unit Name": "Outside Broadca"}


@pytest.mark.parametrize("contents, expected", [
    ({"model": "eeprom", "present": False}, {"Serial Number": "INVLD", "Unit Name": "EEPROM Invalid"}),
    ({"model": "eeprom", "contents": "programmed", "serial": "140001", "name": "Truck"},
     {"Serial Number": "140001", "Unit Name": "Truck"}),
])
def test_identity_of_other_parts(make_unit, build_dir, contents, expected):
    from conftest import vunit
    if vunit.find_binary(build_dir, "promd") is None:
        pytest.skip("promd is not built")
    u = make_unit(meters=0, programs=("procmon",))
    u.edit_board_json("main", {"i2c": {"1": {"0x50": contents}}})
    u.start_programs(["promd"])
    ipc = u.client("main").sub(IDENTITY.StatusEndpoint, [IDENTITY.InfoTopic])
    info = wait_until(lambda: next_info(ipc, timeout=1.5), timeout=10, what="the identity")
    assert info == expected
    if not os.path.exists(u.sim_path("main", "eeprom.bin")):
        assert expected["Serial Number"] == "INVLD"


def test_missing_eth0_address_is_reported_once_and_start_up_goes_on(make_unit, build_dir):
    from conftest import vunit
    if vunit.find_binary(build_dir, "promd") is None:
        pytest.skip("promd is not built")
    u = make_unit(meters=0, programs=("procmon",))
    u.board("main").ip("addr", "flush", "dev", "eth0")
    u.start_programs(["promd"])
    ipc = u.client("main").sub(IDENTITY.StatusEndpoint, [IDENTITY.InfoTopic])
    wait_until(lambda: next_info(ipc, timeout=1.5), timeout=10, what="the identity on the ipc endpoint")
    out = promd_process(u).output()
    # The address look-up's own line is the only one of the address; the TCP
    # publisher without it cannot bind.
    assert out.count("getting link local IP address.") == 1
    assert [line for line in out.splitlines() if "EEPROM ERR" in line] == [
        "EEPROM ERR: Could not bind one or more sockets in JsonPromPublishCreate B."]
