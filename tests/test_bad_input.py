"""Bad input end to end: wrong frame counts, 10 MB frames, invalid and deeply
nested JSON, wrong types, NUL bytes, numbers out of range and a short flood,
sent to every endpoint the hardware manager and the touch screens read.
Every program stays up, keeps beating, drops what it cannot use with its
diagnostic, still reads what comes after, and its memory stays bounded."""

import json
import os

import pytest

from conftest import UnitMaker, wait_until
from Standins.common import contracts

# The contract families this file speaks.
WEB = contracts.WebServer
HW = contracts.HardwareManager
PANELS = contracts.Panels
DISPLAY = contracts.DisplayManager

BIG = 10 * 1024 * 1024
# Growth allowed after every bad message has been dropped (ZeroMQ's and the
# allocator's buffers for the 10 MB frames), far below a leak of the big frames.
RSS_GROWTH_KB = 96 * 1024

BODIES = [
    b"",
    b"{",
    b"}{",
    b"null",
    b"[]",
    b"\"text\"",
    b"[" * 100000 + b"]" * 100000,
    b"{\"a\":" * 50000 + b"1" + b"}" * 50000,
    b"{\"Volume\": \"loud\", \"Mute\": [1], \"Channel\": {}, \"Id\": null, \"Mode\": true}",
    b"{\"Volume\": -1, \"Channel\": -9223372036854775809, \"Id\": 9223372036854775808}",
    b"{\"Volume\": NaN, \"Channel\": Infinity}",
    b"{\"Volume\": 1e400, \"Channel\": -1e400, \"Id\": 1.5}",
    b"{\"a\\u0000b\": \"x\\u0000y\"}",
    b"{\"Volume\"\x00: 1}",
    b"\xff\xfe\x00\x01",
]
# Sent once per reader, with these topics.
BIG_TOPICS = {WEB.HwConfigurationTopic, WEB.HwMgrConfigTopic, WEB.LoudnessCmdTopic, DISPLAY.VolumeTopic,
              HW.AesTerminationTopic, HW.GpoCommandTopic, contracts.METER_DATA, HW.EncoderStateTopic,
              PANELS.PageTopic}
BIG_BODIES = [b"{\"Volume\": \"" + b"x" * BIG + b"\"}", b"x" * BIG]


def bad_messages(topic, big):
    t = topic.encode()
    msgs = [[t], [t, b"{}", b"{}"], [t, b"{}", b"", b"extra"], [b""], [t + b"\x00tail", b"{}"], [b"\x00" * 16, b"{}"]]
    msgs += [[t, body] for body in BODIES + (BIG_BODIES if big else [])]
    if big:
        msgs.append([t, b"{}", b"y" * BIG])
    return msgs


# Endpoints (on the main board) that the two programs read from outside
# parties, with their topics. The test binds each as the publisher the
# programs connect to, or connects to the ones the hardware manager binds
# itself. (Port 5559 is the menu program's own publisher to rackd.)
def endpoints(addr):
    return [
        (contracts.tcp("Web", addr), True, [WEB.HwConfigurationTopic, WEB.HwMgrConfigTopic, WEB.SpeakersTopic,
                                            WEB.SetLoudnessClusterTopic, WEB.LoudnessCmdTopic,
                                            WEB.SetLoudnessConfigurationTopic, WEB.PresetConfigurationTopic,
                                            WEB.SysInfoTopic]),
        (HW.VolumeEndpoint, True, [DISPLAY.VolumeTopic]),
        (HW.CommandEndpoint, False, [HW.AesTerminationTopic, HW.AsrcTopic]),
        (HW.GpoCommandEndpoint, False, [HW.GpoCommandTopic]),
    ]


# The meter screen reads the main board's publishers of rackd and the menu
# program; the test takes their place there (see the last test).
def meter_endpoints(addr):
    return [
        (contracts.tcp("Meter", addr), [contracts.METER_DATA]),
        (contracts.tcp("EncoderState", addr), [HW.EncoderStateTopic]),
        (contracts.tcp("MenuLink", addr), [PANELS.PageTopic, PANELS.WebHwConfigTopic, WEB.SpeakersTopic,
                                            WEB.ApiMuteClusterTopic, HW.DolbyDetectedTopic]),
    ]


# A message each reader answers with a diagnostic that no bad message gives:
# (endpoint index, frames, the diagnostic).
MENU_PROBE = ([WEB.AvailablePresetsTopic, "{\"Presets\": [{\"Name\": \" after-bad-input \", \"Id\": 7}]}"],
              "ZQT ERROR : Name needed to be trimmed:  after-bad-input \n")
RACKD_PROBE = ([WEB.LoudnessCmdTopic, "{\"Command\": \"after-bad-input\"}"],
               "PRESET ERR: Unrecognized loudness cmd: after-bad-input")
METER_PROBES = [
    (0, [contracts.METER_DATA, b"p" * 5, b"q" * 6, b"r" * 7],
     "MeterData frames of 5, 6 and 7 bytes dropped (expected 32, 32 and 4)."),
    (1, [HW.EncoderStateTopic, json.dumps({"SwitchChange": "SwitchNoAction", "SwitchAbsolute": "SwitchUp",
                                     "CountAbsolute": "after-bad-input", "CountChange": "0"})],
     "Could not parse after-bad-input in GetEncoderCount()."),
    (2, [PANELS.PageTopic, "\"after-bad-input\""], "expected near '\"after-bad-input\"'"),
]

PROGRAMS = ("rackd", "panelmenu")
BEAT_NAME = "HardwareManager"   # rackd's heartbeat; the touch screen answers a picture request instead


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


@pytest.fixture(scope="module")
def bad_unit(build_dir, tmp_path_factory):
    maker = UnitMaker(build_dir, str(tmp_path_factory.mktemp("units")))
    try:
        # No web/API stand-in: the test publishes on its port itself.
        unit = maker(meters=1, programs=("procmon",) + PROGRAMS)
        running = {p.name for p in unit.processes}
        missing = [p for p in PROGRAMS if p not in running]
        if missing:
            pytest.skip("not built: " + ", ".join(missing))
        yield unit
    finally:
        maker.stop_all()


def proc(unit, name):
    return next(p for p in unit.processes if p.name == name)


def beats_of(unit):
    return sum(1 for b in unit.standin("procmon").call({"cmd": "beats"})["beats"] if b.get("name") == BEAT_NAME)


def screen_answers(unit, tag):
    """The menu program's event loop is alive: it writes a picture on request."""
    inside = unit.sim_path("main", "bad-input-%s.png" % tag)
    unit.picture("main", inside, timeout=20)
    assert os.path.getsize(inside) > 0, "the menu program's picture " + tag


def answered(program, sock, frames, line, when="after the bad input"):
    """Sends the probe until the program's diagnostic of it shows."""
    def seen():
        sock.send(*frames)
        return line in program.output()
    wait_until(seen, timeout=20, interval=0.2, what="%s reading %s %s" % (program.name, frames[0], when))


def test_programs_survive_bad_input_on_every_endpoint(bad_unit):
    unit = bad_unit
    wait_until(lambda: beats_of(unit) > 0, timeout=20, what="rackd's first beat")
    screen_answers(unit, "before")
    rss_before = {name: rss_kb(proc(unit, name).pid) for name in PROGRAMS}

    client = unit.client("main")
    socks = []
    for endpoint, bind, topics in endpoints(unit.main_address):
        sock = client.pub(endpoint, bind=bind)
        socks.append((sock, topics))
    # Wait for the programs' subscriptions: a well-formed probe on the GPO
    # reader is answered by its diagnostic once the connection is up.
    gpo = socks[-1][0]
    rackd = proc(unit, "rackd")

    def gpo_connected():
        gpo.send(HW.GpoCommandTopic, "{\"xGpo9\": \"Open\"}")
        return "Unknown pin" in rackd.output()
    wait_until(gpo_connected, timeout=15, interval=0.2, what="rackd's GPO reader")
    # And for rackd's web/API reader, so that the oversized frames reach it.
    answered(rackd, socks[0][0], [WEB.LoudnessCmdTopic, "{\"Command\": \"before-bad-input\"}"],
             "PRESET ERR: Unrecognized loudness cmd: before-bad-input", when="before the bad input")
    assert RACKD_PROBE[1] not in rackd.output()

    for sock, topics in socks:
        for topic in topics:
            for frames in bad_messages(topic, topic in BIG_TOPICS):
                sock.send(*frames)
    # A short flood on each ipc reader of the hardware manager.
    for sock, topics in socks[2:]:
        flood = json.dumps({"cmd": "flood"})
        for _ in range(2000):
            sock.send(topics[0], flood)

    # Diagnostics of dropped messages (the GPO reader's are the plainest).
    wait_until(lambda: "GpoCommand is not a JSON object, dropped." in rackd.output(), timeout=20,
               what="rackd's diagnostic of a GPO command that is not JSON")
    wait_until(lambda: "GpoCommand without its command frame dropped." in rackd.output(), timeout=20,
               what="rackd's diagnostic of a GPO command without its frame")

    # Both still read the web/API server after its oversized frames.
    answered(proc(unit, "panelmenu"), socks[0][0], *MENU_PROBE)
    answered(rackd, socks[0][0], *RACKD_PROBE)

    # Everybody keeps beating after the storm, and stays up.
    after = beats_of(unit)
    wait_until(lambda: beats_of(unit) >= after + 2, timeout=20, what="rackd's beats after the bad input")
    screen_answers(unit, "after")
    for name in PROGRAMS:
        assert proc(unit, name).running(), name + " ended:\n" + proc(unit, name).output()[-2000:]
    print("resident memory before the bad input (kB):", rss_before,
          "after:", {name: rss_kb(proc(unit, name).pid) for name in PROGRAMS})
    for name in PROGRAMS:
        wait_until(lambda: rss_kb(proc(unit, name).pid) < rss_before[name] + RSS_GROWTH_KB, timeout=20,
                   what="memory of %s back within bounds (before %d kB)" % (name, rss_before[name]))


def test_meter_screen_survives_bad_input_and_still_reads(bad_unit):
    unit = bad_unit
    # Their publishers' ports are the test's from here on.
    for name in PROGRAMS:
        proc(unit, name).stop()
    unit.start_programs(["panelmeter"])
    meters = [p for p in unit.processes if p.name == "panelmeter"]
    if not meters:
        pytest.skip("not built: panelmeter")
    panel = meters[-1]

    client = unit.client("main")
    socks = [(client.pub(endpoint, bind=True), topics) for endpoint, topics in meter_endpoints(unit.main_address)]
    menu_link = socks[2][0]

    def linked():
        menu_link.send(PANELS.PageTopic, "{\"PageId\": -1}")
        return "Page ID not found." in panel.output()
    wait_until(linked, timeout=30, interval=0.2, what="panelmeter reading the menu link")
    for _, _, line in METER_PROBES:
        assert line not in panel.output(), line

    # One oversized frame per reader is enough: ZeroMQ drops the connection
    # at the first.
    for sock, topics in socks:
        for topic in topics:
            for frames in bad_messages(topic, False):
                sock.send(*frames)
            if topic in BIG_TOPICS:
                sock.send(topic, b"x" * BIG)

    for index, frames, line in METER_PROBES:
        answered(panel, socks[index][0], frames, line)
    assert panel.running(), "panelmeter ended:\n" + panel.output()[-2000:]
