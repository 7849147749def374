#!/usr/bin/python3
"""Loudness calculation stand-in.

Reads the hardware manager's loudness samples and commands on
tcp://127.0.0.1:4444 and publishes the readings on port 4454:

  in   "LoudnessDspData"        true peak (uint16 LE), loudness sample (uint64 LE)
       "LoudnessCluster"        {"ClusterId", "OriginFromFP"}
       "LoudnessCmd"            {"Command": Stop|Pause|Start|Play|Reset, "OriginFromFP"}
       "LoudnessConfiguration"  {"Mode", "LoudnessWindow", "LoudnessWindowTime", "LraWindow", "OriginFromFP"}
  out  "LoudnessData"           eight int16 LE frames (see LoudnessMeter.frames)
       "LoudnessCluster"        the programme taken, as received
       "LoudnessCmd"            every command taken, as received

Each sample is one 100 ms block: the weighted sum of the K-weighted squares of
the programme's channels (scale in kweighting.py). Momentary loudness covers
4 blocks, short-term 30; integrated loudness gates 400 ms blocks (75 %
overlap) at -70 LUFS and 10 LU below; the loudness range takes the short-term
values at 10 Hz, gates them at -70 LUFS and 20 LU below and spans the 10th to
the 95th percentile.
"""

import argparse
import collections
import json
import math
import signal
import struct
import sys

from Standins.common import contracts, control
from Standins.loudness import kweighting

CLUSTER_TOPIC = contracts.WebServer.LoudnessClusterTopic
COMMAND_TOPIC = contracts.WebServer.LoudnessCmdTopic
CONFIGURATION_TOPIC = contracts.HardwareManager.LoudnessConfigurationTopic
# Beside rackd, on the address it sends the samples to.
LOCAL_ADDRESS = contracts.HardwareManager.LoudnessSampleAddress

ABS_GATE = -70.0
REL_GATE_INTEGRATED = -10.0
REL_GATE_LRA = -20.0
FLOOR = -99.0                 # shown when there is no reading
BIN_WIDTH = 0.01              # LU per histogram bin
BIN_LOW = -70.0
BIN_COUNT = 8000              # -70 .. +10 LUFS
MOMENTARY_BLOCKS = 4
SHORT_TERM_BLOCKS = 30
COMMANDS = ("Stop", "Pause", "Start", "Play", "Reset")

INT16_MIN, INT16_MAX = -32768, 32767


def power_to_lufs(power):
    if power <= 0.0:
        return -math.inf
    return -0.691 + 10.0 * math.log10(power)


def sample_to_power(sample):
    return sample / kweighting.BLOCK_FULL_SCALE


def peak_to_db(peak):
    return 20.0 * math.log10(max(peak, 1) / kweighting.PEAK_FULL_SCALE)


def to_int16(value, scale):
    if value is None or math.isinf(value) or math.isnan(value) or value < FLOOR:
        value = FLOOR
    return max(INT16_MIN, min(INT16_MAX, int(round(value * scale))))


class GatedHistogram:
    """Loudness values above the absolute gate, in 0.01 LU bins, with their powers.

    Values can be removed again, so a sliding window costs one deque.
    """

    def __init__(self):
        self.counts = [0] * BIN_COUNT
        self.powers = [0.0] * BIN_COUNT
        self.total_count = 0
        self.total_power = 0.0

    @staticmethod
    def bin_of(loudness):
        return min(BIN_COUNT - 1, int((loudness - BIN_LOW) / BIN_WIDTH))

    def add(self, power, sign=1):
        loudness = power_to_lufs(power)
        if loudness < ABS_GATE:
            return
        b = self.bin_of(loudness)
        self.counts[b] += sign
        self.powers[b] += sign * power
        self.total_count += sign
        self.total_power += sign * power

    def remove(self, power):
        self.add(power, -1)

    def _relative_start(self, relative_gate):
        if self.total_count <= 0:
            return None
        gate = power_to_lufs(self.total_power / self.total_count) + relative_gate
        return max(0, self.bin_of(gate) + (0 if gate <= BIN_LOW else 1))

    def gated_loudness(self, relative_gate):
        start = self._relative_start(relative_gate)
        if start is None:
            return None
        count = sum(self.counts[start:])
        if count <= 0:
            return None
        return power_to_lufs(sum(self.powers[start:]) / count)

    def loudness_range(self, relative_gate):
        start = self._relative_start(relative_gate)
        if start is None:
            return None
        counts = self.counts[start:]
        n = sum(counts)
        if n <= 0:
            return None
        low = self._percentile(counts, n, 0.10)
        high = self._percentile(counts, n, 0.95)
        return (high - low) * BIN_WIDTH

    @staticmethod
    def _percentile(counts, n, fraction):
        rank = int(round((n - 1) * fraction))
        seen = 0
        for i, c in enumerate(counts):
            seen += c
            if seen > rank:
                return i
        return len(counts) - 1


class SlidingGate:
    """A gated histogram over the last `length` values (0 = no limit)."""

    def __init__(self, length=0):
        self.hist = GatedHistogram()
        self.length = length
        self.values = collections.deque()

    def add(self, power):
        self.hist.add(power)
        if self.length:
            self.values.append(power)
            while len(self.values) > self.length:
                self.hist.remove(self.values.popleft())


class LoudnessMeter:
    """Readings of one programme from its 100 ms block powers."""

    def __init__(self):
        self.mode = "Continuous"
        self.window = "Momentary"
        self.window_time = 3
        self.lra_window = 9
        self.running = True
        self.blocks = collections.deque(maxlen=SHORT_TERM_BLOCKS)
        self.peak = None
        self.reset()

    def reset(self):
        """Clears what accumulates; the live windows keep their blocks."""
        self.integrated = SlidingGate()
        lra_length = self.lra_window * 10 if self.mode == "Continuous" else 0
        self.lra = SlidingGate(lra_length)
        self.custom = SlidingGate(max(1, self.window_time) * 10)
        self.max_momentary = None
        self.max_peak = None

    def settings(self):
        return (self.mode, self.window, self.window_time, self.lra_window)

    def configure(self, conf):
        """Takes a configuration; True when it changed the settings (and so
        restarted the measurement), False for a repeat of the settings in force."""
        before = self.settings()
        mode = conf.get("Mode")
        if isinstance(mode, str) and mode in ("Continuous", "Manual"):
            self.mode = mode
        window = conf.get("LoudnessWindow")
        if isinstance(window, str) and window in ("Momentary", "Short Term", "Custom"):
            self.window = window
        for key, attr, low, high in (("LoudnessWindowTime", "window_time", 1, 7200),
                                     ("LraWindow", "lra_window", 9, 10800)):
            value = conf.get(key)
            if isinstance(value, int) and not isinstance(value, bool):
                setattr(self, attr, max(low, min(high, value)))
        # A repeated configuration (the web/API server repeats its state)
        # must not restart a measurement that is running.
        if self.settings() == before:
            return False
        self.reset()
        return True

    def command(self, word):
        if word == "Start":
            self.reset()
            self.running = True
        elif word == "Play":
            self.running = True
        elif word in ("Pause", "Stop"):
            self.running = False
        elif word == "Reset":
            self.reset()
        else:
            return True
        return False

    def _window_power(self, count):
        if len(self.blocks) < count:
            return None
        recent = list(self.blocks)[-count:]
        return sum(recent) / count

    def add_block(self, power, peak):
        self.blocks.append(max(0.0, power))
        self.peak = peak_to_db(peak)
        momentary_power = self._window_power(MOMENTARY_BLOCKS)
        short_power = self._window_power(SHORT_TERM_BLOCKS)
        if not self.running:
            return
        if self.max_peak is None or self.peak > self.max_peak:
            self.max_peak = self.peak
        if momentary_power is not None:
            self.integrated.add(momentary_power)
            self.custom.add(momentary_power)
            momentary = power_to_lufs(momentary_power)
            if self.max_momentary is None or momentary > self.max_momentary:
                self.max_momentary = momentary
        if short_power is not None:
            self.lra.add(short_power)

    def readings(self):
        momentary_power = self._window_power(MOMENTARY_BLOCKS)
        short_power = self._window_power(SHORT_TERM_BLOCKS)
        momentary = power_to_lufs(momentary_power) if momentary_power is not None else None
        short_term = power_to_lufs(short_power) if short_power is not None else None
        if self.window == "Momentary":
            programme = momentary
        elif self.window == "Short Term":
            programme = short_term
        else:
            programme = self.custom.hist.gated_loudness(REL_GATE_INTEGRATED)
        return {
            "MaxMomentary": self.max_momentary,
            "Momentary": momentary,
            "ShortTerm": short_term,
            "Integrated": self.integrated.hist.gated_loudness(REL_GATE_INTEGRATED),
            "Range": self.lra.hist.loudness_range(REL_GATE_LRA),
            "Programme": programme,
            "MaxPeak": self.max_peak,
            "Peak": self.peak,
        }

    def frames(self):
        """The eight value frames of "LoudnessData" in wire order."""
        r = self.readings()
        lra = r["Range"] if r["Range"] is not None else 0.0
        values = [to_int16(r["MaxMomentary"], 10), to_int16(r["Momentary"], 10),
                  to_int16(r["ShortTerm"], 10), to_int16(r["Integrated"], 10),
                  max(0, min(INT16_MAX, int(round(lra * 10)))), to_int16(r["Programme"], 10),
                  to_int16(r["MaxPeak"], 100), to_int16(r["Peak"], 100)]
        return [struct.pack("<h", v) for v in values]


def parse_json(frames):
    if len(frames) < 2:
        return None
    try:
        value = json.loads(frames[1].decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None
    return value if isinstance(value, dict) else None


class LoudnessCalc:
    """Message handling around one LoudnessMeter."""

    def __init__(self, publish, record=None):
        self.meter = LoudnessMeter()
        self.publish = publish        # publish(list of frames)
        self.record = record
        self.cluster = 0

    def log(self, text):
        print("LOUDNESS  : " + text, flush=True)

    def note(self, entry):
        if self.record:
            with open(self.record, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

    def handle(self, frames):
        topic = frames[0].decode("latin-1") if frames else ""
        if topic == contracts.LOUDNESS_DSP_DATA:
            if len(frames) != 3 or len(frames[1]) != 2 or len(frames[2]) != 8:
                self.log("Malformed loudness sample dropped.")
                return
            (peak,) = struct.unpack("<H", frames[1])
            (sample,) = struct.unpack("<Q", frames[2])
            self.meter.add_block(sample_to_power(sample), peak)
            self.publish([contracts.LOUDNESS_DATA.encode()] + self.meter.frames())
            return
        body = parse_json(frames)
        if body is None:
            self.log("Message %r is not a JSON object; dropped." % topic)
            return
        self.note({"topic": topic, "body": body})
        origin = body.get("OriginFromFP") is True
        if topic == CLUSTER_TOPIC:
            cluster = body.get("ClusterId")
            if not isinstance(cluster, int) or isinstance(cluster, bool):
                self.log("Cluster message without a cluster id dropped.")
                return
            self.cluster = cluster
            self.publish_json(CLUSTER_TOPIC, {"ClusterId": cluster, "OriginFromFP": origin})
        elif topic == COMMAND_TOPIC:
            word = body.get("Command")
            if not isinstance(word, str) or self.meter.command(word):
                self.log("Unknown loudness command %r dropped." % (word,))
                return
            self.publish_json(COMMAND_TOPIC, {"Command": word, "OriginFromFP": origin})
        elif topic == CONFIGURATION_TOPIC:
            if self.meter.configure(body):
                self.log("Configuration changed: %s; measurement restarted." % (self.meter.settings(),))
        else:
            self.log("Unhandled topic %r." % topic)

    def publish_json(self, topic, body):
        self.publish([topic.encode(), json.dumps(body).encode()])

    def control(self, cmd):
        """Commands of the control socket: the same changes as the messages, and a look inside."""
        kind = cmd.get("cmd")
        if kind == "status":
            m = self.meter
            return {"mode": m.mode, "window": m.window, "window_time": m.window_time,
                    "lra_window": m.lra_window, "running": m.running, "cluster": self.cluster,
                    "readings": contracts.decode(contracts.LOUDNESS_DATA, m.frames())}
        if kind == "command":
            word = cmd.get("command")
            if not isinstance(word, str) or self.meter.command(word):
                return "command must be one of %s" % ", ".join(COMMANDS)
            return {}
        if kind == "configure":
            conf = cmd.get("configuration")
            if not isinstance(conf, dict):
                return "configure needs a configuration (an object)"
            restarted = self.meter.configure(conf)
            if restarted:
                self.log("Configuration changed: %s; measurement restarted." % (self.meter.settings(),))
            return {"restarted": restarted}
        return "unknown command %r" % (kind,)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--listen", default=contracts.tcp("LoudnessSample", LOCAL_ADDRESS))
    parser.add_argument("--publish", default=contracts.tcp("LoudnessReading", LOCAL_ADDRESS))
    parser.add_argument("--record", help="append every JSON message received to this file")
    parser.add_argument("--control", help="control endpoint (JSON commands)")
    args = parser.parse_args(argv)

    import zmq
    ctx = zmq.Context()
    sub = ctx.socket(zmq.SUB)
    for topic in (contracts.LOUDNESS_DSP_DATA, CLUSTER_TOPIC, COMMAND_TOPIC, CONFIGURATION_TOPIC):
        sub.setsockopt(zmq.SUBSCRIBE, topic.encode())
    sub.connect(args.listen)
    pub = ctx.socket(zmq.PUB)
    pub.bind(args.publish)

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    calc = LoudnessCalc(pub.send_multipart, args.record)
    poller = zmq.Poller()
    poller.register(sub, zmq.POLLIN)
    ctl = None
    if args.control:
        ctl = ctx.socket(zmq.REP)
        control.bind(ctl, args.control)
        poller.register(ctl, zmq.POLLIN)
    print("LOUDNESS  : listening on %s, publishing on %s, control %s" % (args.listen, args.publish, args.control),
          flush=True)
    while not stopping:
        ready = dict(poller.poll(200))
        if sub in ready:
            calc.handle(sub.recv_multipart())
        if ctl is not None and ctl in ready:
            control.serve_one(ctl, calc.control)
    if ctl is not None:
        ctl.close(0)
    sub.close(0)
    pub.close(0)
    ctx.term()
    return 0


if __name__ == "__main__":
    sys.exit(main())
