"""The launcher's commands that drive a running unit from a second shell:
listen, send, input, fault, picture and tap (the work is drive.py's, the code
the tests run too), and the heartbeats for status."""

import json
import os
import sys

import drive
import sandbox
import unit as vunit

CommandError = drive.DriveError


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


# listen's exit code when --seconds ran out and nothing came in (send's for
# a message no subscriber took is 3).
NOTHING_RECEIVED = 4


def listen(name, board, endpoint, topics, count=0, seconds=0.0):
    seen = 0
    for line in drive.listen(RunningUnit(name), board, endpoint, topics, count, seconds):
        sys.stdout.write(json.dumps(line) + "\n")
        sys.stdout.flush()
        seen += 1
    if seen == 0:
        print("unit: nothing came in on %s %s%s within %g s" % (
            board, endpoint, " for " + ", ".join(topics) if topics else "", seconds), file=sys.stderr)
        return NOTHING_RECEIVED
    return 0


def send(name, board, endpoint, topic, text, wait=3.0):
    sent = drive.send(RunningUnit(name), board, endpoint, topic, text, wait)
    print(sent)
    return 0 if sent.taken else 3


def preset(name, which):
    """Recalls a shipped preset, or without one lists them."""
    if which is None:
        print("%-22s %3s  %-22s %s" % ("PRESET (file)", "ID", "NAME", "METERS (input bank.channel)"))
        for stem, config in drive.shipped_presets():
            print("%-22s %3d  %-22s %s" % (stem, config["PresetId"], config["PresetName"],
                                          " ".join(drive.preset_inputs(config))))
        return 0
    config = drive.recall(RunningUnit(name), which)
    print("recalled preset %s (%r, id %d): it meters %s" % (which, config["PresetName"], config["PresetId"],
                                                        " ".join(drive.preset_inputs(config))))
    return 0


def input_change(name, board, target, pairs):
    values = drive.input_change(RunningUnit(name), board, target, pairs)
    print("%s %s: %s" % (board, target, json.dumps(values)))
    return 0


def fault(name, board, device, pairs):
    rule = drive.fault(RunningUnit(name), board, device, pairs)
    print("%s: armed %s" % (board, json.dumps(rule)))
    return 0


def picture(name, board, screen, path, timeout=15.0):
    drive.picture(RunningUnit(name), board, screen, path, timeout)
    print("picture of %s in %s" % (board, path))
    return 0


def tap(name, board, screen, x, y):
    drive.tap(RunningUnit(name), board, screen, x, y)
    print("tap at %d %d on %s, taken" % (x, y, board))
    return 0
