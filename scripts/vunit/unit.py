"""A virtual unit: its boards, the stand-ins and the unit's programs.

Used by the launcher (launcher.py, scripts/unit.sh) and by the process-level
tests. Everything a unit makes lives under its work folder
(<work base>/vunit-<name>) and in namespaces that die with its processes;
stop() ends every process by its id, then removes the folder. Program logs
go to a separate log folder, which is kept; the next start of the same name
moves them to its folder previous/.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import programs as program_table  # noqa: E402
import sandbox  # noqa: E402
from Standins.common import control  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
STANDINS = os.path.join(ROOT, "Standins")
PYTHON = "/usr/bin/python3"
STATE_FILE = "unit.json"
# The folder of the log folder that holds the run before's logs.
PREVIOUS_LOGS = "previous"


def work_base():
    return os.environ.get("UNIT_WORK_BASE", "/tmp")


def work_dir_of(name):
    return os.path.join(work_base(), "vunit-" + name)


def find_binary(build_dir, name):
    """The executable called name under the build folder, or None."""
    if not build_dir or not os.path.isdir(build_dir):
        return None
    for top, dirs, files in os.walk(build_dir):
        dirs[:] = [d for d in dirs if d not in ("CMakeFiles", "Testing", "_deps") and not d.startswith(".")]
        if name in files:
            path = os.path.abspath(os.path.join(top, name))
            if os.access(path, os.X_OK) and not os.path.isdir(path):
                return path
    return None


class Process:
    """A program running inside a board; its id is the program's own (not nsenter's)."""

    def __init__(self, name, board, argv, popen, log_path):
        self.name = name
        self.board = board
        self.argv = argv
        self.popen = popen
        self.log_path = log_path
        self.pid = None
        self.started = None
        deadline = time.monotonic() + 5
        while self.pid is None and popen.poll() is None and time.monotonic() < deadline:
            kids = sandbox.children_of(popen.pid)
            if kids:
                self.pid = kids[0]
                self.started = sandbox.start_time(self.pid)
            else:
                time.sleep(0.005)

    @property
    def returncode(self):
        return self.popen.poll()

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout=None):
        return self.popen.wait(timeout)

    def signal(self, sig):
        if self.pid is not None and sandbox.alive(self.pid, self.started):
            os.kill(self.pid, sig)

    def output(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def stop(self, timeout=5.0):
        if not self.running():
            return self.returncode
        self.signal(signal.SIGTERM)
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            self.signal(signal.SIGKILL)
            return self.popen.wait(5)


# The touch screens' sizes, for Qt's VNC platform; one screen per board, on this port inside it.
SCREEN_SIZES = {"panelmenu": "320x240", "panelmenu-b": "480x272", "panelmeter": "480x272", "panelmeter-b": "320x240"}
# The 480x272 meter panel shows red and blue exchanged, so its program paints every named colour
# exchanged; its VNC view exchanges them back, as the panel does.
SCREENS_EXCHANGING_RED_BLUE = {"panelmeter"}
BOARD_VNC_PORT = 5900


class Unit:
    def __init__(self, name="vu", meters=2, build_dir=None, log_dir=None, main_address=sandbox.MAIN_ADDRESS,
                 vnc_base=None):
        if not 0 <= meters <= len(sandbox.METER_ADDRESSES):
            raise ValueError("a unit has 0, 1 or 2 meter boards")
        self.name = name
        self.build_dir = build_dir
        self.work_dir = work_dir_of(name)
        self.log_dir = log_dir or os.path.join(ROOT, "build", "vunit-logs", name)
        self.ctl_dir = os.path.join(self.work_dir, "ctl")
        self.main_address = main_address
        self.board_specs = [("main", main_address)] + [
            ("meter%d" % (i + 1), sandbox.METER_ADDRESSES[i]) for i in range(meters)]
        self.network = None
        self.boards = {}
        self.processes = []
        self.skipped = []
        self.oneshots = []
        self._up = False
        # With a base port, the touch screens run on Qt's VNC platform, each seen on 127.0.0.1:base+n.
        self.vnc_base = vnc_base
        self.screens = {}      # program label -> host port
        self.forwarders = []
        self.screen_boards = set()
        # announce(what, ...) is told of each board, program and screen as it comes up: ("board", name,
        # board), ("ran", label, board name, log), ("runs", process), ("skips", program, board name),
        # ("sees", label, host port).
        self.announce = lambda *what: None

    # -- start -----------------------------------------------------------
    def start(self):
        reason = sandbox.check_host()
        if reason:
            raise RuntimeError(reason)
        if os.path.exists(self.work_dir):
            if running_launcher(self.name):
                raise RuntimeError("a virtual unit called %s is running already" % self.name)
            cleanup_stale(self.name)
        os.makedirs(self.ctl_dir)
        self._keep_previous_logs()
        self._up = True
        try:
            self.network = sandbox.Network()
            self.network.up()
            for name, address in self.board_specs:
                board = sandbox.Board(self.name, name, address, self.work_dir)
                self.boards[name] = board
                if self.build_dir:
                    board.keep.append(self.build_dir)
                if self.log_dir:
                    board.keep.append(self.log_dir)
                board.up(self.network)
                self.announce("board", name, board)
                self._link_tools(board)
                os.makedirs(os.path.join(board.sim_root, "standins"), exist_ok=True)
                if name == "main":
                    # The unit keeps its network mode there.
                    os.makedirs(os.path.join(board.dir, "root", "qor_sysapp"), exist_ok=True)
                if name.startswith("meter"):
                    # The meter program finds the main board through this file.
                    with open(os.path.join(board.dir, "boot", "mb_ipaddress"), "w") as f:
                        f.write(self.main_address + "\n")
            self._internal_network()
            self.save_state()
        except BaseException:
            self.stop()
            raise
        return self

    def _keep_previous_logs(self):
        """The last run's logs go to <log folder>/previous (replacing the run's before it), so a new start
        of the same name begins with empty logs and the last one's can still be read."""
        os.makedirs(self.log_dir, exist_ok=True)
        logs = [name for name in os.listdir(self.log_dir) if name.endswith(".log")]
        if not logs:
            return
        previous = os.path.join(self.log_dir, PREVIOUS_LOGS)
        shutil.rmtree(previous, ignore_errors=True)
        os.makedirs(previous)
        for name in logs:
            os.replace(os.path.join(self.log_dir, name), os.path.join(previous, name))

    def _internal_network(self):
        """What the main board's remote tools reach (remote.py): the meter
        boards by their addresses, and the login they accept."""
        table = {}
        for i, address in enumerate(sandbox.METER_ADDRESSES):
            name = "meter%d" % (i + 1)
            present = name if name in self.boards else None
            table[address] = present
            table[sandbox.METER_SERVICE_ADDRESSES[i]] = present
            if present:
                path = os.path.join(self.boards[name].dir, "login.password")
                with open(path, "w") as f:
                    f.write(sandbox.METER_LOGIN_PASSWORD + "\n")
                os.chmod(path, 0o600)
        with open(os.path.join(self.work_dir, "hosts.json"), "w") as f:
            json.dump(table, f, indent=1)
        # The address tool's setting: owner-only, read by name, never on a command line.
        main = self.boards.get("main")
        if main is not None:
            folder = os.path.join(main.dir, "root", "qor_sysapp")
            os.makedirs(folder, exist_ok=True)
            fd = os.open(os.path.join(folder, "meter_login"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
            with os.fdopen(fd, "w") as f:
                f.write(sandbox.METER_LOGIN_PASSWORD + "\n")

    def board(self, name="main"):
        return self.boards[name]

    def control_endpoint(self, program):
        return "ipc://" + os.path.join(self.ctl_dir, program + ".sock")

    def _boards_of(self, program):
        names = []
        for b in program.boards:
            if b == "meters":
                names += [n for n in self.boards if n.startswith("meter")]
            elif b in self.boards:
                names.append(b)
        return names

    def _link_tools(self, board):
        for tool in getattr(program_table, "TOOLS", ()):
            path = find_binary(self.build_dir, tool)
            if path:
                os.symlink(path, os.path.join(board.bin_dir, tool))

    def resolve(self, program, board_name):
        """The command line of a table program on a board, or None when it does not exist."""
        board = self.boards[board_name]
        binary = find_binary(self.build_dir, program.name) if "{binary}" in program.argv else ""
        if binary is None:
            return None
        values = {
            "binary": binary, "standins": STANDINS, "py": PYTHON,
            "ctl": self.control_endpoint(program.name), "main": self.main_address,
            "board": board.address, "sim": board.sim_root,
        }
        argv = [a.format(**values) for a in program.argv]
        if program.standin and not os.path.exists(argv[1]):
            return None
        return argv

    def start_programs(self, names=None, skip=()):
        """Starts the table's programs (all, or those named) that exist."""
        table = program_table.PROGRAMS
        if names is not None:
            unknown = set(names) - {p.name for p in table}
            if unknown:
                raise ValueError("no such program: " + ", ".join(sorted(unknown)))
        for program in table:
            if (names is not None and program.name not in names) or program.name in skip:
                continue
            boards = self._boards_of(program)
            for board_name in boards:
                argv = self.resolve(program, board_name)
                if argv is None:
                    self.skipped.append((program.name, board_name))
                    self.announce("skips", program.name, board_name)
                    continue
                label = program.name if len(boards) == 1 else "%s.%s" % (program.name, board_name)
                if program.oneshot:
                    self.run_oneshot(program.name, board_name, argv, label)
                    continue
                proc = self.spawn(board_name, argv, label=label, env=self.screen_env(program.name, board_name, label),
                                  standin=program.standin)
                if program.standin and "{ctl}" in program.argv:
                    self.wait_control(program.name, proc)
                self.announce("runs", proc)
                if label in self.screens:
                    self.announce("sees", label, self.screens[label])
        return self

    def eth0_addresses(self, board_name):
        r = sandbox.run(["nsenter", "-t", str(self.boards[board_name].init_pid), "-n",
                         "ip", "-4", "-o", "addr", "show", "dev", "eth0"], check=False)
        return [w.split("/")[0] for line in r.stdout.splitlines() for w in line.split()[3:4]]

    def run_oneshot(self, name, board_name, argv, label, timeout=60):
        """Runs a tool to its end; the address tool on the main board first
        takes away the address the board came up with, and the unit then
        follows the address it gave."""
        ipsetter = name == "ipsetter" and board_name == "main"
        if ipsetter:
            main = self.boards["main"]
            for address in self.eth0_addresses("main"):
                main.ip("addr", "del", "%s/%d" % (address, sandbox.PREFIX_LEN), "dev", "eth0")
            for board in self.boards.values():
                if board.name.startswith("meter"):
                    path = os.path.join(board.dir, "boot", "mb_ipaddress")
                    if os.path.exists(path):
                        os.remove(path)
        log_path = os.path.join(self.log_dir, label + ".log")
        board = self.boards[board_name]
        with open(log_path, "ab") as log:
            r = subprocess.run(board.enter_argv(argv), env=board.environment(), stdin=subprocess.DEVNULL,
                               stdout=log, stderr=subprocess.STDOUT, timeout=timeout, preexec_fn=sandbox._die_with_parent)
        if r.returncode != 0:
            raise RuntimeError("%s ended with exit code %s (see %s)" % (name, r.returncode, log_path))
        self.oneshots.append((label, board_name, log_path))
        self.announce("ran", label, board_name, log_path)
        if ipsetter:
            given = [a for a in self.eth0_addresses("main") if a.startswith("169.254.")]
            if not given:
                raise RuntimeError("ipsetter gave the main board no address (see %s)" % log_path)
            moved, self.main_address = given[0] != self.main_address, given[0]
            self.boards["main"].address = given[0]
            self.save_state()
            if moved:
                self.announce("board", "main", self.boards["main"])

    def screen_env(self, program, board_name, label):
        """The environment of a touch screen on Qt's VNC platform, reached from the host; else None."""
        size = SCREEN_SIZES.get(program)
        if size is None or self.vnc_base is None:
            return None
        import vncforward
        board = self.boards[board_name]
        if board_name not in self.screen_boards:
            # Qt's VNC server listens on every address of the board, without security: only the
            # forwarder, from inside the board, may reach it.
            board.refuse_from_network(BOARD_VNC_PORT)
            self.screen_boards.add(board_name)
        host_port = self.vnc_base + [name for name, _ in self.board_specs].index(board_name)
        forwarder = vncforward.Forwarder(board.init_pid, BOARD_VNC_PORT, host_port,
                                         exchange=program in SCREENS_EXCHANGING_RED_BLUE)
        self.forwarders.append(forwarder)
        self.screens[label] = forwarder.port
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env["QT_QPA_PLATFORM"] = "vnc:size=%s:port=%d" % (size, BOARD_VNC_PORT)
        return env

    def spawn(self, board_name, argv, label=None, env=None, standin=False):
        """Runs argv inside a board; output goes to <log folder>/<label>.log.
        A stand-in imports its package (Standins) from the checkout."""
        board = self.boards[board_name]
        label = label or os.path.basename(argv[0])
        log_path = os.path.join(self.log_dir, label + ".log")
        env = board.environment(env)
        if standin:
            env["PYTHONPATH"] = ROOT
        with open(log_path, "ab") as log:
            popen = sandbox.spawn(board.enter_argv(argv), env=env, stdin=subprocess.DEVNULL,
                                  stdout=log, stderr=subprocess.STDOUT)
        proc = Process(label, board_name, argv, popen, log_path)
        self.processes.append(proc)
        self.save_state()
        return proc

    def run(self, board_name, argv, timeout=30):
        """Runs argv inside a board to its end; returns (exit code, output)."""
        board = self.boards[board_name]
        r = subprocess.run(board.enter_argv(argv), env=board.environment(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
        return r.returncode, r.stdout.decode("utf-8", "replace")

    def wait_control(self, program, proc, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not proc.running():
                raise RuntimeError("%s ended at start (see %s)" % (program, proc.log_path))
            answer = control.request(self.control_endpoint(program), {"cmd": "ping"}, timeout_ms=200)
            if answer is not None:
                return
        raise RuntimeError("%s does not answer on its control endpoint" % program)

    # -- state -------------------------------------------------------------
    def save_state(self):
        if not os.path.isdir(self.work_dir):
            return
        state = {
            "name": self.name,
            "launcher": {"pid": os.getpid(), "started": sandbox.start_time(os.getpid())},
            "log_dir": self.log_dir,
            "network": {"pid": self.network.pid if self.network and self.network.holder else None},
            "boards": {n: {"address": b.address, "mac": b.mac, "sim_root": b.sim_root,
                           "init_pid": b.init_pid,
                           "unshare_pid": b.unshare.pid if b.unshare else None,
                           "unshare_started": sandbox.start_time(b.unshare.pid) if b.unshare else None}
                       for n, b in self.boards.items()},
            "programs": [{"name": p.name, "board": p.board, "pid": p.pid, "started": p.started,
                          "argv": p.argv, "log": p.log_path} for p in self.processes],
        }
        tmp = os.path.join(self.work_dir, STATE_FILE + ".tmp")
        with open(tmp, "w") as f:
            json.dump(state, f, indent=1)
        os.replace(tmp, os.path.join(self.work_dir, STATE_FILE))

    # -- stop --------------------------------------------------------------
    def stop(self, timeout=5.0):
        """Ends every process by its id (programs first, in reverse order),
        then the boards and the network, then removes the work folder."""
        if not self._up:
            return
        self._up = False
        for proc in reversed(self.processes):
            if proc.running():
                proc.signal(signal.SIGTERM)
        deadline = time.monotonic() + timeout
        for proc in reversed(self.processes):
            try:
                proc.popen.wait(max(0.05, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                proc.signal(signal.SIGKILL)
                try:
                    proc.popen.wait(5)
                except subprocess.TimeoutExpired:
                    proc.popen.kill()
                    proc.popen.wait()
        for forwarder in self.forwarders:
            forwarder.close()
        for board in reversed(list(self.boards.values())):
            board.down()
        if self.network is not None:
            self.network.down()
        shutil.rmtree(self.work_dir, ignore_errors=True)


# -- another shell's unit --------------------------------------------------
def load_state(name):
    try:
        with open(os.path.join(work_dir_of(name), STATE_FILE)) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def running_launcher(name):
    state = load_state(name)
    if not state:
        return None
    pid, started = state["launcher"]["pid"], state["launcher"]["started"]
    if pid != os.getpid() and sandbox.alive(pid, started):
        return pid
    return None


def cleanup_stale(name):
    """Removes what a unit whose launcher is gone may have left."""
    state = load_state(name) or {}
    for prog in state.get("programs", []):
        if prog.get("pid") and sandbox.alive(prog["pid"], prog.get("started")):
            os.kill(prog["pid"], signal.SIGKILL)
    for board in (state.get("boards") or {}).values():
        pid = board.get("unshare_pid")
        if pid and sandbox.alive(pid, board.get("unshare_started")):
            os.kill(pid, signal.SIGKILL)
    shutil.rmtree(work_dir_of(name), ignore_errors=True)
