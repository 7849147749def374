"""Stand-ins for ping, sshpass, ssh and scp inside a board of a virtual unit.

They reach the unit's other boards the way the real tools would, without any
network: <work folder>/hosts.json maps each address a board answers on to its
folder, whose boot/ and root/ are that board's /boot and /root. Called by the
recording stand-in (cmd_standin.sh) after it logged the call:

  remote.py WORK ping -c 1 ADDRESS
  remote.py WORK sshpass -f FILE | -e  ssh|scp ...
  remote.py WORK scp [-p] SOURCE USER@ADDRESS:PATH
  remote.py WORK ssh USER@ADDRESS COMMAND...   (chmod MODE PATH, sync)

A login needs the password a board accepts (<board folder>/login.password):
sshpass hands it to ssh and scp through the environment, as the real one
types it into their prompt. Exit codes follow the real tools: ping 1 (no
answer), sshpass 5 (wrong password), ssh and scp 255 (no host, refused).
An address of the internal network without a board (hosts.json maps it to
null) does not answer. Addresses outside the map, and sshpass with its
password on the command line, keep the plain stand-in's contract: recorded
only, success.
"""

import json
import os
import shutil
import stat
import sys

PASSWORD_VAR = "VU_REMOTE_PASSWORD"
# Remote folders a board's stand-ins reach, and where they live.
REMOTE_DIRS = {"/boot": "boot", "/root": "root"}


def hosts(work):
    try:
        with open(os.path.join(work, "hosts.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


UNKNOWN = object()


def board_dir(work, address):
    """The board folder of an address; None for an internal address without a
    board; UNKNOWN for an address outside the unit."""
    table = hosts(work)
    if address not in table:
        return UNKNOWN
    return os.path.join(work, table[address]) if table[address] else None


def remote_path(folder, path):
    """The host path of a path on a remote board, or None outside its reach."""
    norm = os.path.normpath(path)
    for top, sub in REMOTE_DIRS.items():
        if norm == top or norm.startswith(top + "/"):
            return os.path.join(folder, sub, os.path.relpath(norm, top))
    return None


def split_target(text):
    """'user@host:path' or 'user@host' -> (host, path or None)."""
    host = text.split("@", 1)[1] if "@" in text else text
    path = None
    if ":" in host:
        host, path = host.split(":", 1)
    return host, path


def strip_options(args, with_value):
    out = []
    i = 0
    while i < len(args):
        a = args[i]
        if a in with_value:
            i += 2
            continue
        if a.startswith("-") and not out:
            i += 1
            continue
        out.append(a)
        i += 1
    return out


def login(work, folder):
    try:
        with open(os.path.join(folder, "login.password")) as f:
            accepted = f.read().rstrip("\n")
    except OSError:
        return False
    return os.environ.get(PASSWORD_VAR) == accepted


def ping(work, args):
    target = [a for a in strip_options(args, ("-c", "-W", "-w", "-i", "-I"))]
    if len(target) != 1:
        print("ping: usage error", file=sys.stderr)
        return 2
    folder = board_dir(work, target[0])
    if folder is UNKNOWN:
        return 0
    if folder is None:
        print("PING %s: 1 packets transmitted, 0 received, 100%% packet loss" % target[0])
        return 1
    print("PING %s: 1 packets transmitted, 1 received, 0%% packet loss" % target[0])
    return 0


def sshpass(work, args):
    password = None
    i = 0
    while i < len(args) and args[i].startswith("-"):
        if args[i] == "-f" and i + 1 < len(args):
            try:
                with open(args[i + 1]) as f:
                    password = f.readline().rstrip("\n")
            except OSError as exc:
                print("sshpass: %s" % exc, file=sys.stderr)
                return 3
            i += 2
        elif args[i] == "-e":
            password = os.environ.get("SSHPASS")
            i += 1
        else:
            # The unit's programs never put a password on a command line;
            # anything else is only recorded.
            return 0
    if password is None or i >= len(args):
        print("sshpass: no password or no command", file=sys.stderr)
        return 2
    env = dict(os.environ, **{PASSWORD_VAR: password})
    env.pop("SSHPASS", None)
    try:
        os.execvpe(args[i], args[i:], env)
    except OSError as exc:
        print("sshpass: %s" % exc, file=sys.stderr)
        return 3


def scp(work, args):
    rest = strip_options(args, ("-o", "-P", "-i", "-l", "-F"))
    preserve = "-p" in args
    if len(rest) != 2:
        print("scp: usage error", file=sys.stderr)
        return 1
    source, dest = rest
    host, path = split_target(dest)
    if path is None:
        print("scp: only copies to another board are carried", file=sys.stderr)
        return 1
    folder = board_dir(work, host)
    if folder is UNKNOWN:
        return 0
    if folder is None:
        print("ssh: connect to host %s port 22: No route to host" % host, file=sys.stderr)
        return 255
    if not login(work, folder):
        print("%s: Permission denied (password)." % dest.split(":", 1)[0], file=sys.stderr)
        return 5 if PASSWORD_VAR in os.environ else 255
    target = remote_path(folder, path)
    if target is None:
        print("scp: %s: not reachable on this board" % path, file=sys.stderr)
        return 1
    if os.path.isdir(target):
        target = os.path.join(target, os.path.basename(source))
    try:
        # The copy replaces a read-only file, as root's scp does.
        if os.path.exists(target):
            os.chmod(target, stat.S_IMODE(os.stat(target).st_mode) | 0o200)
        (shutil.copy2 if preserve else shutil.copyfile)(source, target)
    except OSError as exc:
        print("scp: %s" % exc, file=sys.stderr)
        return 1
    return 0


def ssh(work, args):
    rest = strip_options(args, ("-o", "-p", "-i", "-l", "-F"))
    if not rest:
        print("ssh: usage error", file=sys.stderr)
        return 255
    host, _ = split_target(rest[0])
    folder = board_dir(work, host)
    if folder is UNKNOWN:
        return 0
    if folder is None:
        print("ssh: connect to host %s port 22: No route to host" % host, file=sys.stderr)
        return 255
    if not login(work, folder):
        print("%s: Permission denied (password)." % rest[0], file=sys.stderr)
        return 5 if PASSWORD_VAR in os.environ else 255
    words = " ".join(rest[1:]).split()
    if words == ["sync"]:
        return 0
    if len(words) == 3 and words[0] == "chmod":
        target = remote_path(folder, words[2])
        try:
            mode = int(words[1], 8)
        except ValueError:
            mode = -1
        if target is None or not 0 <= mode <= 0o7777 or not os.path.exists(target):
            print("chmod: cannot access '%s'" % words[2], file=sys.stderr)
            return 1
        os.chmod(target, mode)
        return 0
    print("ssh stand-in: %r is not carried to another board" % " ".join(words), file=sys.stderr)
    return 1


def main():
    if len(sys.argv) < 3:
        print("usage: remote.py WORK TOOL ARGS...", file=sys.stderr)
        return 2
    work, tool, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    tools = {"ping": ping, "sshpass": sshpass, "scp": scp, "ssh": ssh}
    if tool not in tools:
        print("remote.py: unknown tool %s" % tool, file=sys.stderr)
        return 2
    return tools[tool](work, args)


if __name__ == "__main__":
    sys.exit(main())
