"""Boards of the virtual unit as Linux namespaces.

A unit is one network namespace holding the bridge br0 (kept alive by a
holder process) and one board per unit board: a bash init (board_init.sh) as
PID 1 of fresh mount, PID, UTS, IPC and network namespaces, with eth0 a veth
into the unit's bridge. Nothing is made in the host's own network namespace
and nothing is mounted in the host's mount namespace, so a unit leaves
nothing behind once its processes are gone. Every helper process is started
with a parent-death signal, so even a killed launcher takes its unit along.
"""

import ctypes
import hashlib
import os
import shutil
import signal
import subprocess
import time

from Standins.common import contracts

HERE = os.path.dirname(os.path.abspath(__file__))
BOARD_INIT = os.path.join(HERE, "board_init.sh")
CMD_STANDIN = os.path.join(HERE, "cmd_standin.sh")

# Board name -> eth0 address of the board.
MAIN_ADDRESS = contracts.MAIN_ADDRESS
METER_ADDRESSES = ("169.254.2.3", "169.254.2.4")
# The meter boards' service addresses, as the main board's address tool names them.
METER_SERVICE_ADDRESSES = ("172.27.2.3", "172.27.2.4")
# The meter boards' login (the address tool's setting in the virtual unit).
METER_LOGIN_PASSWORD = "vunit-meter-login"
PREFIX_LEN = 16

# Commands that could reach outside a board: recorded, never run.
RECORD_ONLY = (
    "reboot", "shutdown", "halt", "poweroff", "init", "telinit", "systemctl", "service",
    "dhclient", "udhcpc", "sshpass", "ssh", "scp", "rsync", "ping", "ping6", "arping",
    "wget", "curl", "tftp", "ntpdate", "insmod", "rmmod", "modprobe", "hwclock",
    "umount", "mount",
)
# Commands the board's namespaces confine: recorded, then run for real.
PASSTHROUGH = ("ip", "ifconfig", "route", "hostname", "killall", "pkill")

PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def spawn(argv, **kw):
    """A helper process in its own session that dies with this process."""
    return subprocess.Popen(argv, preexec_fn=_die_with_parent, start_new_session=True, **kw)


def children_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(x) for x in f.read().split()]
    except OSError:
        return []


def start_time(pid):
    """Kernel start time of a process (tells a process from a later one with its id)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[19])
    except (OSError, IndexError, ValueError):
        return None


def alive(pid, started=None):
    st = start_time(pid)
    if st is None:
        return False
    try:
        with open("/proc/%d/stat" % pid) as f:
            if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                return False
    except OSError:
        return False
    return started is None or st == started


def netns_of(pid):
    try:
        return os.readlink("/proc/%d/ns/net" % pid)
    except OSError:
        return None


def run(argv, check=True):
    r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if check and r.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(argv), r.stdout.strip()))
    return r


def mac_for(unit_name, board_name):
    """A stable, locally administered MAC per unit and board."""
    d = hashlib.sha1(("%s/%s" % (unit_name, board_name)).encode()).digest()
    return "02:%02x:%02x:%02x:%02x:%02x" % tuple(d[:5])


def check_host():
    """None when boards can be made here, else the reason."""
    if os.geteuid() != 0:
        return "making boards needs root (namespaces, veth, mounts)"
    for tool in ("unshare", "nsenter", "ip", "mount"):
        if shutil.which(tool) is None:
            return "%s is missing (util-linux, iproute2)" % tool
    return None


class Network:
    """The unit's own network namespace with the bridge br0."""

    def __init__(self):
        self.holder = None

    def up(self):
        self.holder = spawn(["unshare", "--net", "--", "sleep", "infinity"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        mine = netns_of(os.getpid())
        deadline = time.monotonic() + 5
        while netns_of(self.holder.pid) in (None, mine):
            if self.holder.poll() is not None or time.monotonic() > deadline:
                err = self.holder.stderr.read().decode(errors="replace") if self.holder.poll() is not None else ""
                raise RuntimeError("cannot make the unit's network namespace: " + err.strip())
            time.sleep(0.01)
        self.ip("link", "set", "lo", "up")
        self.ip("link", "add", "br0", "type", "bridge")
        self.ip("link", "set", "br0", "up")

    @property
    def pid(self):
        return self.holder.pid

    def ip(self, *args):
        return run(["nsenter", "-t", str(self.holder.pid), "-n", "ip"] + list(args))

    def down(self):
        if self.holder is not None and self.holder.poll() is None:
            self.holder.kill()
            self.holder.wait()


class Board:
    """One board: its folders on the host, its init process, its eth0."""

    def __init__(self, unit_name, name, address, work_dir):
        self.unit_name = unit_name
        self.name = name
        self.address = address
        self.work_dir = work_dir
        self.dir = os.path.join(work_dir, name)
        self.sim_root = os.path.join(self.dir, "sim")
        self.bin_dir = os.path.join(self.dir, "bin")
        self.mac = mac_for(unit_name, name)
        self.unshare = None
        self.init_pid = None
        # Folders of the host that the board's programs must still reach
        # when /tmp is made private (the checkout and the build may live there).
        self.keep = [os.path.dirname(os.path.dirname(HERE))]

    # -- folders -----------------------------------------------------------
    def _make_folders(self):
        for sub in ("shm", "etc-network", "root", "boot", "bin", "sim", os.path.join("sim", "state")):
            os.makedirs(os.path.join(self.dir, sub), exist_ok=True)
        with open(os.path.join(self.dir, "resolv.conf"), "w") as f:
            f.write("# board %s: no name server\n" % self.name)
        with open(CMD_STANDIN) as f:
            text = f.read()
        text = text.replace("@SIM_ROOT@", self.sim_root).replace("@PASSTHROUGH@", " ".join(PASSTHROUGH))
        text = text.replace("@VUNIT@", HERE).replace("@WORK@", self.work_dir)
        script = os.path.join(self.bin_dir, ".standin")
        with open(script, "w") as f:
            f.write(text)
        os.chmod(script, 0o755)
        for cmd in RECORD_ONLY + PASSTHROUGH:
            os.symlink(".standin", os.path.join(self.bin_dir, cmd))

    # -- life --------------------------------------------------------------
    def up(self, network):
        self._make_folders()
        env = {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
            "VU_WORK": self.work_dir,
            "VU_BOARD_DIR": self.dir,
            "VU_HOSTNAME": "%s-%s" % (self.unit_name, self.name),
            "VU_RECORD_ONLY": " ".join(RECORD_ONLY),
            "VU_KEEP": ":".join(os.path.realpath(p) for p in self.keep if p),
        }
        self.init_log = open(os.path.join(self.dir, "init.log"), "ab")
        self.unshare = spawn(
            ["unshare", "--net", "--mount", "--pid", "--uts", "--ipc", "--fork", "--mount-proc",
             "--propagation", "private", "--kill-child", "--", "/bin/bash", BOARD_INIT],
            env=env, stdin=subprocess.DEVNULL, stdout=self.init_log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        ready = os.path.join(self.dir, "ready")
        failed = os.path.join(self.dir, "failed")
        while not os.path.exists(ready):
            if os.path.exists(failed) or self.unshare.poll() is not None or time.monotonic() > deadline:
                reason = open(failed).read().strip() if os.path.exists(failed) else "did not come up"
                raise RuntimeError("board %s: %s (see %s/init.log)" % (self.name, reason, self.dir))
            time.sleep(0.01)
        kids = children_of(self.unshare.pid)
        if len(kids) != 1:
            raise RuntimeError("board %s: no init process" % self.name)
        self.init_pid = kids[0]
        if netns_of(self.init_pid) in (netns_of(os.getpid()), netns_of(network.pid)):
            raise RuntimeError("board %s: not in a network namespace of its own" % self.name)
        port = "vb-" + self.name
        network.ip("link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", str(self.init_pid))
        network.ip("link", "set", port, "master", "br0", "up")
        self.ip("link", "set", "lo", "up")
        self.ip("link", "set", "eth0", "address", self.mac)
        self.ip("addr", "add", "%s/%d" % (self.address, PREFIX_LEN), "dev", "eth0")
        self.ip("link", "set", "eth0", "up")

    def ip(self, *args):
        return run(["nsenter", "-t", str(self.init_pid), "-n", "ip"] + list(args))

    def refuse_from_network(self, port):
        """Connections to a TCP port of this board that come in from the board network are refused; the
        board's own processes still reach it. Policy routing does it (no packet filter is needed): what
        comes from the board itself skips to the local table, anything else for the port is prohibited
        before the local table is looked at."""
        for family in ("-4", "-6") if os.path.isdir("/proc/sys/net/ipv6") else ("-4",):
            self.ip(family, "rule", "add", "pref", "1", "iif", "lo", "goto", "3")
            self.ip(family, "rule", "add", "pref", "2", "ipproto", "tcp", "dport", str(port), "prohibit")
            self.ip(family, "rule", "add", "pref", "3", "lookup", "local")
            self.ip(family, "rule", "del", "pref", "0")

    def environment(self, base=None):
        """Environment of a program inside this board."""
        env = dict(os.environ if base is None else base)
        for key in list(env):
            if key.startswith("VU_") or key in ("UNIT_ZMQ_IPC_DIR", "PYTHONHOME", "PYTHONPATH", "VIRTUAL_ENV"):
                del env[key]
        env["PATH"] = self.bin_dir + ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
        env["UNIT_SANDBOX"] = "1"
        env["UNIT_SIM_ROOT"] = self.sim_root
        env["UNIT_BOARD"] = self.name
        env["UNIT_NAME"] = self.unit_name
        env["HOME"] = "/root"
        # Settling waits of 10 s or more (the fans') are cut short in the virtual unit.
        env.setdefault("UNIT_SIM_LONG_SLEEP_MS", "1000")
        if not env.get("DISPLAY"):
            env.setdefault("QT_QPA_PLATFORM", "offscreen")
        return env

    def enter_argv(self, argv):
        """argv that runs argv inside this board (as a child of nsenter)."""
        return ["nsenter", "-t", str(self.init_pid), "--net", "--mount", "--uts", "--ipc", "--pid",
                "--wd=/root", "--"] + list(argv)

    def down(self):
        if self.unshare is not None and self.unshare.poll() is None:
            # unshare's death takes its init along (--kill-child), and the
            # init's death every process of the board's PID namespace.
            self.unshare.kill()
            self.unshare.wait()
        if getattr(self, "init_log", None) is not None:
            self.init_log.close()
            self.init_log = None
