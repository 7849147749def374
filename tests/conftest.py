"""Shared fixtures of the process-level tests.

make_unit(...) starts a virtual unit (boards, stand-ins, programs) that is
always stopped at the end of the test, whatever happens in it. A unit
offers, besides the launcher's own calls (spawn, run, stop), the code the
launcher's listen, send, input, fault, picture and tap commands run
(scripts/vunit/drive.py):
  unit.standin("procmon").call({...})      control command to a stand-in
  unit.client("meter1").sub(ep, ["T"])     ZeroMQ sockets inside a board (drive.Wire)
  unit.endpoint("main", "5558")            an endpoint as the commands take it
  unit.send("main", "9987", "T", text)     publish once as the endpoint's owner -> drive.Sent
  unit.commands("main")                    the board's command log
  unit.state("main", "rackd")              <sim root>/state/rackd.json
  unit.edit_board_json("main", {...})      merge into <sim root>/board.json
  unit.picture("meter1", path)             a picture of a board's touch screen
  unit.tap("meter1", x, y)                 a tap on it, taken
  unit.probe("main")                       the heartbeat probe as a program
"""

import itertools
import json
import os
import sys
import time

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The launcher's modules, and the stand-ins' package from the checkout.
sys.path.insert(0, os.path.join(ROOT, "scripts", "vunit"))
sys.path.insert(0, ROOT)

import drive  # noqa: E402
import sandbox  # noqa: E402
import unit as vunit  # noqa: E402
from Standins.common import contracts, control  # noqa: E402

# Tests written before the stand-ins were a package import these two by name.
sys.modules.setdefault("control", control)
sys.modules.setdefault("contracts", contracts)
# The board sockets under their former names.
BoardClient = drive.Wire
BoardSocket = drive.Socket

_names = itertools.count(1)


def pytest_addoption(parser):
    parser.addoption("--build-dir", default=os.path.join(ROOT, "build", "host"),
                     help="host build folder holding the programs under test")


@pytest.fixture(scope="session")
def build_dir(request):
    return os.path.abspath(request.config.getoption("--build-dir"))


def wait_until(condition, timeout=10.0, interval=0.05, what="condition"):
    """Polls condition() until it gives a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


class Standin:
    def __init__(self, endpoint):
        self.endpoint = endpoint

    def call(self, cmd):
        answer = control.request(self.endpoint, cmd)
        assert isinstance(answer, dict) and answer.get("ok"), "stand-in refused %r: %r" % (cmd, answer)
        return answer


class TestUnit(vunit.Unit):
    __test__ = False

    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.clients = {}

    def standin(self, name):
        return Standin(self.control_endpoint(name))

    def client(self, board="main"):
        """The board's socket process, kept for the unit's life."""
        if board not in self.clients:
            self.clients[board] = drive.Wire(self.board(board))
        return self.clients[board]

    def endpoint(self, board, text):
        return drive.endpoint(self.board(board), text)

    def send(self, board, endpoint, topic, text, wait=3.0):
        return drive.send(self, board, endpoint, topic, text, wait)

    def picture(self, board, path, timeout=15.0):
        return drive.picture(self, board, None, path, timeout)

    def tap(self, board, x, y, timeout=15.0):
        drive.tap(self, board, None, x, y, timeout)

    def sim_path(self, board, *parts):
        return os.path.join(self.board(board).sim_root, *parts)

    def commands(self, board="main"):
        try:
            with open(self.sim_path(board, "commands.log")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def state(self, board, program):
        try:
            with open(self.sim_path(board, "state", program + ".json")) as f:
                return json.load(f)
        except FileNotFoundError:
            return None

    def edit_board_json(self, board, change):
        """Merges a dict into board.json (or applies change(description) -> description)."""
        return drive.edit_board_json(self.sim_path(board, "board.json"), change)

    def probe(self, board="main", name="HbProbe"):
        path = vunit.find_binary(self.build_dir, "hbprobe")
        assert path, "hbprobe is not built in " + str(self.build_dir)
        return self.spawn(board, [path, name], label="hbprobe-%s-%s" % (board, name))

    def stop(self, timeout=5.0):
        for client in self.clients.values():
            client.close()
        self.clients = {}
        super().stop(timeout)


def _skip_without_sandbox():
    reason = sandbox.check_host()
    if reason:
        pytest.skip("no virtual unit on this host: " + reason)


class UnitMaker:
    def __init__(self, build_dir, log_root):
        self.build_dir = build_dir
        self.log_root = log_root
        self.units = []

    def __call__(self, meters=1, programs=("procmon", "webapi"), name=None):
        _skip_without_sandbox()
        name = name or "t%d-%d" % (os.getpid(), next(_names))
        u = TestUnit(name, meters=meters, build_dir=self.build_dir, log_dir=os.path.join(self.log_root, name))
        self.units.append(u)
        u.start()
        u.start_programs(list(programs))
        return u

    def stop_all(self):
        for u in reversed(self.units):
            u.stop()


@pytest.fixture
def make_unit(build_dir, tmp_path):
    maker = UnitMaker(build_dir, str(tmp_path))
    try:
        yield maker
    finally:
        maker.stop_all()


@pytest.fixture(scope="module")
def module_unit(build_dir, tmp_path_factory):
    """One unit (main board and one meter board, process monitor and web/API
    server) shared by the tests of a module."""
    maker = UnitMaker(build_dir, str(tmp_path_factory.mktemp("units")))
    try:
        yield maker()
    finally:
        maker.stop_all()


@pytest.fixture(scope="session")
def hbprobe(build_dir):
    """Path of the heartbeat probe; a build with the device library must have it."""
    path = vunit.find_binary(build_dir, "hbprobe")
    if path is None:
        if vunit.find_binary(build_dir, "libboardio.so") is not None:
            pytest.fail("the device library is built in %s but hbprobe is not" % build_dir)
        pytest.skip("the device library is not built in %s" % build_dir)
    return path
