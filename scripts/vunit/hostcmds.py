"""The launcher's commands that drive a running unit from a second shell:
listen, send, input, fault, picture and tap, and the heartbeats for status."""

import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "Standins", "common"))

import control  # noqa: E402
import sandbox  # noqa: E402
import unit as vunit  # noqa: E402

PY = "/usr/bin/python3"
WIRE_TOOL = os.path.join(HERE, "wire_tool.py")

# Endpoints an outside party binds, and the stand-in that speaks for it there.
STANDIN_ENDPOINTS = {"9987": ("webapi", "9987"), "ipc:SysCntl": ("webapi", "SysCntl")}

# Input banks of the simulated FPGA and the keys `input` takes.
BANKS = ("default", "madi", "sdi_a", "sdi_b", "aoip", "dolby", "aes", "analog")
INPUT_KEYS = {"level": ("level_db", float), "frequency": ("frequency_hz", float), "noise": ("noise_db", float),
              "phase": ("phase_deg", float), "silent": ("silent", "bool"), "present": ("present", "bool")}
SCREENS = {"main": ("panelmenu",), "meter1": ("panelmeter",), "meter2": ("panelmeter",)}


class CommandError(Exception):
    pass


class RunningUnit:
    """A unit started by another launcher, found by its name."""

    def __init__(self, name):
        self.name = name
        self.state = vunit.load_state(name)
        if not self.state or not vunit.running_launcher(name):
            raise CommandError("no virtual unit called %s runs" % name)

    def board_info(self, board):
        boards = self.state["boards"]
        if board not in boards:
            raise CommandError("no board %s (boards: %s)" % (board, ", ".join(boards)))
        return boards[board]

    def board(self, name):
        info = self.board_info(name)
        b = sandbox.Board(self.name, name, info["address"], vunit.work_dir_of(self.name))
        b.init_pid = info["init_pid"]
        return b

    def sim_root(self, board):
        return self.board_info(board)["sim_root"]

    def control_endpoint(self, program):
        return "ipc://%s/ctl/%s.sock" % (vunit.work_dir_of(self.name), program)

    def endpoint(self, board, text):
        """A full endpoint from what a user types: a port (on the board's own
        address), "ipc:NAME" (in /run/shm/zmq), or a ZeroMQ endpoint."""
        if text.isdigit():
            if not 0 < int(text) < 65536:
                raise CommandError("port %s is out of range" % text)
            return "tcp://%s:%s" % (self.board_info(board)["address"], text)
        if text.startswith(("tcp://", "ipc://")):
            return text
        if text.startswith("ipc:") and "/" not in text[4:] and text[4:]:
            return "ipc:///run/shm/zmq/" + text[4:]
        raise CommandError("unknown endpoint %r: give a port, ipc:NAME or a tcp:// or ipc:// endpoint" % text)


def last_beats(u):
    """Each beating process's last heartbeat as the process monitor saw it: name -> time."""
    path = os.path.join(u.sim_root("main"), "standins", "procmon.beats")
    beats = {}
    try:
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            size = f.tell()
            f.seek(max(0, size - 64 * 1024))
            tail = f.read().decode("utf-8", "replace").splitlines()
    except OSError:
        return beats
    for line in tail:
        try:
            record = json.loads(line)
            beats[record["name"]] = record["time"]
        except (ValueError, KeyError, TypeError):
            continue  # a line cut by the seek
    return beats


def listen(name, board, endpoint, topics, count=0, seconds=0.0):
    u = RunningUnit(name)
    ep = u.endpoint(board, endpoint)
    argv = [PY, WIRE_TOOL, "listen", ep] + list(topics)
    if count:
        argv += ["--count", str(count)]
    if seconds:
        argv += ["--seconds", str(seconds)]
    b = u.board(board)
    return subprocess.call(b.enter_argv(argv), env=b.environment())


def send(name, board, endpoint, topic, text, wait=3.0):
    u = RunningUnit(name)
    key = endpoint if endpoint.isdigit() or endpoint.startswith("ipc:") else None
    if key in STANDIN_ENDPOINTS:
        program, on = STANDIN_ENDPOINTS[key]
        try:
            payload = json.loads(text)
        except ValueError:
            payload = text
        answer = control.request(u.control_endpoint(program),
                                 {"cmd": "publish", "on": on, "topic": topic, "payload": payload})
        if not isinstance(answer, dict) or not answer.get("ok"):
            raise CommandError("the %s stand-in refused it: %r" % (program, answer))
        print("sent %s on %s through the %s stand-in (the web/API server), which owns that endpoint"
              % (topic, endpoint, program))
        return 0
    ep = u.endpoint(board, endpoint)
    b = u.board(board)
    return subprocess.call(b.enter_argv([PY, WIRE_TOOL, "send", ep, topic, text, "--wait", str(wait)]),
                           env=b.environment())


def _edit_board_json(path, change):
    try:
        with open(path) as f:
            desc = json.load(f)
    except FileNotFoundError:
        desc = {}
    except ValueError as exc:
        raise CommandError("%s is not valid JSON: %s" % (path, exc))
    desc = change(desc)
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


def input_change(name, board, target, pairs):
    u = RunningUnit(name)
    bank, _, channel = target.partition(".")
    if bank not in BANKS:
        raise CommandError("unknown bank %r (banks: %s)" % (bank, ", ".join(BANKS)))
    if channel and (not channel.isdigit() or not 1 <= int(channel) <= 16 or bank == "default"):
        raise CommandError("channel %r: give 1 to 16 after a bank" % channel)
    values = {}
    for pair in pairs:
        key, sep, text = pair.partition("=")
        if not sep or key not in INPUT_KEYS:
            raise CommandError("unknown key %r (keys: %s)" % (key, ", ".join(sorted(INPUT_KEYS))))
        field, kind = INPUT_KEYS[key]
        try:
            values[field] = _value(text, kind)
        except ValueError:
            raise CommandError("%s=%s is not a valid value" % (key, text))
    if not values:
        raise CommandError("nothing to change: give key=value pairs")

    def change(desc):
        fpga = desc.setdefault("spi", {}).setdefault("2.0", {"model": "fpga"})
        node = fpga.setdefault("inputs", {}).setdefault(bank, {})
        if channel:
            # Channels count from 1 here, from 0 in the description.
            node = node.setdefault("channels", {}).setdefault(str(int(channel) - 1), {})
        node.update(values)
        return desc

    _edit_board_json(os.path.join(u.sim_root(board), "board.json"), change)
    print("%s %s: %s" % (board, target, json.dumps(values)))
    return 0


def fault(name, board, device, pairs):
    u = RunningUnit(name)
    if not device.startswith("/dev/"):
        raise CommandError("give a device path such as /dev/i2c-1 or /dev/spidev2.0")
    rule = {"device": device}
    for pair in pairs:
        key, sep, text = pair.partition("=")
        if not sep or key not in ("address", "count", "errno", "corrupt"):
            raise CommandError("unknown key %r (keys: address, count, errno, corrupt)" % key)
        if key == "count":
            if not text.isdigit() or int(text) < 1:
                raise CommandError("count must be a positive number")
            rule[key] = int(text)
        else:
            rule[key] = text
    if "errno" in rule and "corrupt" in rule:
        raise CommandError("a rule fails transfers (errno) or corrupts reads, not both")

    def change(desc):
        desc["faults"] = list(desc.get("faults") or []) + [rule]
        return desc

    _edit_board_json(os.path.join(u.sim_root(board), "board.json"), change)
    print("%s: armed %s" % (board, json.dumps(rule)))
    return 0


def _screen(board, screen):
    known = SCREENS.get(board, ())
    if screen is not None and screen not in known:
        raise CommandError("no screen %r on %s (screens: %s)" % (screen, board, ", ".join(known) or "none"))


def picture(name, board, screen, path, timeout=15.0):
    u = RunningUnit(name)
    u.board_info(board)
    _screen(board, screen)
    root = u.sim_root(board)
    inside = os.path.join(root, "picture-%d.png" % os.getpid())
    request = os.path.join(root, "screenshot-request")
    with open(request + ".tmp", "w") as f:
        f.write(inside + "\n")
    os.replace(request + ".tmp", request)
    deadline = time.monotonic() + timeout
    while not os.path.exists(inside):
        if time.monotonic() > deadline:
            raise CommandError("no picture from %s within %.0f s (is its touch screen running?)" % (board, timeout))
        time.sleep(0.05)
    shutil.move(inside, path)
    print("picture of %s in %s" % (board, path))
    return 0


def tap(name, board, screen, x, y):
    u = RunningUnit(name)
    u.board_info(board)
    _screen(board, screen)
    if x < 0 or y < 0:
        raise CommandError("a tap needs a point on the screen")
    request = os.path.join(u.sim_root(board), "tap-request")
    with open(request + ".tmp", "w") as f:
        f.write("%d %d\n" % (x, y))
    os.replace(request + ".tmp", request)
    print("tap at %d %d on %s" % (x, y, board))
    return 0
