"""End to end on the virtual unit: heartbeats, unit status, stop requests,
the board sandboxes, the web/API server stand-in and the launcher."""

import json
import os
import re
import signal
import socket
import subprocess
import time

import pytest

from conftest import ROOT, wait_until
import unit as vunit
from Standins.common import contracts

MAIN = contracts.MAIN_ADDRESS
WEB = contracts.tcp("Web")
MSG, SERVER = contracts.Messaging, contracts.WebServer
STATUS, PRESET = MSG.SysStatusTopic, SERVER.PresetConfigurationTopic
# The web stand-in's publishers and sources, by the names its commands give them.
WEB_PORT, SYSCNTL = str(contracts.PORTS["Web"]), SERVER.ControlEndpointName


def status_lines(proc):
    return re.findall(r"^status (\S+)$", proc.output(), re.M)


# -- heartbeats -------------------------------------------------------------

def test_beats_reach_the_process_monitor_once_a_second(make_unit, hbprobe):
    unit = make_unit(meters=0)
    procmon = unit.standin("procmon")
    probe = unit.probe(name="BeatProbe")

    def beats_from(count):
        beats = procmon.call({"cmd": "beats"})["beats"]
        return beats if len(beats) >= count else None

    first = len(wait_until(lambda: beats_from(1), what="the first beat"))
    beats = wait_until(lambda: beats_from(first + 5), timeout=20, what="five more beats")
    assert probe.running()
    assert {b["name"] for b in beats} == {"BeatProbe"}
    # Once a second: the mean gap over five beats, as the monitor received them.
    span = beats[first + 4]["time"] - beats[first - 1]["time"]
    assert 0.7 <= span / 5 <= 1.4, [b["time"] for b in beats]
    # The record under the simulation root holds the same beats with their times.
    with open(unit.sim_path("main", "standins", "procmon.beats")) as f:
        recorded = [json.loads(line) for line in f]
    assert recorded[:len(beats)] == beats


# -- unit status -------------------------------------------------------------

@pytest.fixture(scope="module")
def status_probe(module_unit, hbprobe):
    probe = module_unit.probe(name="StatusProbe")
    yield probe
    probe.stop()


@pytest.mark.parametrize("command, expected", [
    ({"text": "Ok"}, "SS_OK"),
    ({"text": "Error"}, "SS_ERR"),
    ({"text": "OK"}, "SS_UNKNOWN"),
    ({"text": "ok"}, "SS_UNKNOWN"),
    ({"text": ""}, "SS_UNKNOWN"),
    ({"text": "Ok "}, "SS_UNKNOWN"),
    ({"text": "Degraded"}, "SS_UNKNOWN"),
    ({"frames": [STATUS]}, "SS_UNKNOWN"),
    ({"frames": ["SysStatusX", "Ok"]}, "SS_UNKNOWN"),
    ({"frames": [STATUS, {"hex": b"Ok\0junk".hex()}]}, "SS_UNKNOWN"),
])
def test_status_reaches_the_listener_as_mapped(module_unit, status_probe, command, expected):
    procmon = module_unit.standin("procmon")
    # From a status that reads differently, so the expected line is new.
    baseline, baseline_seen = ("Error", "SS_ERR") if expected == "SS_OK" else ("Ok", "SS_OK")
    procmon.call({"cmd": "status", "text": baseline})
    start = len(status_lines(status_probe))
    wait_until(lambda: baseline_seen in status_lines(status_probe)[start:], what=baseline_seen)
    mark = len(status_lines(status_probe))
    procmon.call(dict(command, cmd="status"))
    seen = wait_until(lambda: status_lines(status_probe)[mark:] and
                      expected in status_lines(status_probe)[mark:], what=expected)
    assert seen
    # After the switch the listener stays on the new status.
    time.sleep(1.2)
    tail = status_lines(status_probe)[mark:]
    assert tail[-1] == expected


def test_status_goes_out_on_the_status_endpoint_once_a_second(module_unit):
    procmon = module_unit.standin("procmon")
    procmon.call({"cmd": "status", "text": "Error"})
    sub = module_unit.client("main").sub(MSG.MonitorStatusEndpoint, [STATUS])
    first = sub.recv_until(lambda f: f == [STATUS.encode(), b"Error"], timeout=5)
    assert first == [STATUS.encode(), b"Error"]
    start = time.monotonic()
    count = 0
    while time.monotonic() - start < 3.0:
        if sub.recv(0.5) == [STATUS.encode(), b"Error"]:
            count += 1
    assert 2 <= count <= 5


# -- stop requests -----------------------------------------------------------

@pytest.mark.parametrize("payload, stops", [
    ([{"HwMgrFPGA": ""}], True),
    ([{"Other": 1}, {"HwMgrFPGA": None}], True),
    ([{"HwMgrFPGA": {"Reason": "update"}}], True),
    ({"HwMgrFPGA": ""}, False),
    ([], False),
    ([{"hwmgrfpga": ""}], False),
    ("not json", False),
])
def test_service_stop_ends_the_program_only_with_the_stop_key(module_unit, hbprobe, payload, stops):
    web = module_unit.standin("webapi")
    web.call({"cmd": "forget"})
    probe = module_unit.probe(name="StopProbe")
    try:
        wait_until(lambda: "beating" in probe.output(), what="the probe to start")
        # Repeated, so the request reaches the probe whenever its subscription is up.
        web.call({"cmd": "publish", "on": WEB_PORT, "topic": MSG.ServiceStopTopic, "payload": payload, "repeat": True})
        if stops:
            assert probe.wait(15) == 0
            assert "probe ended: stop requested" in probe.output()
        else:
            wait_until(lambda: "-> go on" in probe.output(), what="the request to arrive")
            time.sleep(1.5)
            assert probe.running()
            assert probe.stop() == 2   # ended by the signal, not by a request
    finally:
        web.call({"cmd": "forget"})
        probe.stop()


# -- the web/API server stand-in ---------------------------------------------

@pytest.mark.parametrize("board, endpoint, on", [
    ("main", WEB, WEB_PORT),
    ("meter1", WEB, WEB_PORT),
    ("main", contracts.ipc(SYSCNTL), SYSCNTL),
])
def test_state_messages_reach_late_subscribers(module_unit, board, endpoint, on):
    web = module_unit.standin("webapi")
    body = {"Preset": "Stereo %s" % board, "Id": 7}
    web.call({"cmd": "publish", "on": on, "topic": PRESET, "payload": body, "repeat": True})
    try:
        time.sleep(0.3)   # published before anyone listens
        sub = module_unit.client(board).sub(endpoint, [PRESET])
        frames = sub.recv_until(lambda f: f[0] == PRESET.encode(), timeout=5)
        assert frames is not None
        assert json.loads(frames[1]) == body
    finally:
        web.call({"cmd": "forget", "on": on, "topic": PRESET})


@pytest.mark.parametrize("endpoint, source", [
    (contracts.tcp("MenuRequest", "*"), str(contracts.PORTS["MenuRequest"])),
    (contracts.ipc(contracts.DisplayManager.StatusName), contracts.DisplayManager.StatusName),
])
def test_web_server_records_what_it_is_sent(module_unit, endpoint, source):
    web = module_unit.standin("webapi")
    pub = module_unit.client("main").pub(endpoint, bind=True)
    topic = "Probe%s" % source
    payload = json.dumps({"Source": source})
    start = web.call({"cmd": "received"})["count"]

    def arrived():
        pub.send(topic, payload)   # again until the stand-in's subscription is up
        return web.call({"cmd": "received", "from": source, "topic": topic, "since": start})["messages"]

    messages = wait_until(arrived, what="the message at the web server")
    assert messages[0]["frames"] == [topic, payload]
    with open(module_unit.sim_path("main", "standins", "webapi.received")) as f:
        assert any(json.loads(line)["frames"] == [topic, payload] for line in f)


# -- the sandbox -------------------------------------------------------------

@pytest.mark.parametrize("argv, line", [
    (["reboot"], "[stand-in] reboot"),
    (["/usr/sbin/reboot", "-f"], "[stand-in] reboot -f"),
    (["dhclient", "-v", "eth0"], "[stand-in] dhclient -v eth0"),
    (["sshpass", "-p", "pass word", "ssh", "root@169.254.2.3", "echo it's"],
     "[stand-in] sshpass -p 'pass word' ssh root@169.254.2.3 'echo it'\\''s'"),
    (["scp", "/tmp/a", "root@10.0.0.1:/tmp/"], "[stand-in] scp /tmp/a root@10.0.0.1:/tmp/"),
    (["ping", "-c", "1", "8.8.8.8"], "[stand-in] ping -c 1 8.8.8.8"),
    (["sh", "-c", "ssh x@y 'line\none'"], "[stand-in] ssh x@y 'line one'"),
])
def test_outside_commands_are_recorded_and_succeed(module_unit, argv, line):
    before = len(module_unit.commands("meter1"))
    code, out = module_unit.run("meter1", argv)
    assert code == 0, out
    assert module_unit.commands("meter1")[before:] == [line]
    assert line not in module_unit.commands("main")


def test_board_changes_stay_in_the_board(module_unit, tmp_path):
    host_name = socket.gethostname()
    # A host process that a kill inside the board must not reach.
    bystander = subprocess.Popen(["sleep", "300"], start_new_session=True)
    try:
        script = "; ".join([
            "hostname board-renamed",
            "ip link add vutest0 type veth peer name vutest1",
            "echo 'iface eth0 inet static' > /etc/network/interfaces",
            "echo 'nameserver 169.254.44.1' > /etc/resolv.conf",
            "touch /root/from-board",
            "killall sleep; pkill -x sleep",
            "touch %s/outside 2>/dev/null && echo wrote-outside" % tmp_path,
            "hostname; ip -br link show vutest0",
        ])
        code, out = module_unit.run("main", ["bash", "-c", script])
        assert "board-renamed" in out and "vutest0" in out
        assert "wrote-outside" not in out
        assert bystander.poll() is None
        assert socket.gethostname() == host_name
        assert subprocess.run(["ip", "link", "show", "vutest0"], capture_output=True).returncode != 0
        assert not os.path.exists(tmp_path / "outside")
        assert not os.path.exists("/root/from-board")
        board_dir = module_unit.board("main").dir
        with open(os.path.join(board_dir, "etc-network", "interfaces")) as f:
            assert f.read() == "iface eth0 inet static\n"
        with open(os.path.join(board_dir, "resolv.conf")) as f:
            assert f.read() == "nameserver 169.254.44.1\n"
        assert os.path.exists(os.path.join(board_dir, "root", "from-board"))
        assert "[stand-in] ip link add vutest0 type veth peer name vutest1" in module_unit.commands("main")
        assert "[stand-in] killall sleep" in module_unit.commands("main")
    finally:
        bystander.kill()
        bystander.wait()


@pytest.mark.parametrize("board, address", [("main", MAIN), ("meter1", contracts.Panels.Meter1Address)])
def test_each_board_has_its_address_and_private_folders(module_unit, board, address):
    b = module_unit.board(board)
    code, out = module_unit.run(board, ["bash", "-c",
                                        "ip -br addr show eth0; cat /sys/class/net/eth0/address; "
                                        "stat -c '%a' " + MSG.IpcFolder + "; echo $UNIT_SANDBOX $UNIT_SIM_ROOT; "
                                        "command -v reboot"])
    assert code == 0, out
    lines = out.splitlines()
    assert "%s/16" % address in lines[0] and lines[0].split()[1] == "UP"
    assert lines[1] == b.mac
    assert lines[2] == "700"
    assert lines[3] == "1 " + b.sim_root
    assert lines[4] == os.path.join(b.bin_dir, "reboot")


def test_board_json_and_state_files_are_shared_with_the_board(module_unit):
    desc = module_unit.edit_board_json("main", {"rack_units": 2})
    assert desc["rack_units"] == 2
    code, out = module_unit.run("main", ["bash", "-c",
                                         'cat "$UNIT_SIM_ROOT/board.json"; '
                                         'echo \'{"Mute": true}\' > "$UNIT_SIM_ROOT/state/probe.json"'])
    assert code == 0
    assert json.loads(out)["rack_units"] == 2
    assert module_unit.state("main", "probe") == {"Mute": True}
    assert module_unit.state("main", "absent") is None


# -- two units and the launcher ------------------------------------------------

def test_two_units_run_at_once_without_colliding(make_unit, hbprobe):
    first = make_unit(meters=1)
    second = make_unit(meters=1)
    probes = [first.probe(name="ProbeOne"), second.probe(name="ProbeTwo")]
    for u, name in ((first, "ProbeOne"), (second, "ProbeTwo")):
        beats = wait_until(lambda: u.standin("procmon").call({"cmd": "beats"})["beats"], what=name)
        assert {b["name"] for b in beats} == {name}
    # The same address and port in both units, each reaching its own server.
    for u, n in ((first, 1), (second, 2)):
        u.standin("webapi").call({"cmd": "publish", "topic": SERVER.SysInfoTopic, "payload": {"Unit": n},
                                  "repeat": True})
    for u, n in ((first, 1), (second, 2)):
        frames = u.client("meter1").sub(WEB, [SERVER.SysInfoTopic]).recv_until(lambda f: True, timeout=5)
        assert frames is not None and json.loads(frames[1]) == {"Unit": n}
    first.stop()
    assert not os.path.exists(first.work_dir)
    assert all(p.returncode is not None for p in first.processes)
    assert probes[1].running() and all(p.running() for p in second.processes)
    count = len(second.standin("procmon").call({"cmd": "beats"})["beats"])
    wait_until(lambda: len(second.standin("procmon").call({"cmd": "beats"})["beats"]) > count,
               what="beats after the other unit stopped")


def _own_processes(work_dir):
    """Ids of processes whose command line names the work folder."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    if work_dir.encode() in f.read():
                        found.append(int(entry))
            except OSError:
                pass
    return found


def _host_links_and_mounts():
    links = subprocess.run(["ip", "-o", "link", "show"], capture_output=True, text=True).stdout
    with open("/proc/self/mountinfo") as f:
        mounts = sorted(line.split()[4] for line in f)
    return sorted(re.findall(r"^\d+: (\S+?)[:@]", links, re.M)), mounts


@pytest.mark.parametrize("how", ["ctrl-c", "stop command"])
def test_launcher_reports_and_stops_leaving_nothing_behind(build_dir, tmp_path, how):
    import sandbox
    reason = sandbox.check_host()
    if reason:
        pytest.skip(reason)
    name = "l%d%s" % (os.getpid() % 100000, how[0])
    host_before = _host_links_and_mounts()
    unit_sh = os.path.join(ROOT, "scripts", "unit.sh")
    launcher = subprocess.Popen(
        ["bash", unit_sh, "start", "--name", name, "--meters", "2", "--build-dir", build_dir,
         "--log-dir", str(tmp_path), "--only", "procmon,webapi"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = []
    try:
        for line in launcher.stdout:
            lines.append(line.rstrip())
            if line.startswith("running;"):
                break
        text = "\n".join(lines)
        assert re.search(r"board main +eth0 169\.254\.44\.72", text), text
        assert re.search(r"board meter1 +eth0 169\.254\.2\.3", text)
        assert re.search(r"board meter2 +eth0 169\.254\.2\.4", text)
        pids = [int(p) for p in re.findall(r"runs +(?:procmon|webapi) +on main +pid (\d+)", text)]
        assert len(pids) == 2
        assert _host_links_and_mounts() == host_before   # nothing of the unit in the host's namespaces
        work = vunit.work_dir_of(name)
        state = json.load(open(os.path.join(work, "unit.json")))
        held = [b["unshare_pid"] for b in state["boards"].values()] + [state["network"]["pid"]]
        status = subprocess.run(["bash", unit_sh, "status", "--name", name], capture_output=True, text=True)
        assert status.returncode == 0 and "runs  procmon" in status.stdout
        if how == "ctrl-c":
            launcher.send_signal(signal.SIGINT)
        else:
            stop = subprocess.run(["bash", unit_sh, "stop", "--name", name], capture_output=True, text=True)
            assert stop.returncode == 0, stop.stdout + stop.stderr
        rest = launcher.stdout.read()
        assert launcher.wait(30) == 0, rest
        assert "stopped: no boards, no processes left" in rest
        assert not os.path.exists(work)
        assert not any(os.path.exists("/proc/%d" % p) and sandbox.alive(p) for p in pids + held)
        assert _own_processes(work) == []
        assert _host_links_and_mounts() == host_before
        assert os.path.exists(os.path.join(str(tmp_path), "procmon.log"))
        after = subprocess.run(["bash", unit_sh, "status", "--name", name], capture_output=True, text=True)
        assert after.returncode == 1
    finally:
        if launcher.poll() is None:
            launcher.send_signal(signal.SIGTERM)
            launcher.wait(30)
