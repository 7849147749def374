"""Shared fixtures of the process-level tests.

make_unit(...) starts a virtual unit (boards, stand-ins, programs) that is
always stopped at the end of the test, whatever happens in it. A unit
offers, besides the launcher's own calls (spawn, run, stop):
  unit.standin("procmon").call({...})      control command to a stand-in
  unit.client("meter1").sub(ep, ["T"])     ZeroMQ sockets inside a board
  unit.commands("main")                    the board's command log
  unit.state("main", "rackd")              <sim root>/state/rackd.json
  unit.edit_board_json("main", {...})      merge into <sim root>/board.json
  unit.probe("main")                       the heartbeat probe as a program
"""

import itertools
import json
import os
import subprocess
import sys
import time

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts", "vunit"))
sys.path.insert(0, os.path.join(ROOT, "Standins", "common"))

import control  # noqa: E402
import sandbox  # noqa: E402
import unit as vunit  # noqa: E402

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


class BoardSocket:
    def __init__(self, client, sid):
        self.client = client
        self.sid = sid

    def send(self, *frames):
        data = [f.encode("utf-8") if isinstance(f, str) else bytes(f) for f in frames]
        self.client.request({"op": "send", "id": self.sid, "frames": [f.hex() for f in data]})

    def recv(self, timeout=2.0):
        """The next message's frames (bytes), or None."""
        answer = self.client.request({"op": "recv", "id": self.sid, "timeout": int(timeout * 1000)})
        return None if answer.get("timeout") else [bytes.fromhex(f) for f in answer["frames"]]

    def recv_until(self, predicate, timeout=10.0):
        """Messages until one satisfies predicate(frames); that one, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            frames = self.recv(min(1.0, max(0.05, deadline - time.monotonic())))
            if frames is not None and predicate(frames):
                return frames
        return None


class BoardClient:
    """A ZeroMQ client process living in a board's namespaces."""

    def __init__(self, board):
        self.proc = subprocess.Popen(
            board.enter_argv([vunit.PYTHON, os.path.join(ROOT, "scripts", "vunit", "board_client.py")]),
            env=board.environment(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def request(self, req):
        self.proc.stdin.write(json.dumps(req) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        assert line, "board client ended"
        answer = json.loads(line)
        assert answer["ok"], answer.get("error")
        return answer

    def sub(self, endpoint, topics=("",), bind=False):
        key = "bind" if bind else "connect"
        return BoardSocket(self, self.request({"op": "socket", "type": "SUB", key: endpoint,
                                               "subscribe": list(topics)})["id"])

    def pub(self, endpoint, bind=True):
        key = "bind" if bind else "connect"
        return BoardSocket(self, self.request({"op": "socket", "type": "PUB", key: endpoint})["id"])

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()


class TestUnit(vunit.Unit):
    __test__ = False

    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.clients = {}

    def standin(self, name):
        return Standin(self.control_endpoint(name))

    def client(self, board="main"):
        if board not in self.clients:
            self.clients[board] = BoardClient(self.board(board))
        return self.clients[board]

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
        path = self.sim_path(board, "board.json")
        try:
            with open(path) as f:
                desc = json.load(f)
        except FileNotFoundError:
            desc = {}
        desc = change(desc) if callable(change) else dict(desc, **change)
        with open(path + ".tmp", "w") as f:
            json.dump(desc, f, indent=1)
        os.replace(path + ".tmp", path)
        return desc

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
