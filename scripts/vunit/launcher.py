"""The virtual unit's launcher (run through scripts/unit.sh).

  start [--name N] [--meters 0|1|2] [--build-dir D] [--log-dir D] [--only a,b] [--skip a,b] [--vnc PORT]
        starts the boards, the stand-ins and every built program, reports them and
        runs in the foreground until Ctrl-C (or `stop`), then ends all of it; without
        an X display the touch screens are seen with a VNC viewer on the host's
        127.0.0.1 ports it prints
  stop [--name N]     stops a unit started elsewhere
  status [--name N]   shows a unit's boards, programs and their last heartbeats
  exec [--name N] BOARD [--] COMMAND...   runs a command inside a board of a running unit
  endpoints           lists each board's endpoints, their topics and publishers
  listen, send, preset, input, fault, picture, tap   drive a running unit (see each one's --help)
"""

import argparse
import os
import signal
import subprocess
import sys
import textwrap
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import drive  # noqa: E402
import hostcmds  # noqa: E402
import programs as program_table  # noqa: E402
import sandbox  # noqa: E402
import unit as vunit  # noqa: E402
from Standins.common import contracts  # noqa: E402


def announce(what, *values):
    """One line of the start-up report, printed as that board, program or screen comes up."""
    if what == "board":
        name, board = values
        line = "  board %-7s eth0 %-15s %s  sim root %s" % (name, board.address, board.mac, board.sim_root)
    elif what == "ran":
        line = "  ran   %-20s on %-7s log %s" % values
    elif what == "runs":
        (proc,) = values
        line = "  runs  %-20s on %-7s pid %-7s log %s" % (proc.name, proc.board, proc.pid, proc.log_path)
    elif what == "skips":
        line = "  skips %-20s on %-7s (not built)" % values
    else:
        line = "  sees  %-20s with a VNC viewer at 127.0.0.1:%d (this host only)" % values
    print(line, flush=True)


def cmd_start(args):
    vnc = args.vnc if args.vnc is not None else (None if os.environ.get("DISPLAY") else 5900)
    u = vunit.Unit(args.name, meters=args.meters, build_dir=args.build_dir, log_dir=args.log_dir,
                   vnc_base=vnc or None)
    stopping = []

    def on_signal(signum, _frame):
        stopping.append(signum)

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)
    u.announce = announce
    try:
        print("virtual unit %s (work folder %s, logs in %s)" % (u.name, u.work_dir, u.log_dir), flush=True)
        u.start()
        only = [p for p in args.only.split(",") if p] if args.only else None
        skip = [p for p in args.skip.split(",") if p] if args.skip else ()
        u.start_programs(only, skip)
        print("running; Ctrl-C or `scripts/unit.sh stop%s` stops it"
              % ("" if args.name == "vu" else " --name " + args.name), flush=True)
        ended = set()
        while not stopping:
            for proc in u.processes:
                if proc not in ended and not proc.running():
                    ended.add(proc)
                    print("  ended %-20s exit code %s (log %s)" % (proc.name, proc.returncode, proc.log_path),
                          flush=True)
            time.sleep(0.2)
    except (RuntimeError, ValueError) as exc:
        print("unit: " + str(exc), file=sys.stderr)
        u.stop()
        return 1
    finally:
        if stopping or u._up:
            print("stopping virtual unit %s" % u.name, flush=True)
        u.stop()
    print("stopped: no boards, no processes left", flush=True)
    return 0


def cmd_stop(args):
    pid = vunit.running_launcher(args.name)
    work = vunit.work_dir_of(args.name)
    if pid:
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 30
        while os.path.exists(work) and time.monotonic() < deadline:
            time.sleep(0.1)
        if os.path.exists(work):
            print("unit: %s did not stop in time" % args.name, file=sys.stderr)
            return 1
        print("stopped virtual unit %s" % args.name)
        return 0
    if os.path.exists(work):
        vunit.cleanup_stale(args.name)
        print("removed what virtual unit %s had left" % args.name)
        return 0
    print("no virtual unit called %s runs" % args.name)
    return 0


def cmd_status(args):
    state = vunit.load_state(args.name)
    pid = vunit.running_launcher(args.name)
    if not state or not pid:
        print("no virtual unit called %s runs" % args.name)
        return 1
    print("virtual unit %s runs (launcher pid %d, logs in %s)" % (args.name, pid, state["log_dir"]))
    for name, b in state["boards"].items():
        print("  board %-7s eth0 %-15s %s  sim root %s" % (name, b["address"], b["mac"], b.get("sim_root", "?")))
    for p in state["programs"]:
        up = "runs" if p["pid"] and sandbox.alive(p["pid"], p["started"]) else "ended"
        print("  %-5s %-20s on %-7s pid %s" % (up, p["name"], p["board"], p["pid"]))
    try:
        beats = hostcmds.last_beats(hostcmds.RunningUnit(args.name))
    except hostcmds.CommandError:
        beats = {}
    now = time.time()
    if beats:
        print("  last heartbeats seen by the process monitor:")
        for name, when in sorted(beats.items()):
            print("        %-20s %.1f s ago" % (name, max(0.0, now - when)))
    else:
        print("  no heartbeats seen by the process monitor yet")
    return 0


def cmd_exec(args):
    state = vunit.load_state(args.name)
    if not state or not vunit.running_launcher(args.name):
        print("no virtual unit called %s runs" % args.name, file=sys.stderr)
        return 1
    if args.board not in state["boards"]:
        print("no board %s (boards: %s)" % (args.board, ", ".join(state["boards"])), file=sys.stderr)
        return 1
    info = state["boards"][args.board]
    board = sandbox.Board(args.name, args.board, info["address"], vunit.work_dir_of(args.name))
    board.init_pid = info["init_pid"]
    return subprocess.call(board.enter_argv(args.command or ["/bin/bash"]), env=board.environment())


def cmd_endpoints(_args):
    """Each board's endpoints with their topics and publishers, from the contracts."""
    boards = {"main": "main board (%s)" % contracts.MAIN_ADDRESS,
              "meters": "each meter board (meter1 %s, meter2 %s)" % (contracts.Panels.Meter1Address,
                                                                      contracts.Panels.Meter2Address)}
    for board, entries in contracts.ENDPOINTS.items():
        print("%s: a port is on the board's own address" % boards[board])
        print("  %-22s %-34s %s" % ("ENDPOINT", "PUBLISHER", "TOPICS"))
        for entry in entries:
            topics = textwrap.wrap(", ".join(entry.topics), 60) or [""]
            print("  %-22s %-34s %s" % (contracts.endpoint_text(entry), entry.publisher, topics[0]))
            for more in topics[1:]:
                print("  %-22s %-34s %s" % ("", "", more))
    print("[...]: a party outside the unit's software; the virtual unit runs a stand-in for it.")
    print("An endpoint as shown here is what listen and send take: scripts/unit.sh listen main %s %s"
          % (contracts.PORTS["Meter"], contracts.METER_DATA))
    return 0


def devices_text():
    """The devices a fault can name, from the simulated board's description."""
    devices = drive.board_devices()
    if not devices:
        return "The board description (Sim/src/BoardDescription.cpp) could not be read."
    lines = [textwrap.fill("Devices of the built-in board, which every board of the unit starts from (a "
                           "board's <sim root>/board.json may change it):")]
    for device, chips in devices:
        for n, (address, chip) in enumerate(chips):
            lines.append("  %-15s %-5s %s" % ("" if n else device, address or "", chip))
    lines.append("For example: fault main /dev/i2c-1 address=0x18 count=3 errno=EREMOTEIO")
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(prog="unit.sh", description="The virtual unit's launcher.")
    sub = parser.add_subparsers(dest="action", required=True)
    p = sub.add_parser("start", help="start a virtual unit in the foreground")
    p.add_argument("--name", default="vu", help="unit name (two units need two names)")
    p.add_argument("--meters", type=int, choices=(0, 1, 2), default=2, help="number of meter boards")
    p.add_argument("--build-dir", default=os.path.join(vunit.ROOT, "build", "host"))
    p.add_argument("--log-dir", help="folder of the program logs (default build/vunit-logs/NAME)")
    p.add_argument("--only", help="start only these programs (comma-separated): "
                   + ", ".join(pr.name for pr in program_table.PROGRAMS))
    p.add_argument("--skip", help="do not start these programs (comma-separated)")
    p.add_argument("--vnc", type=int, metavar="PORT",
                   help="touch screens on VNC at 127.0.0.1:PORT, PORT+1, ... (default 5900 without an X "
                        "display; 0 keeps them off-screen)")
    for name, text in (("stop", "stop a unit started in another shell (and clear what a crashed one left)"),
                       ("status", "show a unit's boards, programs and their last heartbeats")):
        p = sub.add_parser(name, help=text, description=text[0].upper() + text[1:] + ".")
        p.add_argument("--name", default="vu")
    p = sub.add_parser("exec", help="run a command inside a board",
                       usage="unit.sh exec [--name N] BOARD [--] COMMAND...")
    p.add_argument("--name", default="vu")
    p.add_argument("board")
    sub.add_parser("endpoints", help="list each board's endpoints, their topics and who publishes them",
                   description="Lists each board's endpoints with their topics and publishers, from the "
                   "contracts the programs are built with (Standins/common/contracts.py, checked against "
                   "App/Contracts/Include/Contracts/Wire.h).")
    p = sub.add_parser("listen", help="print what an endpoint publishes, one JSON line per message",
                       description="Prints each message published on ENDPOINT inside BOARD as one JSON line "
                       "(time, topic, frames; the unit's binary messages also as named values). ENDPOINT is a "
                       "port on the board's own address (5558), ipc:NAME (/run/shm/zmq/NAME) or a full "
                       "tcp:// or ipc:// endpoint. Ends on Ctrl-C, after --count messages or --seconds; when "
                       "--seconds ran out with nothing received it says so on standard error and exits with "
                       "code %d." % hostcmds.NOTHING_RECEIVED)
    p.add_argument("--name", default="vu")
    p.add_argument("--count", type=int, default=0, help="stop after this many messages")
    p.add_argument("--seconds", type=float, default=0, help="stop after this long")
    p.add_argument("board")
    p.add_argument("endpoint")
    p.add_argument("topics", nargs="*", help="topics to take (whole topics; all when none)")
    p = sub.add_parser("send", help="publish one message as the party that owns an endpoint",
                       description="Publishes TOPIC with TEXT once on ENDPOINT inside BOARD. Where a stand-in "
                       "binds the endpoint (9987 and ipc:SysCntl: the web/API server) it sends it; elsewhere "
                       "the command binds the endpoint itself. Either way it waits up to --wait seconds for a "
                       "subscriber of the topic and says whether one took it (exit code 3 when none did).")
    p.add_argument("--name", default="vu")
    p.add_argument("--wait", type=float, default=3.0)
    p.add_argument("board")
    p.add_argument("endpoint")
    p.add_argument("topic")
    p.add_argument("text")
    p = sub.add_parser("preset", help="recall a shipped preset as the web UI would, or list them",
                       description="Recalls PRESET, a preset the web/API stand-in offers (Standins/webapi/"
                       "presets/), named by its file (stereo_programme), its name or its id: the stand-in "
                       "publishes its configuration on 9987 as the web UI's recall does. Without PRESET it "
                       "lists the shipped presets and the inputs each meters (as input names them).")
    p.add_argument("--name", default="vu")
    p.add_argument("preset", nargs="?")
    p = sub.add_parser("input", help="change the simulated audio inputs",
                       description="Merges into the board description: BANK is one of "
                       + ", ".join(drive.BANKS) + ", CHANNEL 1 to 16. Keys: level (dBFS peak), frequency "
                       "(Hz), noise (dBFS RMS), phase (degrees), silent and present (true/false).")
    p.add_argument("--name", default="vu")
    p.add_argument("board")
    p.add_argument("target", metavar="BANK[.CHANNEL]")
    p.add_argument("pairs", nargs="+", metavar="key=value")
    p = sub.add_parser("fault", help="arm a fault of the simulated board",
                       description=textwrap.fill(
                           "Adds a rule to the board description's faults: transfers to DEVICE, a device path "
                           "of the board (and to the chip at address= on an I2C bus) fail count= times with "
                           "errno= (default EIO), or reads are corrupted with the XOR mask corrupt=."),
                       epilog=devices_text(), formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--name", default="vu")
    p.add_argument("board")
    p.add_argument("device")
    p.add_argument("pairs", nargs="*", metavar="key=value")
    p = sub.add_parser("picture", help="save a picture of a board's touch screen",
                       description="Saves a PNG of the touch screen of BOARD (SCREEN: its program's name, "
                       "optional: each board has one) at FILE, a path of this host. SCREEN lcdpaneld on main is "
                       "the front panel's channel screens, as the display controller's stand-in draws them.")
    p.add_argument("--name", default="vu")
    p.add_argument("board")
    p.add_argument("rest", nargs="+", metavar="[SCREEN] FILE.png")
    p = sub.add_parser("tap", help="tap a board's touch screen",
                       description="Taps the touch screen of BOARD at window pixel X, Y (SCREEN optional) "
                       "and returns once the screen's program took the tap.")
    p.add_argument("--name", default="vu")
    p.add_argument("board")
    p.add_argument("rest", nargs="+", metavar="[SCREEN] X Y")
    argv = list(sys.argv[1:] if argv is None else argv)
    command = None
    if argv[:1] == ["exec"]:
        argv, command = split_exec(argv)
    args = parser.parse_args(argv)
    if command is not None:
        args.command = command
    commands = {"start": cmd_start, "stop": cmd_stop, "status": cmd_status, "exec": cmd_exec,
                "endpoints": cmd_endpoints,
                "listen": lambda a: hostcmds.listen(a.name, a.board, a.endpoint, a.topics, a.count, a.seconds),
                "send": lambda a: hostcmds.send(a.name, a.board, a.endpoint, a.topic, a.text, a.wait),
                "preset": lambda a: hostcmds.preset(a.name, a.preset),
                "input": lambda a: hostcmds.input_change(a.name, a.board, a.target, a.pairs),
                "fault": lambda a: hostcmds.fault(a.name, a.board, a.device, a.pairs),
                "picture": cmd_picture, "tap": cmd_tap}
    try:
        return commands[args.action](args)
    except hostcmds.CommandError as exc:
        print("unit: " + str(exc), file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        return 0


def split_exec(argv):
    """exec's own arguments and the command: what follows "--", else what follows the board and any
    --name after it. --name may stand anywhere before the command."""
    if "--" in argv:
        at = argv.index("--")
        return argv[:at], argv[at + 1:]
    at, board = 1, False
    while at < len(argv):
        if argv[at] == "--name":
            at += 2
        elif argv[at].startswith("-"):
            at += 1
        elif not board:
            board, at = True, at + 1
        else:
            break
    return argv[:at], argv[at:]


def cmd_picture(args):
    if len(args.rest) not in (1, 2):
        raise hostcmds.CommandError("picture BOARD [SCREEN] FILE.png")
    screen = args.rest[0] if len(args.rest) == 2 else None
    return hostcmds.picture(args.name, args.board, screen, os.path.abspath(args.rest[-1]))


def cmd_tap(args):
    if len(args.rest) not in (2, 3):
        raise hostcmds.CommandError("tap BOARD [SCREEN] X Y")
    screen = args.rest[0] if len(args.rest) == 3 else None
    try:
        x, y = int(args.rest[-2]), int(args.rest[-1])
    except ValueError:
        raise hostcmds.CommandError("X and Y are whole pixels")
    return hostcmds.tap(args.name, args.board, screen, x, y)


if __name__ == "__main__":
    sys.exit(main())
