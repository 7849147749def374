#!/usr/bin/python3
"""Display controller stand-in: the front panel's channel screens and master display.

  SUB connected to ipc:///run/shm/zmq/DisplayCmds (the display manager binds it)

Keeps what every screen shows (0 the master, 1..16 the channel screens): two text
lines, the mute indicator, whether it was cleared; the last message over all
screens ("DispCmdWords"), the meter record ("DispCmdMeter": 16 position flags,
16 peaks, 16 averages, hundredths of a dB), the master volume ("DispCmdMaster")
and the number of "DispCmdDim" events. A command that cannot be read is counted
in "errors" and changes nothing.

Control commands (JSON on the --control REP socket):
  {"cmd": "dump"}                  -> {"state": {...}, "text": ...}; also writes the
                                      text to --dump when given
  {"cmd": "picture", "path": P}    writes a PNG of the whole front panel (at --picture
                                      without a path) -> {"path": P}; P is a path of the
                                      board the stand-in runs in (its /tmp is its own)
  {"cmd": "received", "topic": T, "since": N}  -> {"messages": [...], "count": total}
  {"cmd": "ping"}
"""

import argparse
import json
import os
import signal
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
from Standins.common import contracts, control
from Standins.display import font5x7

DISPLAY_ENDPOINT = contracts.ipc(contracts.DisplayManager.CommandsName)
TOPICS = {name: text.encode() for name, text in vars(contracts.DisplayManager).items()}
CONTROL_ENDPOINT = "ipc:///run/shm/zmq/DisplayControl"
NUM_SCREENS = 17  # master 0 and channel screens 1..16
METER_RECORD = struct.Struct("<16B16h16h")


class Panel:
    def __init__(self):
        self.screens = [{"line1": "", "line2": "", "mute": None, "cleared": False} for _ in range(NUM_SCREENS)]
        self.words = None
        self.meters = {"position": [0] * 16, "peak": [-9900] * 16, "average": [-9900] * 16}
        self.master_volume = None
        self.dim = 0
        self.errors = 0

    def _screen(self, body):
        screen = body.get("QORscreen") if isinstance(body, dict) else None
        if not isinstance(screen, int) or isinstance(screen, bool) or not 0 <= screen < NUM_SCREENS:
            raise ValueError("no screen 0..16")
        return self.screens[screen]

    def apply(self, frames):
        """Applies one display command; False when it could not be read."""
        if len(frames) != 2:
            self.errors += 1
            return False
        topic, payload = frames
        try:
            if topic == TOPICS["MeterTopic"]:
                if len(payload) != METER_RECORD.size:
                    raise ValueError("meter record of %d bytes" % len(payload))
                values = METER_RECORD.unpack(payload)
                self.meters = {"position": list(values[:16]), "peak": list(values[16:32]),
                               "average": list(values[32:48])}
            elif topic == TOPICS["MasterTopic"]:
                if len(payload) != 1:
                    raise ValueError("master volume of %d bytes" % len(payload))
                self.master_volume = payload[0]
            else:
                body = json.loads(payload.decode("utf-8"))
                if topic == TOPICS["TextTopic"]:
                    s = self._screen(body)
                    l1, l2 = body.get("Text_Line1"), body.get("Text_Line2")
                    if not isinstance(l1, str) or not isinstance(l2, str):
                        raise ValueError("text lines missing")
                    s.update(line1=l1, line2=l2, cleared=False)
                elif topic == TOPICS["ClearTopic"]:
                    self._screen(body).update(line1="", line2="", cleared=True)
                elif topic == TOPICS["MuteTopic"]:
                    s = self._screen(body)
                    mute = body.get("QORmute")
                    if not isinstance(mute, int) or isinstance(mute, bool):
                        raise ValueError("mute missing")
                    s["mute"] = mute
                elif topic == TOPICS["WordsTopic"]:
                    l1, l2 = body.get("Text_Line1"), body.get("Text_Line2")
                    if not isinstance(l1, str) or not isinstance(l2, str):
                        raise ValueError("text lines missing")
                    self.words = {"line1": l1, "line2": l2}
                elif topic == TOPICS["DimTopic"]:
                    self.dim += 1
                else:
                    raise ValueError("unknown topic")
        except (ValueError, UnicodeDecodeError, AttributeError) as exc:
            print("DISPCTL   : %r dropped: %s" % (topic, exc), flush=True)
            self.errors += 1
            return False
        return True

    def state(self):
        return {"screens": self.screens, "words": self.words, "meters": self.meters,
                "master_volume": self.master_volume, "dim": self.dim, "errors": self.errors}

    def text(self):
        lines = []
        for n, s in enumerate(self.screens):
            mute = "-" if s["mute"] is None else str(s["mute"])
            lines.append("screen %2d  %-11s | %-11s | mute %s%s" % (n, s["line1"], s["line2"], mute,
                                                                   "  cleared" if s["cleared"] else ""))
        if self.words:
            lines.append("words  %s | %s" % (self.words["line1"], self.words["line2"]))
        lines.append("master volume %s" % ("-" if self.master_volume is None else self.master_volume))
        m = self.meters
        lines.append("meters " + " ".join("%d:%d/%d/%d" % (i + 1, m["position"][i], m["peak"][i], m["average"][i])
                                          for i in range(16)))
        return "\n".join(lines) + "\n"

    # -- picture -------------------------------------------------------------
    def picture(self):
        """The front panel as (width, height, rows of RGB bytes)."""
        scale, cell_w, cell_h = 2, 150, 74
        width, height = 9 * cell_w + 10, 40 + 2 * cell_h + 10
        img = [bytearray(b"\x18\x18\x18" * width) for _ in range(height)]

        def rect(x0, y0, w, h, rgb):
            for y in range(max(0, y0), min(height, y0 + h)):
                row = img[y]
                for x in range(max(0, x0), min(width, x0 + w)):
                    row[3 * x:3 * x + 3] = bytes(rgb)

        def text(x0, y0, s, rgb):
            for i, ch in enumerate(s[:22]):
                for r, bits in enumerate(font5x7.glyph(ch)):
                    for c in range(5):
                        if bits & (0x10 >> c):
                            rect(x0 + (i * 6 + c) * scale, y0 + r * scale, scale, scale, rgb)

        if self.words:
            text(10, 10, self.words["line1"] + "  " + self.words["line2"], (255, 200, 60))
        for n, s in enumerate(self.screens):
            col, row = (0, 0) if n == 0 else (1 + (n - 1) % 8, (n - 1) // 8)
            x, y = 5 + col * cell_w, 40 + row * cell_h
            rect(x, y, cell_w - 6, 40, (10, 30, 60) if not s["cleared"] else (5, 5, 5))
            text(x + 4, y + 4, s["line1"], (230, 230, 230))
            text(x + 4, y + 22, s["line2"], (230, 230, 230))
            mute_rgb = (90, 90, 90) if s["mute"] is None else ((220, 40, 40) if s["mute"] else (40, 200, 60))
            rect(x, y + 44, cell_w - 6, 8, mute_rgb)
            if n == 0:
                vol = self.master_volume or 0
                rect(x, y + 56, (cell_w - 6) * vol // 255, 10, (240, 240, 80))
            else:
                peak = max(-6000, min(0, self.meters["peak"][n - 1]))
                rect(x, y + 56, (cell_w - 6) * (peak + 6000) // 6000, 10, (60, 220, 120))
        return width, height, img

    def write_png(self, path):
        width, height, rows = self.picture()
        raw = b"".join(b"\x00" + bytes(r) for r in rows)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(png)
        os.replace(tmp, path)


class Controller:
    def __init__(self, panel, recorder, dump_path=None, picture_path=None):
        self.panel = panel
        self.recorder = recorder
        self.dump_path = dump_path
        self.picture_path = picture_path

    def arrived(self, frames):
        self.panel.apply(frames)
        self.recorder.add({"frames": control.frames_to_text(frames)})

    def handle(self, cmd):
        kind = cmd.get("cmd")
        if kind == "dump":
            text = self.panel.text()
            if self.dump_path:
                with open(self.dump_path + ".tmp", "w") as f:
                    f.write(text)
                os.replace(self.dump_path + ".tmp", self.dump_path)
            return {"state": self.panel.state(), "text": text}
        if kind == "picture":
            path = cmd.get("path", self.picture_path)
            if not isinstance(path, str) or not path:
                return "picture needs a path"
            try:
                self.panel.write_png(path)
            except OSError as exc:
                # The stand-in runs inside the main board: /tmp and the rest are the board's own.
                return "cannot write %s inside the main board, where the path is taken (its /tmp is its own; " \
                       "give a path under the board's simulation root): %s" % (path, exc.strerror or exc)
            return {"path": path}
        if kind == "received":
            since = cmd.get("since", 0)
            if not isinstance(since, int):
                return "since must be a number"
            found = [r for r in self.recorder.records[since:]
                     if cmd.get("topic") is None or (r["frames"] and r["frames"][0] == cmd["topic"])]
            return {"messages": found, "count": len(self.recorder.records)}
        return "unknown command %r" % (kind,)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--display", default=DISPLAY_ENDPOINT)
    parser.add_argument("--control", default=CONTROL_ENDPOINT)
    parser.add_argument("--record", help="file of the commands received, one JSON line each")
    parser.add_argument("--dump", help="file the text dump is written to on request")
    parser.add_argument("--picture", help="default path of the picture")
    args = parser.parse_args(argv)

    import zmq
    ctx = zmq.Context()
    sub = ctx.socket(zmq.SUB)
    sub.setsockopt(zmq.SUBSCRIBE, b"")
    sub.connect(args.display)
    ctl = ctx.socket(zmq.REP)
    control.bind(ctl, args.control)
    ctlr = Controller(Panel(), control.Recorder(args.record), args.dump, args.picture)
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    print("DISPCTL   : reads %s, control %s" % (args.display, args.control), flush=True)
    poller = zmq.Poller()
    poller.register(sub, zmq.POLLIN)
    poller.register(ctl, zmq.POLLIN)
    while not stopping:
        try:
            ready = dict(poller.poll(200))
        except zmq.ZMQError:
            continue
        if sub in ready:
            ctlr.arrived(sub.recv_multipart())
        if ctl in ready:
            control.serve_one(ctl, ctlr.handle)
    sub.close(0)
    ctl.close(0)
    ctx.term()
    return 0


if __name__ == "__main__":
    sys.exit(main())
