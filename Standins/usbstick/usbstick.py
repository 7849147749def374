#!/usr/bin/python3
"""USB stick stand-in: a folder mounted at /media/usb0 inside a board, and removable.

Runs inside a board of the virtual unit (its mount namespace is the board's own,
so nothing is mounted on the host; outside a board it refuses to start). /media
gets a small tmpfs of the board's own to hold the mount point; the stick is a
bind mount of --stick (a folder under the board's simulation root) made with the
mount system call, since the board's `mount` command only records.

  --file NAME   a file put in the stick's "tarvel" folder (repeatable)

Control commands (JSON on the --control REP socket):
  {"cmd": "insert"} / {"cmd": "remove"}     mounts or unmounts the stick
  {"cmd": "files", "files": [NAME, ...]}   the files of its "tarvel" folder from now on
  {"cmd": "status"}                         -> {"inserted": bool, "files": [...]}
  {"cmd": "ping"}
"""

import argparse
import ctypes
import os
import re
import signal
import sys

from Standins.common import control

CONTROL_ENDPOINT = "ipc:///run/shm/zmq/UsbStickControl"
MS_BIND = 4096
MNT_DETACH = 2
NAME = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9._-]{0,63}$")
_libc = ctypes.CDLL(None, use_errno=True)


def inside_board():
    try:
        with open("/proc/1/cmdline", "rb") as f:
            return b"board_init" in f.read()
    except OSError:
        return False


def sys_mount(source, target, fstype, flags, data=None):
    if _libc.mount(source.encode(), target.encode(), fstype.encode() if fstype else None, flags,
                   data.encode() if data else None) != 0:
        err = ctypes.get_errno()
        raise OSError(err, "mount %s on %s: %s" % (source, target, os.strerror(err)))


def sys_umount(target):
    if _libc.umount2(target.encode(), MNT_DETACH) != 0:
        err = ctypes.get_errno()
        raise OSError(err, "umount %s: %s" % (target, os.strerror(err)))


def mount_points():
    with open("/proc/self/mounts") as f:
        return [line.split()[1] for line in f if len(line.split()) > 1]


class Stick:
    def __init__(self, folder, point):
        self.folder = folder
        self.point = point
        os.makedirs(os.path.join(folder, "tarvel"), exist_ok=True)

    def prepare(self):
        parent = os.path.dirname(self.point)
        if not os.path.isdir(self.point):
            if parent not in mount_points():
                os.makedirs(parent, exist_ok=True)
                sys_mount("vu-media", parent, "tmpfs", 0, "mode=0755,size=1m")
            os.makedirs(self.point, exist_ok=True)

    def inserted(self):
        return self.point in mount_points()

    def insert(self):
        if not self.inserted():
            sys_mount(self.folder, self.point, None, MS_BIND)

    def remove(self):
        if self.inserted():
            sys_umount(self.point)

    def files(self):
        return sorted(os.listdir(os.path.join(self.folder, "tarvel")))

    def set_files(self, names):
        tarvel = os.path.join(self.folder, "tarvel")
        for old in os.listdir(tarvel):
            path = os.path.join(tarvel, old)
            if os.path.isfile(path):
                os.remove(path)
        for name in names:
            with open(os.path.join(tarvel, name), "w") as f:
                f.write("presets of the virtual unit\n")

    def handle(self, cmd):
        kind = cmd.get("cmd")
        if kind == "insert":
            self.insert()
        elif kind == "remove":
            self.remove()
        elif kind == "files":
            names = cmd.get("files")
            if not isinstance(names, list) or not all(isinstance(n, str) and NAME.match(n) for n in names):
                return "files must be a list of plain file names"
            self.set_files(names)
        elif kind != "status":
            return "unknown command %r" % (kind,)
        return {"inserted": self.inserted(), "files": self.files()}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--control", default=CONTROL_ENDPOINT)
    parser.add_argument("--stick", required=True, help="folder holding the stick's contents")
    parser.add_argument("--point", default="/media/usb0")
    parser.add_argument("--file", action="append", default=[])
    parser.add_argument("--removed", action="store_true", help="start with the stick out")
    args = parser.parse_args(argv)
    if not inside_board():
        print("USBSTICK  : runs only inside a board of the virtual unit", file=sys.stderr, flush=True)
        return 1
    if not all(NAME.match(n) for n in args.file):
        print("USBSTICK  : --file takes plain file names", file=sys.stderr, flush=True)
        return 1

    import zmq
    stick = Stick(args.stick, args.point)
    stick.set_files(args.file)
    stick.prepare()
    if not args.removed:
        stick.insert()
    ctx = zmq.Context()
    ctl = ctx.socket(zmq.REP)
    control.bind(ctl, args.control)
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    print("USBSTICK  : %s at %s (%s), control %s"
          % (args.stick, args.point, "in" if stick.inserted() else "out", args.control), flush=True)
    while not stopping:
        if ctl.poll(200):
            control.serve_one(ctl, stick.handle)
    ctl.close(0)
    ctx.term()
    return 0


if __name__ == "__main__":
    sys.exit(main())
