"""The hardware manager on the virtual unit when the network is not ready or a
peer misbehaves: started before eth0 has its address it makes its TCP sockets
once the address is there, and a subscription bigger than any topic sent to
its meter port is refused without the daemon growing."""

import pytest

import sandbox
from conftest import wait_until
from Standins.common import contracts

MAIN = contracts.MAIN_ADDRESS
WEB_PORT = str(contracts.PORTS["Web"])
PRESET = contracts.WebServer.PresetConfigurationTopic

STEREO_ANALOG = {
    "SystemClockSource": {"Type": "Internal"},
    "MeterSet": {
        "1": {"Source": {"Type": "Analog", "Channel": 1}, "Speaker": "Left", "VolumeDb": 0, "DelayMs": 5},
        "2": {"Source": {"Type": "Analog", "Channel": 2}, "Speaker": "Right", "VolumeDb": 0, "DelayMs": 0},
    },
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": False}],
}


def rackd(unit):
    return [p for p in unit.processes if p.name == "rackd"][-1]


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS for %d" % pid)


@pytest.fixture(scope="module")
def unit(build_dir, tmp_path_factory):
    """rackd started on a main board whose eth0 has no address; the address
    is given back once rackd has reported it missing."""
    from conftest import UnitMaker
    maker = UnitMaker(build_dir, str(tmp_path_factory.mktemp("units")))
    try:
        u = maker(meters=0, programs=("procmon", "webapi"))
        u.standin("procmon").call({"cmd": "status", "text": "Ok"})
        board = u.board("main")
        cidr = "%s/%d" % (board.address, sandbox.PREFIX_LEN)
        board.ip("addr", "del", cidr, "dev", "eth0")
        u.start_programs(["rackd"])
        wait_until(lambda: "eth0 has no address yet" in rackd(u).output(), timeout=30,
                   what="rackd reporting the missing address")
        board.ip("addr", "add", cidr, "dev", "eth0")
        yield u
    finally:
        maker.stop_all()


def test_started_without_an_eth0_address_it_serves_once_the_address_is_there(unit):
    wait_until(lambda: "its TCP sockets are made" in rackd(unit).output(), timeout=30,
               what="rackd making its TCP sockets")
    # Its meter publisher is bound to the address ...
    sub = unit.client("main").sub(contracts.tcp("Meter"), [contracts.METER_DATA])
    assert sub.recv_until(lambda f: f[0] == contracts.METER_DATA.encode(), timeout=30) is not None
    # ... and its web/API listener is connected: a preset reaches the FPGA.
    unit.standin("webapi").call({"cmd": "publish", "on": WEB_PORT, "topic": PRESET,
                                 "payload": STEREO_ANALOG, "repeat": True})
    wait_until(lambda: [r["delay_ms"] for r in ((unit.state("main", "rackd") or {}).get("fpga", {})
                                                .get("routes", []))][:1] == [5],
               timeout=30, what="the preset's delay in the FPGA")
    assert "ASSERT" not in rackd(unit).output()


def test_oversized_subscription_is_refused_and_memory_stays(unit):
    client = unit.client("main")
    normal = client.sub(contracts.tcp("Meter"), [contracts.METER_DATA])
    assert normal.recv_until(lambda f: f[0] == contracts.METER_DATA.encode(), timeout=30) is not None
    pid = rackd(unit).pid
    before = rss_kb(pid)
    # 4 MB of topic: kept as a subscription it costs the daemon hundreds of MB.
    client.sub(contracts.tcp("Meter"), ["M" * (4 * 1024 * 1024)])
    # The daemon takes its peers' input each time it publishes; let it publish
    # for a while, to the normal subscriber still served.
    received = 0
    for _ in range(30):
        assert normal.recv_until(lambda f: f[0] == contracts.METER_DATA.encode(), timeout=10) is not None
        received += 1
    assert received == 30
    assert rackd(unit).running()
    grown = rss_kb(pid) - before
    assert grown < 32 * 1024, "rackd grew by %d kB after an oversized subscription" % grown


def fpga_delays(unit):
    """(channel, delay) of the first two mixer channels on the FPGA."""
    routes = (unit.state("main", "rackd") or {}).get("fpga", {}).get("routes", [])
    return [(r["channel"], r["delay_ms"]) for r in routes][:2]


def test_preset_recalled_while_the_fpga_fails_reaches_it_once_it_answers(unit):
    wait_until(lambda: "its TCP sockets are made" in rackd(unit).output(), timeout=30,
               what="rackd making its TCP sockets")
    webapi = unit.standin("webapi")
    webapi.call({"cmd": "publish", "on": WEB_PORT, "topic": PRESET, "payload": STEREO_ANALOG,
                 "repeat": True})
    wait_until(lambda: fpga_delays(unit) == [(0, 5), (1, 0)], timeout=30, what="the first preset in the FPGA")

    failing_since = len(rackd(unit).output())
    unit.edit_board_json("main", {"faults": [{"device": "/dev/spidev2.0", "count": 1000000000, "errno": "EIO"}]})
    wait_until(lambda: "rackdFpga FAILED" in rackd(unit).output()[failing_since:], timeout=30,
               what="the FPGA failing")
    other = dict(STEREO_ANALOG, MeterSet={
        "1": {"Source": {"Type": "Analog", "Channel": 1}, "Speaker": "Left", "VolumeDb": 0, "DelayMs": 9},
        "2": {"Source": {"Type": "Analog", "Channel": 3}, "Speaker": "Right", "VolumeDb": 0, "DelayMs": 4}})
    webapi.call({"cmd": "publish", "on": WEB_PORT, "topic": PRESET, "payload": other,
                 "repeat": True})
    # The recall is taken (its loudness settings follow at once) while no write reaches the FPGA.
    wait_until(lambda: "Problem writing route matrix" in rackd(unit).output()[failing_since:], timeout=30,
               what="the reroute failing")
    assert fpga_delays(unit) == [(0, 5), (1, 0)]

    unit.edit_board_json("main", {"faults": []})
    wait_until(lambda: fpga_delays(unit) == [(0, 9), (2, 4)], timeout=30, what="the second preset in the FPGA")
    log = rackd(unit).output()[failing_since:]
    assert "rackdFpga answers again" in log
    # Reported when the fault starts and ends, not for every access.
    assert log.count("\n") < 60, log[:3000]


def test_an_aes_receiver_declared_dead_is_read_again_once_it_answers(unit):
    wait_until(lambda: "its TCP sockets are made" in rackd(unit).output(), timeout=30,
               what="rackd making its TCP sockets")
    since = len(rackd(unit).output())
    unit.edit_board_json("main", {"faults": [{"device": "/dev/i2c-0", "address": "0x15", "count": 1000000000,
                                              "errno": "EREMOTEIO"}]})
    wait_until(lambda: "AesRx1 (Addr 0x15) is being declared dead" in rackd(unit).output()[since:], timeout=30,
               what="the receiver declared dead")
    unit.edit_board_json("main", {"faults": []})
    wait_until(lambda: "AesRx1 (Addr 0x15) answers again and is back in use." in rackd(unit).output()[since:],
               timeout=30, what="the receiver revived")
    wait_until(lambda: "AES_ERROR : Reading AesRx1 works again." in rackd(unit).output()[since:], timeout=30,
               what="the receiver read again")
