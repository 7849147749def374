"""Driving a virtual unit from the host: what the launcher's listen, send,
input, fault, picture and tap commands run, and what the process-level tests
call. A unit here is anything with board(name) -> sandbox.Board and
control_endpoint(program): the launcher's own Unit, or hostcmds.RunningUnit
for one started in another shell.

  w = Wire(unit.board("main"))                 ZeroMQ sockets inside a board
  w.sub(endpoint(board, "5558"), ["MeterData"]).recv_until(...)
  send(unit, "main", "9987", "PresetConfiguration", text) -> Sent
  input_change(unit, "main", "analog", ["level=-23"]), fault(...), edit_board_json(...)
  picture(unit, "meter1", None, "/tmp/m.png"), tap(unit, "meter1", None, 60, 200)
"""

import json
import os
import shutil
import subprocess
import sys
import time

from Standins.common import contracts, control
from Standins.webapi import webapi

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
WIRE_TOOL = os.path.join(HERE, "wire_tool.py")

# Endpoints an outside party binds, and the stand-in that speaks for it there.
WEB_CONTROL = contracts.WebServer.ControlEndpointName
STANDIN_ENDPOINTS = {str(contracts.PORTS["Web"]): ("webapi", str(contracts.PORTS["Web"])),
                     "ipc:" + WEB_CONTROL: ("webapi", WEB_CONTROL)}
STANDIN_PARTIES = {"webapi": "the web/API server"}

# A preset's source types and the input banks of the simulated FPGA they
# select (rackd's preset reader; "None" and "Internal" mute the meter).
SOURCE_BANKS = {"Analog": "analog", "Aes": "aes", "Madi": "madi", "Aoip": "aoip", "Cat1100": "dolby",
                "Sfp-1": "sdi_a", "Sfp-2": "sdi_b"}
# Input banks of the simulated FPGA and the keys `input` takes.
BANKS = ("default", "madi", "sdi_a", "sdi_b", "aoip", "dolby", "aes", "analog")
INPUT_KEYS = {"level": ("level_db", float), "frequency": ("frequency_hz", float), "noise": ("noise_db", float),
              "phase": ("phase_deg", float), "silent": ("silent", "bool"), "present": ("present", "bool")}
FAULT_KEYS = ("address", "count", "errno", "corrupt")
SCREENS = {"main": ("panelmenu",), "meter1": ("panelmeter",), "meter2": ("panelmeter",)}
# Screens that are no touch screen: the front panel's channel screens, which the display manager
# drives and the display controller's stand-in draws. A picture of them is the stand-in's.
PANEL_SCREENS = {"main": {"lcdpaneld": "dispctl"}}


class DriveError(Exception):
    """What the user asked cannot be done; the text says why."""


def endpoint(board, text):
    """A full endpoint from what a user types: a port (on the board's own
    address), "ipc:NAME" (in the unit's ipc folder), or a ZeroMQ endpoint."""
    if text.isdigit():
        if not 0 < int(text) < 65536:
            raise DriveError("port %s is out of range" % text)
        return contracts.tcp(int(text), board.address)
    if text.startswith(("tcp://", "ipc://")):
        return text
    if text.startswith("ipc:") and "/" not in text[4:] and text[4:]:
        return "ipc://%s/%s" % (contracts.IPC_FOLDER, text[4:])
    raise DriveError("unknown endpoint %r: give a port, ipc:NAME or a tcp:// or ipc:// endpoint" % text)


# -- sockets inside a board ------------------------------------------------
class Socket:
    def __init__(self, wire, sid, endpoint):
        self.wire = wire
        self.sid = sid
        self.endpoint = endpoint

    @property
    def client(self):
        """The Wire it lives in, by the name tests knew it under."""
        return self.wire

    def send(self, *frames):
        data = [f.encode("utf-8") if isinstance(f, str) else bytes(f) for f in frames]
        self.wire.request({"op": "send", "id": self.sid, "frames": [f.hex() for f in data]})

    def recv(self, timeout=2.0):
        """The next message's frames (bytes), or None."""
        answer = self.wire.request({"op": "recv", "id": self.sid, "timeout": int(timeout * 1000)})
        return None if answer.get("timeout") else [bytes.fromhex(f) for f in answer["frames"]]

    def recv_until(self, predicate, timeout=10.0):
        """Messages until one satisfies predicate(frames); that one, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            frames = self.recv(min(1.0, max(0.05, deadline - time.monotonic())))
            if frames is not None and predicate(frames):
                return frames
        return None

    def subscribed(self, topic, timeout):
        """An XPUB's: whether a live subscription takes topic, waiting up to timeout."""
        return self.wire.request({"op": "subscribed", "id": self.sid, "topic": topic.encode("utf-8").hex(),
                                  "timeout": int(timeout * 1000)})["taken"]

    def close(self, linger=0.0):
        self.wire.request({"op": "close", "id": self.sid, "linger": int(linger * 1000)})


class Wire:
    """ZeroMQ sockets in a board's namespaces, held by one process there."""

    def __init__(self, board):
        self.board = board
        self.proc = subprocess.Popen(board.enter_argv([PYTHON, WIRE_TOOL]), env=board.environment(),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def request(self, req):
        self.proc.stdin.write(json.dumps(req) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise DriveError("the socket process in board %s ended" % self.board.name)
        answer = json.loads(line)
        if not answer["ok"]:
            raise DriveError(answer.get("error"))
        return answer

    def socket(self, kind, endpoint, bind=False, topics=("",)):
        req = {"op": "socket", "type": kind, "bind" if bind else "connect": endpoint}
        if kind == "SUB":
            req["subscribe"] = list(topics)
        return Socket(self, self.request(req)["id"], endpoint)

    def sub(self, endpoint, topics=("",), bind=False):
        return self.socket("SUB", endpoint, bind, topics)

    def pub(self, endpoint, bind=True):
        return self.socket("PUB", endpoint, bind)

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


# -- listen and send -------------------------------------------------------
def frame_json(frame):
    try:
        text = frame.decode("utf-8")
        if "\x00" not in text:
            return text
    except UnicodeDecodeError:
        pass
    return {"hex": frame.hex()}


def message(frames):
    """One message as `listen` shows it: time, topic, frames and, for the
    unit's binary messages, their named values."""
    topic = frames[0].decode("utf-8", "replace")
    line = {"time": round(time.time(), 3), "topic": topic, "frames": [frame_json(f) for f in frames[1:]]}
    values = contracts.decode(topic, frames[1:])
    if values is not None:
        line["values"] = values
    return line


def carried_topics(board, ep):
    """The topics the unit's contracts list for a full endpoint of a board (sandbox.Board), or None when
    they do not list it or do not name its topics."""
    family = contracts.ENDPOINTS.get("meters" if board.name.startswith("meter") else board.name, ())
    for entry in family:
        if hasattr(entry, "udp") or endpoint(board, contracts.endpoint_text(entry)) != ep:
            continue
        if any(t.startswith("(") for t in entry.topics):
            return None
        return list(entry.topics)
    return None


def listen(unit, board, where, topics=(), count=0, seconds=0.0):
    """Yields each message published on an endpoint inside a board (see message())."""
    b = unit.board(board)
    ep = endpoint(b, where)
    carried = carried_topics(b, ep)
    alien = [t for t in topics if carried is not None and t not in carried]
    if alien:
        raise DriveError("%s %s not carried by %s %s: its topics are %s (scripts/unit.sh endpoints)" % (
            ", ".join(alien), "is" if len(alien) == 1 else "are", board, where, ", ".join(carried)))
    with Wire(b) as wire:
        try:
            sock = wire.sub(ep, list(topics) or [""])
        except DriveError as exc:
            raise DriveError("cannot connect to %s: %s" % (ep, exc))
        seen = 0
        end = time.monotonic() + seconds if seconds else None
        while count == 0 or seen < count:
            wait = 0.5 if end is None else min(0.5, end - time.monotonic())
            if wait <= 0:
                break
            frames = sock.recv(wait)
            # The unit's readers compare the whole topic frame: so does this.
            if frames is None or (topics and frames[0].decode("utf-8", "replace") not in topics):
                continue
            seen += 1
            yield message(frames)


class Sent:
    """What became of a message `send` published."""

    def __init__(self, endpoint, topic, taken, through=None, subscriptions=None):
        self.endpoint = endpoint
        self.topic = topic
        self.taken = taken
        self.through = through
        self.subscriptions = subscriptions

    def __str__(self):
        how = ""
        if self.through:
            how = " (through the %s stand-in: %s owns that endpoint)" % (
                self.through, STANDIN_PARTIES.get(self.through, "an outside party"))
        return "sent %s on %s%s: %s subscriber took it" % (self.topic, self.endpoint, how,
                                                         "a" if self.taken else "no")


def _payload(text):
    try:
        return json.loads(text)
    except ValueError:
        return text


def send(unit, board, where, topic, text, wait=3.0):
    """Publishes topic and text once as the party that owns the endpoint:
    through its stand-in where one binds it, else bound here; waits up to
    wait seconds for a subscriber of the topic."""
    b = unit.board(board)
    key = where if where.isdigit() or where.startswith("ipc:") else None
    if key in STANDIN_ENDPOINTS:
        program, on = STANDIN_ENDPOINTS[key]
        ctl = unit.control_endpoint(program)
        deadline = time.monotonic() + wait
        while True:
            seen = control.request(ctl, {"cmd": "subscribers", "on": on, "topic": topic})
            if not isinstance(seen, dict) or not seen.get("ok"):
                raise DriveError("the %s stand-in refused it: %r" % (program, seen))
            if seen["subscriptions"] or time.monotonic() >= deadline:
                break
            time.sleep(0.1)
        answer = control.request(ctl, {"cmd": "publish", "on": on, "topic": topic, "payload": _payload(text)})
        if not isinstance(answer, dict) or not answer.get("ok"):
            raise DriveError("the %s stand-in refused it: %r" % (program, answer))
        return Sent(where, topic, answer["subscriptions"] > 0, program, answer["subscriptions"])
    ep = endpoint(b, where)
    with Wire(b) as wire:
        try:
            sock = wire.socket("XPUB", ep, bind=True)
        except DriveError as exc:
            raise DriveError("cannot bind %s (%s): a program of the unit owns it" % (ep, exc))
        taken = sock.subscribed(topic, wait)
        sock.send(topic, text)
        # Linger so that the message leaves before the socket goes.
        sock.close(linger=1.0)
    return Sent(where, topic, taken)


# -- the web/API server's presets -------------------------------------------
def shipped_presets(folder=webapi.PRESETS_FOLDER):
    """[(file name without .json, configuration)] of the presets the web/API
    stand-in offers; a file it skips is named on standard error."""
    found = []
    for name, presets in webapi.preset_files(folder, lambda line: print(line, file=sys.stderr)):
        found += [(name[:-len(".json")], config) for config in presets.values()]
    return found


def preset_inputs(config):
    """What a preset meters, as `input` names it: ["sdi_a.1", "sdi_a.2", ...] in meter order."""
    inputs = []
    meters = config.get("MeterSet") or {}
    for key in sorted(meters, key=lambda k: int(k) if str(k).isdigit() else 0):
        source = (meters[key] or {}).get("Source") or {}
        bank = SOURCE_BANKS.get(source.get("Type"))
        inputs.append("%s.%s" % (bank, source.get("Channel")) if bank else "muted")
    return inputs


def recall(unit, which):
    """Recalls a shipped preset, named by its file (stereo_programme), its name or
    its id, as the web UI would: the web/API stand-in publishes its configuration."""
    found = [config for stem, config in shipped_presets()
             if which in (stem, stem + ".json", config["PresetName"], str(config["PresetId"]))]
    if not found:
        raise DriveError("no preset %r (shipped: %s)" % (which, ", ".join(stem for stem, _ in shipped_presets())))
    answer = control.request(unit.control_endpoint("webapi"), {"cmd": "recall", "id": found[0]["PresetId"]})
    if not isinstance(answer, dict) or not answer.get("ok"):
        raise DriveError("the webapi stand-in refused it: %r" % (answer,))
    return found[0]


# -- the simulated board ---------------------------------------------------
def edit_board_json(path, change):
    """Merges a dict into a board description (or applies change(description)
    -> description); written aside and renamed, so a reader never sees half."""
    try:
        with open(path) as f:
            desc = json.load(f)
    except FileNotFoundError:
        desc = {}
    except ValueError as exc:
        raise DriveError("%s is not valid JSON: %s" % (path, exc))
    desc = change(desc) if callable(change) else dict(desc, **change)
    with open(path + ".tmp", "w") as f:
        json.dump(desc, f, indent=1)
    os.replace(path + ".tmp", path)
    return desc


def _value(text, kind):
    if kind == "bool":
        if text.lower() in ("1", "true", "yes", "on"):
            return True
        if text.lower() in ("0", "false", "no", "off"):
            return False
        raise ValueError(text)
    value = float(text)
    if value != value or value in (float("inf"), float("-inf")):
        raise ValueError(text)
    return value


def input_change(unit, board, target, pairs):
    """Merges key=value pairs into an input bank (BANK or BANK.CHANNEL, channels
    from 1) of the board's simulated FPGA; the values set."""
    sim_root = unit.board(board).sim_root
    bank, _, channel = target.partition(".")
    if bank not in BANKS:
        raise DriveError("unknown bank %r (banks: %s)" % (bank, ", ".join(BANKS)))
    if channel and bank == "default":
        raise DriveError("the default bank takes no channel: it is the signal of every channel of every bank "
                         "not set on its own (give default alone, or a bank and its channel)")
    if channel and (not channel.isdigit() or not 1 <= int(channel) <= 16):
        raise DriveError("channel %r: give 1 to 16 after a bank" % channel)
    values = {}
    for pair in pairs:
        key, sep, text = pair.partition("=")
        if not sep or key not in INPUT_KEYS:
            raise DriveError("unknown key %r (keys: %s)" % (key, ", ".join(sorted(INPUT_KEYS))))
        field, kind = INPUT_KEYS[key]
        try:
            values[field] = _value(text, kind)
        except ValueError:
            raise DriveError("%s=%s is not a valid value" % (key, text))
    if not values:
        raise DriveError("nothing to change: give key=value pairs")

    def change(desc):
        fpga = desc.setdefault("spi", {}).setdefault("2.0", {"model": "fpga"})
        node = fpga.setdefault("inputs", {}).setdefault(bank, {})
        if channel:
            # Channels count from 1 here, from 0 in the description.
            node = node.setdefault("channels", {}).setdefault(str(int(channel) - 1), {})
        node.update(values)
        return desc

    edit_board_json(os.path.join(sim_root, "board.json"), change)
    return values


BOARD_SOURCE = os.path.join(os.path.dirname(os.path.dirname(HERE)), "Sim", "src", "BoardDescription.cpp")


def board_devices(source=BOARD_SOURCE):
    """The devices of the simulated board's built-in description (the one
    every board of the unit starts from): [(device path, [(address, chip)])],
    an I2C chip named by its model and role. Empty when it cannot be read."""
    try:
        with open(source) as f:
            text = f.read()
        desc = json.loads(text[text.index('R"JSON(') + 7:text.index(')JSON"')])
    except (OSError, ValueError):
        return []
    devices = []
    for bus, chips in sorted(desc.get("i2c", {}).items(), key=lambda item: int(item[0])):
        found = []
        for address, chip in sorted(chips.items(), key=lambda item: int(item[0], 0)):
            role = chip.get("role") or chip.get("state_key") or chip.get("side")
            if role is None and "pair" in chip:
                role = "pair %s" % chip["pair"]
            found.append((address, chip.get("model", "regfile") + (" (%s)" % role if role else "")))
        devices.append(("/dev/i2c-%s" % bus, found))
    for key, chip in sorted(desc.get("spi", {}).items()):
        devices.append(("/dev/spidev%s" % key, [(None, chip.get("model", "regfile"))]))
    return devices


def fault(unit, board, device, pairs):
    """Arms a fault rule of the board's simulated devices; the rule."""
    sim_root = unit.board(board).sim_root
    if not device.startswith("/dev/"):
        raise DriveError("give a device path such as /dev/i2c-1 or /dev/spidev2.0")
    rule = {"device": device}
    for pair in pairs:
        key, sep, text = pair.partition("=")
        if not sep or key not in FAULT_KEYS:
            raise DriveError("unknown key %r (keys: %s)" % (key, ", ".join(FAULT_KEYS)))
        if key == "count":
            if not text.isdigit() or int(text) < 1:
                raise DriveError("count must be a positive number")
            rule[key] = int(text)
        else:
            rule[key] = text
    if "errno" in rule and "corrupt" in rule:
        raise DriveError("a rule fails transfers (errno) or corrupts reads, not both")

    def change(desc):
        desc["faults"] = list(desc.get("faults") or []) + [rule]
        return desc

    edit_board_json(os.path.join(sim_root, "board.json"), change)
    return rule


# -- touch screens ---------------------------------------------------------
def _screen(board, screen, pictures_only=False):
    known = SCREENS.get(board, ()) + (tuple(PANEL_SCREENS.get(board, ())) if pictures_only else ())
    if screen is not None and screen not in known:
        raise DriveError("no screen %r on %s (screens: %s)" % (screen, board, ", ".join(known) or "none"))


def _request(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


_pictures = iter(range(1, 1 << 62))


def picture(unit, board, screen, path, timeout=15.0):
    """Saves a PNG of a board's touch screen (or of the front panel's channel
    screens, screen "lcdpaneld" on main) at path; the screen program or the
    display controller's stand-in writes it inside the board's simulation root,
    where it may write, and it is moved to path from there."""
    sim_root = unit.board(board).sim_root
    _screen(board, screen, pictures_only=True)
    inside = os.path.join(sim_root, "picture-%d-%d.png" % (os.getpid(), next(_pictures)))
    standin = PANEL_SCREENS.get(board, {}).get(screen)
    if standin is not None:
        answer = control.request(unit.control_endpoint(standin), {"cmd": "picture", "path": inside})
        if answer is None:
            raise DriveError("no picture of %s's %s screens: the %s stand-in does not answer (is it running?)"
                             % (board, screen, standin))
        if not isinstance(answer, dict) or not answer.get("ok"):
            raise DriveError("no picture of %s's %s screens: the %s stand-in answered %r" % (
                board, screen, standin, answer))
        shutil.move(inside, path)
        return path
    _request(os.path.join(sim_root, "screenshot-request"), inside + "\n")
    deadline = time.monotonic() + timeout
    while not os.path.exists(inside):
        if time.monotonic() > deadline:
            raise DriveError("no picture from %s within %.0f s (is its touch screen running?)" % (board, timeout))
        time.sleep(0.05)
    shutil.move(inside, path)
    return path


def tap(unit, board, screen, x, y, timeout=15.0):
    """Taps a board's touch screen at window pixel x, y and waits until its
    program took the request."""
    sim_root = unit.board(board).sim_root
    _screen(board, screen)
    if x < 0 or y < 0:
        raise DriveError("a tap needs a point on the screen")
    request = os.path.join(sim_root, "tap-request")
    _request(request, "%d %d\n" % (x, y))
    deadline = time.monotonic() + timeout
    while os.path.exists(request):
        if time.monotonic() > deadline:
            raise DriveError("no screen on %s took the tap within %.0f s" % (board, timeout))
        time.sleep(0.05)
