"""The hardware manager on the virtual unit when the network is not ready or a
peer misbehaves: started before eth0 has its address it makes its TCP sockets
once the address is there, and a subscription bigger than any topic sent to
its meter port is refused without the daemon growing."""

import pytest

import sandbox
from conftest import wait_until

MAIN = "169.254.44.72"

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
    # Its publisher on 5558 is bound to the address ...
    sub = unit.client("main").sub("tcp://%s:5558" % MAIN, ["MeterData"])
    assert sub.recv_until(lambda f: f[0] == b"MeterData", timeout=30) is not None
    # ... and its web/API listener on 9987 is connected: a preset reaches the FPGA.
    unit.standin("webapi").call({"cmd": "publish", "on": "9987", "topic": "PresetConfiguration",
                                 "payload": STEREO_ANALOG, "repeat": True})
    wait_until(lambda: [r["delay_ms"] for r in ((unit.state("main", "rackd") or {}).get("fpga", {})
                                                .get("routes", []))][:1] == [5],
               timeout=30, what="the preset's delay in the FPGA")
    assert "ASSERT" not in rackd(unit).output()


def test_oversized_subscription_is_refused_and_memory_stays(unit):
    client = unit.client("main")
    normal = client.sub("tcp://%s:5558" % MAIN, ["MeterData"])
    assert normal.recv_until(lambda f: f[0] == b"MeterData", timeout=30) is not None
    pid = rackd(unit).pid
    before = rss_kb(pid)
    # 4 MB of topic: kept as a subscription it costs the daemon hundreds of MB.
    client.sub("tcp://%s:5558" % MAIN, ["M" * (4 * 1024 * 1024)])
    # The daemon takes its peers' input each time it publishes; let it publish
    # for a while, to the normal subscriber still served.
    received = 0
    for _ in range(30):
        assert normal.recv_until(lambda f: f[0] == b"MeterData", timeout=10) is not None
        received += 1
    assert received == 30
    assert rackd(unit).running()
    grown = rss_kb(pid) - before
    assert grown < 32 * 1024, "rackd grew by %d kB after an oversized subscription" % grown
