"""The loudness calculation stand-in: readings from block sums, gating, range,
commands and its messages."""

import json
import math
import os
import struct
import subprocess
import time

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STANDIN_DIR = os.path.join(ROOT, "Standins", "loudness")

from Standins.common import contracts
from Standins.loudness import kweighting
from Standins.loudness import loudness_calc as lc

DSP_DATA, DATA = contracts.LOUDNESS_DSP_DATA.encode(), contracts.LOUDNESS_DATA.encode()
CMD, CLUSTER = contracts.WebServer.LoudnessCmdTopic.encode(), contracts.WebServer.LoudnessClusterTopic.encode()
SILENCE = None


def stereo_block(level_dbfs, freq=1000.0):
    """Loudness sample of a stereo sine (both channels, weight 1.0 each)."""
    if level_dbfs is SILENCE:
        return 0
    return 2 * kweighting.sine_block_sum(level_dbfs, freq)


def feed(meter, segments, peak=16384):
    """segments: (level dBFS or SILENCE, seconds) at 10 blocks a second."""
    for level, seconds in segments:
        for _ in range(int(round(seconds * 10))):
            meter.add_block(lc.sample_to_power(stereo_block(level)), peak)


def test_sine_at_minus_23_dbfs_filtered_sample_by_sample_reads_minus_23_lufs():
    k = kweighting.KFilter()
    meter = lc.LoudnessMeter()
    amplitude = 10.0 ** (-23.0 / 20.0)
    n = 0
    for _ in range(35):
        x = [amplitude * math.sin(2 * math.pi * 1000.0 * (n + i) / kweighting.SAMPLE_RATE)
             for i in range(kweighting.BLOCK_SAMPLES)]
        n += kweighting.BLOCK_SAMPLES
        per_channel = kweighting.block_sum(k.process(x))
        meter.add_block(lc.sample_to_power(2 * per_channel), 2325)
    r = meter.readings()
    assert r["Momentary"] == pytest.approx(-23.0, abs=0.1)
    assert r["ShortTerm"] == pytest.approx(-23.0, abs=0.1)
    assert r["Peak"] == pytest.approx(20 * math.log10(2325 / 32767), abs=0.01)


@pytest.mark.parametrize("segments, expected", [
    ([(-23.0, 20)], -23.0),
    ([(-33.0, 20)], -33.0),
    ([(-36.0, 10), (-23.0, 60), (-36.0, 10)], -23.0),
    ([(-72.0, 10), (-36.0, 10), (-23.0, 60), (-36.0, 10), (-72.0, 10)], -23.0),
    ([(-23.0, 20), (SILENCE, 20)], -23.0),
])
def test_integrated_loudness_gates_quiet_and_silent_parts(segments, expected):
    meter = lc.LoudnessMeter()
    feed(meter, segments)
    assert meter.readings()["Integrated"] == pytest.approx(expected, abs=0.1)


def test_ungated_mean_would_differ_from_the_gated_result():
    # Guards the table above: without the relative gate the -36 parts pull the mean down.
    powers = [lc.sample_to_power(stereo_block(l)) for l, s in
              [(-36.0, 10), (-23.0, 60), (-36.0, 10)] for _ in range(s * 10)]
    assert lc.power_to_lufs(sum(powers) / len(powers)) < -23.5


@pytest.mark.parametrize("segments, expected", [
    ([(-20.0, 20), (-30.0, 20)], 10.0),
    ([(-20.0, 20), (-15.0, 20)], 5.0),
    ([(-40.0, 20), (-20.0, 20)], 20.0),
    ([(-50.0, 20), (-35.0, 20), (-20.0, 20), (-35.0, 20), (-50.0, 20)], 15.0),
])
def test_loudness_range_of_level_steps(segments, expected):
    meter = lc.LoudnessMeter()
    meter.configure({"Mode": "Manual"})
    feed(meter, segments)
    assert meter.readings()["Range"] == pytest.approx(expected, abs=1.0)


def test_continuous_range_follows_its_window_only():
    meter = lc.LoudnessMeter()
    meter.configure({"Mode": "Continuous", "LraWindow": 20})
    feed(meter, [(-20.0, 20), (-30.0, 20), (-25.0, 30)])
    assert meter.readings()["Range"] < 1.0


@pytest.mark.parametrize("second, restarts, expected_integrated", [
    # The web/API server repeats its state: the same settings keep the measurement.
    ({"Mode": "Manual", "LoudnessWindow": "Momentary"}, False, -20.7),
    # Other settings start a new measurement.
    ({"Mode": "Continuous", "LoudnessWindow": "Momentary"}, True, -18.0),
    ({"Mode": "Manual", "LoudnessWindow": "Short Term"}, True, -18.0),
])
def test_a_repeated_configuration_does_not_restart_the_measurement(second, restarts, expected_integrated):
    meter = lc.LoudnessMeter()
    assert meter.configure({"Mode": "Manual", "LoudnessWindow": "Momentary"}) in (True, False)
    feed(meter, [(-30.0, 20)])
    assert meter.configure(second) is restarts
    feed(meter, [(-18.0, 20)])
    assert meter.readings()["Integrated"] == pytest.approx(expected_integrated, abs=0.15)


@pytest.mark.parametrize("commands, expected_integrated", [
    # Start clears what came before.
    ([("seg", -30.0), ("cmd", "Start"), ("seg", -20.0)], -20.0),
    # Pause keeps the earlier programme; Play resumes it.
    ([("seg", -20.0), ("cmd", "Pause"), ("seg", -30.0), ("cmd", "Play"), ("seg", -20.0)], -20.0),
    # Stop holds the measurement like pause.
    ([("seg", -25.0), ("cmd", "Stop"), ("seg", -15.0)], -25.0),
    # Reset clears but keeps measuring.
    ([("seg", -30.0), ("cmd", "Reset"), ("seg", -18.0)], -18.0),
    # Without a reset the two levels mix.
    ([("seg", -30.0), ("seg", -18.0)], -20.7),
])
def test_commands_start_pause_play_stop_reset(commands, expected_integrated):
    meter = lc.LoudnessMeter()
    for kind, value in commands:
        if kind == "cmd":
            assert meter.command(value) is False
        else:
            feed(meter, [(value, 10)])
    assert meter.readings()["Integrated"] == pytest.approx(expected_integrated, abs=0.15)


def test_paused_meter_still_shows_momentary_but_not_new_maxima():
    meter = lc.LoudnessMeter()
    feed(meter, [(-30.0, 5)])
    meter.command("Pause")
    feed(meter, [(-10.0, 5)])
    r = meter.readings()
    assert r["Momentary"] == pytest.approx(-10.0, abs=0.1)
    assert r["MaxMomentary"] == pytest.approx(-30.0, abs=0.1)


def test_unknown_command_is_refused():
    assert lc.LoudnessMeter().command("Rewind") is True


# 8 s at -20 then 2 s at -10 (relative powers 0.01 and 0.1). Short-term: 10
# blocks at 0.01 and 20 at 0.1. Custom 2 s: the last 20 momentary blocks, three
# of them straddling the step (0.0325, 0.055, 0.0775). Custom 10 s: 77 at 0.01,
# the same three, 17 at 0.1.
@pytest.mark.parametrize("window, time_s, expected", [
    ("Momentary", 3, -10.0),
    ("Short Term", 3, 10 * math.log10((10 * 0.01 + 20 * 0.1) / 30)),
    ("Custom", 2, 10 * math.log10((0.165 + 17 * 0.1) / 20)),
    ("Custom", 10, 10 * math.log10((0.77 + 0.165 + 1.7) / 97)),
])
def test_programme_reading_follows_the_window(window, time_s, expected):
    meter = lc.LoudnessMeter()
    meter.configure({"LoudnessWindow": window, "LoudnessWindowTime": time_s})
    feed(meter, [(-20.0, 8), (-10.0, 2)])
    assert meter.readings()["Programme"] == pytest.approx(expected, abs=0.05)


def test_readings_without_signal_show_the_floor():
    meter = lc.LoudnessMeter()
    feed(meter, [(SILENCE, 5)], peak=0)
    frames = [struct.unpack("<h", f)[0] for f in meter.frames()]
    assert frames[:4] == [-990, -990, -990, -990]
    assert frames[4] == 0
    assert frames[7] == round(20 * math.log10(1 / 32767) * 100)


class Capture:
    def __init__(self):
        self.sent = []

    def __call__(self, frames):
        self.sent.append(frames)


def dsp(peak, sample):
    return [DSP_DATA, struct.pack("<H", peak), struct.pack("<Q", sample)]


def test_each_sample_publishes_loudness_data_with_peaks_in_wire_order():
    out = Capture()
    calc = lc.LoudnessCalc(out)
    for peak in (1000, 32767, 2000, 3000):
        calc.handle(dsp(peak, stereo_block(-23.0)))
    last = out.sent[-1]
    assert last[0] == DATA and len(last) == 9
    values = [struct.unpack("<h", f)[0] for f in last[1:]]
    assert values[1] == -230                                   # momentary
    assert values[6] == 0                                      # maximum peak first
    assert values[7] == round(20 * math.log10(3000 / 32767) * 100)
    assert len(out.sent) == 4


@pytest.mark.parametrize("frames", [
    [DSP_DATA, b"\x00", struct.pack("<Q", 5)],
    [DSP_DATA, struct.pack("<H", 5)],
    [DSP_DATA, struct.pack("<H", 5), b"\x00" * 4],
    [CMD, b"not json"],
    [CMD, b"[1, 2]"],
    [CMD, json.dumps({"Command": 5}).encode()],
    [CMD, json.dumps({"Command": "Rewind"}).encode()],
    [CLUSTER, json.dumps({"ClusterId": "two"}).encode()],
    [CLUSTER],
])
def test_malformed_messages_are_dropped(frames):
    out = Capture()
    calc = lc.LoudnessCalc(out)
    calc.handle(frames)
    assert out.sent == []


def test_commands_and_cluster_are_republished():
    out = Capture()
    calc = lc.LoudnessCalc(out)
    calc.handle([CLUSTER, b'{"ClusterId": 3, "OriginFromFP": true}'])
    calc.handle([CMD, b'{"Command": "Pause", "OriginFromFP": false}'])
    assert [f[0] for f in out.sent] == [CLUSTER, CMD]
    assert json.loads(out.sent[0][1]) == {"ClusterId": 3, "OriginFromFP": True}
    assert json.loads(out.sent[1][1]) == {"Command": "Pause", "OriginFromFP": False}
    assert calc.meter.running is False


def test_control_socket_commands_act_as_the_messages_do():
    out = Capture()
    calc = lc.LoudnessCalc(out)
    for _ in range(lc.SHORT_TERM_BLOCKS):
        calc.handle(dsp(2325, stereo_block(-23.0)))
    status = calc.control({"cmd": "status"})
    assert status["mode"] == "Continuous" and status["running"] is True
    assert status["readings"]["momentary"] == -23.0 and status["readings"]["integrated"] == -23.0
    # A repeat of the settings in force keeps the measurement; a change restarts it.
    assert calc.control({"cmd": "configure", "configuration": {"Mode": "Continuous"}}) == {"restarted": False}
    assert calc.control({"cmd": "configure", "configuration": {"Mode": "Manual"}}) == {"restarted": True}
    status = calc.control({"cmd": "status"})
    assert status["mode"] == "Manual" and status["readings"]["integrated"] != -23.0
    assert calc.control({"cmd": "command", "command": "Pause"}) == {}
    assert calc.control({"cmd": "status"})["running"] is False


@pytest.mark.parametrize("cmd", [{"cmd": "command", "command": "Rewind"}, {"cmd": "command"},
                                 {"cmd": "configure", "configuration": "Manual"}, {"cmd": "shout"}])
def test_bad_control_commands_are_refused(cmd):
    calc = lc.LoudnessCalc(Capture())
    assert isinstance(calc.control(cmd), str)
    assert calc.meter.running is True and calc.meter.mode == "Continuous"


def test_process_reads_port_and_publishes_readings(tmp_path):
    zmq = pytest.importorskip("zmq")
    # Endpoints of this test alone: no port another run could take meanwhile.
    in_ep, out_ep = "ipc://%s/in" % tmp_path, "ipc://%s/out" % tmp_path
    ctx = zmq.Context()
    pub = ctx.socket(zmq.PUB)
    pub.bind(in_ep)
    sub = ctx.socket(zmq.SUB)
    sub.setsockopt(zmq.SUBSCRIBE, b"")
    sub.connect(out_ep)
    proc = subprocess.Popen(["/usr/bin/python3", os.path.join(STANDIN_DIR, "loudness_calc.py"),
                             "--listen", in_ep, "--publish", out_ep],
                            stdout=subprocess.DEVNULL, env=dict(os.environ, PYTHONPATH=ROOT))
    try:
        got = None
        deadline = time.monotonic() + 20
        while got is None and time.monotonic() < deadline:
            pub.send_multipart(dsp(2325, stereo_block(-23.0)))
            if sub.poll(100):
                frames = sub.recv_multipart()
                if frames[0] == DATA and struct.unpack("<h", frames[2])[0] == -230:
                    got = frames
        assert got is not None and len(got) == 9
    finally:
        proc.terminate()
        assert proc.wait(10) == 0
        pub.close(0)
        sub.close(0)
        ctx.term()
