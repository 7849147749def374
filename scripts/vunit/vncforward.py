"""A TCP port on the host's loopback that reaches a port inside a board.

The board's network is a namespace of its own, unreachable from the host. Each
accepted connection gets a socket made inside the board's namespace (a thread
enters it with setns) and bytes are copied both ways. Only 127.0.0.1 is
listened on: the screens are not offered beyond the host."""

import ctypes
import os
import socket
import threading

CLONE_NEWNET = 0x40000000
_libc = ctypes.CDLL(None, use_errno=True)


def connect_inside(init_pid, port):
    """A socket connected to 127.0.0.1:port in the network of the process init_pid."""
    result = {}

    def enter_and_connect():
        try:
            fd = os.open("/proc/%d/ns/net" % init_pid, os.O_RDONLY)
            try:
                if _libc.setns(fd, CLONE_NEWNET) != 0:
                    raise OSError(ctypes.get_errno(), "setns")
            finally:
                os.close(fd)
            result["sock"] = socket.create_connection(("127.0.0.1", port), timeout=5)
        except OSError as exc:
            result["error"] = exc

    # The thread that entered the namespace ends with this call; the socket stays in it.
    t = threading.Thread(target=enter_and_connect, daemon=True)
    t.start()
    t.join()
    if "error" in result:
        raise result["error"]
    result["sock"].settimeout(None)
    return result["sock"]


class Forwarder:
    def __init__(self, init_pid, board_port, host_port):
        self.init_pid = init_pid
        self.board_port = board_port
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            self.listener.bind(("127.0.0.1", host_port))
        except OSError:
            # Taken (another unit's screen): any free port, which is printed all the same.
            self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.open = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            try:
                inside = connect_inside(self.init_pid, self.board_port)
            except OSError:
                client.close()
                continue
            self.open += [client, inside]
            for a, b in ((client, inside), (inside, client)):
                threading.Thread(target=self._copy, args=(a, b), daemon=True).start()

    @staticmethod
    def _copy(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        self.listener.close()
        for s in self.open:
            s.close()
