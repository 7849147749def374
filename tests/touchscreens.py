"""The touch screens of a running virtual unit as a test sees them: the texts a
screen shows (the programs' text request file), taps, and pictures."""

import itertools
import os

from conftest import wait_until

_numbers = itertools.count(1)


class Shown:
    """One visible widget: class name, box in window pixels, text."""

    def __init__(self, line):
        kind, box, text = line.split("\t", 2)
        self.kind = kind
        self.x, self.y, self.w, self.h = (int(v) for v in box.split(","))
        out, escaped = [], False
        for c in text:
            if escaped:
                out.append({"n": "\n", "t": "\t"}.get(c, c))
                escaped = False
            elif c == "\\":
                escaped = True
            else:
                out.append(c)
        self.text = "".join(out)

    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2

    def __repr__(self):
        return "%s(%d,%d,%d,%d)%r" % (self.kind, self.x, self.y, self.w, self.h, self.text)


def _request(unit, board, name, content):
    path = unit.sim_path(board, name)
    with open(path + ".tmp", "w") as f:
        f.write(content)
    os.replace(path + ".tmp", path)
    return path


def texts(unit, board):
    """What the board's screen shows now, one Shown per visible widget."""
    target = unit.sim_path(board, "texts-%d.txt" % next(_numbers))
    _request(unit, board, "text-request", target + "\n")
    wait_until(lambda: os.path.exists(target), timeout=15, what="the texts of the screen of " + board)
    with open(target, encoding="utf-8") as f:
        lines = f.read().splitlines()
    os.remove(target)
    return [Shown(line) for line in lines if line]


def find(shown, text, kind=None):
    return [w for w in shown if w.text == text and (kind is None or kind in w.kind)]


def tap(unit, board, x, y):
    """Taps the board's screen and waits until its program took the tap."""
    request = _request(unit, board, "tap-request", "%d %d\n" % (x, y))
    wait_until(lambda: not os.path.exists(request), timeout=15, what="the program of %s taking the tap" % board)


def tap_text(unit, board, text, kind=None, timeout=20):
    """Waits until the screen shows a widget with exactly this text, then taps its centre; the widget."""
    seen = []

    def shown():
        seen[:] = texts(unit, board)
        return find(seen, text, kind)
    try:
        widget = wait_until(shown, timeout=timeout, interval=0.2, what="%r on the screen of %s" % (text, board))[0]
    except AssertionError:
        raise AssertionError("%r is not on the screen of %s, which shows %r" % (text, board, seen))
    tap(unit, board, *widget.centre())
    return widget


def wait_for_text(unit, board, condition, what, timeout=30):
    """Waits until condition(list of Shown) holds; that list."""
    seen = []

    def holds():
        seen[:] = texts(unit, board)
        return condition(seen)
    try:
        wait_until(holds, timeout=timeout, interval=0.3, what=what)
    except AssertionError:
        raise AssertionError("%s: the screen of %s shows %r" % (what, board, seen))
    return seen
