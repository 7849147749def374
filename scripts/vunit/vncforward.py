"""A TCP port on the host's loopback that reaches a touch screen's VNC port inside a board.

The board's network is a namespace of its own, unreachable from the host. Each
accepted connection gets a socket made inside the board's namespace (a thread
enters it with setns). Only 127.0.0.1 is listened on: the screens are not
offered beyond the host.

The forwarder speaks RFB with both sides so that a viewer sees what the panel
shows from its first frame, whatever pixel format it asks for:
- Qt's VNC server copies its own pixels (32 bits, red in bits 16-23) to any
  32-bit client unchanged, whatever channel order the client asked for, and
  reads garbage for a client that never sets a format. The forwarder sets the
  server's own format itself and converts each rectangle to the viewer's.
- Asked for the cursor pseudo-encoding, Qt answers the first update request
  with the cursor alone, so the viewer's first frame is empty. The forwarder
  asks the server for raw rectangles only.
- A panel that shows red and blue exchanged (exchange=True) has its program
  paint them exchanged; its view exchanges them back, as the panel does.
A server or viewer that does not follow this (another protocol version, a
security type other than none) is passed through byte for byte."""

import ctypes
import os
import socket
import struct
import sys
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


# RFB message types and encodings the forwarder handles.
SET_PIXEL_FORMAT, SET_ENCODINGS, UPDATE_REQUEST, KEY_EVENT, POINTER_EVENT, CLIENT_CUT_TEXT = 0, 2, 3, 4, 5, 6
FRAMEBUFFER_UPDATE, COLOUR_MAP, BELL, SERVER_CUT_TEXT = 0, 1, 2, 3
RAW = 0
# A cut text longer than this ends the viewer's session rather than the launcher's memory.
CUT_TEXT_LIMIT = 1 << 20
# The server's own pixels as the forwarder asks for them: 32 bits, little-endian, true colour,
# 8 bits a channel, red in bits 16-23, green 8-15, blue 0-7.
SERVER_FORMAT = (32, 24, 0, 1, 255, 255, 255, 16, 8, 0)


class Closed(Exception):
    """One side ended the connection, or sent what the forwarder cannot follow (the text says what)."""


class PixelFormat:
    def __init__(self, raw):
        (self.bpp, self.depth, self.big_endian, self.true_colour, self.red_max, self.green_max, self.blue_max,
         self.red_shift, self.green_shift, self.blue_shift) = struct.unpack(">BBBBHHHBBB3x", raw)

    @staticmethod
    def pack(fields):
        return struct.pack(">BBBBHHHBBB3x", *fields)

    def usable(self):
        return self.true_colour != 0 and self.bpp in (8, 16, 32)

    def server_own(self):
        return (self.bpp, self.big_endian != 0, self.true_colour != 0, self.red_max, self.green_max, self.blue_max,
                self.red_shift, self.green_shift, self.blue_shift) == (32, False, True, 255, 255, 255, 16, 8, 0)


def convert(pixels, fmt, exchange=False):
    """Pixels in the server's own format (bytes blue, green, red, unused) in the format fmt."""
    red, green, blue = pixels[2::4], pixels[1::4], pixels[0::4]
    if exchange:
        red, blue = blue, red
    shifts = (fmt.red_shift, fmt.green_shift, fmt.blue_shift)
    if (fmt.bpp == 32 and (fmt.red_max, fmt.green_max, fmt.blue_max) == (255, 255, 255)
            and all(s % 8 == 0 and s <= 24 for s in shifts) and len(set(shifts)) == 3):
        # Whole bytes: each channel goes to its byte of every pixel.
        out = bytearray(len(pixels))
        for plane, shift in zip((red, green, blue), shifts):
            at = shift // 8
            out[(3 - at if fmt.big_endian else at)::4] = plane
        return bytes(out)
    tables = [[(v * top // 255) << shift for v in range(256)]
              for top, shift in zip((fmt.red_max, fmt.green_max, fmt.blue_max), shifts)]
    tr, tg, tb = tables
    size, order = fmt.bpp // 8, "big" if fmt.big_endian else "little"
    mask = (1 << fmt.bpp) - 1
    return b"".join(((tr[r] | tg[g] | tb[b]) & mask).to_bytes(size, order) for r, g, b in zip(red, green, blue))


class UpdateRequest:
    """A viewer's FramebufferUpdateRequest: incremental flag and area."""

    FORMAT = ">BBHHHH"

    def __init__(self, incremental, x, y, w, h):
        self.incremental, self.x, self.y, self.w, self.h = incremental, x, y, w, h

    @classmethod
    def unpack(cls, body):
        return cls(*struct.unpack(">BHHHH", body))

    def pack(self):
        return struct.pack(self.FORMAT, UPDATE_REQUEST, self.incremental, self.x, self.y, self.w, self.h)

    def merged(self, other):
        """One request that asks for both: the area around both, incremental only when both are."""
        x, y = min(self.x, other.x), min(self.y, other.y)
        right, bottom = max(self.x + self.w, other.x + other.w), max(self.y + self.h, other.y + other.h)
        return UpdateRequest(1 if self.incremental and other.incremental else 0, x, y, right - x, bottom - y)


def read_viewer_message(read):
    """One message of a viewer, from read(n) (n bytes or Closed): (type, its bytes, what it says: the
    PixelFormat of SetPixelFormat, the UpdateRequest of FramebufferUpdateRequest, else None). Closed on a
    message the forwarder cannot follow."""
    kind = read(1)[0]
    head = bytes([kind])
    if kind == SET_PIXEL_FORMAT:
        body = read(19)
        fmt = PixelFormat(body[3:])
        if not fmt.usable():
            raise Closed("the viewer asked for %d bits a pixel%s" % (
                fmt.bpp, "" if fmt.true_colour else " from a colour map"))
        return kind, head + body, fmt
    if kind == SET_ENCODINGS:
        body = read(3)
        (count,) = struct.unpack(">xH", body)
        return kind, head + body + read(4 * count), None
    if kind == UPDATE_REQUEST:
        body = read(9)
        return kind, head + body, UpdateRequest.unpack(body)
    if kind == KEY_EVENT:
        return kind, head + read(7), None
    if kind == POINTER_EVENT:
        return kind, head + read(5), None
    if kind == CLIENT_CUT_TEXT:
        body = read(7)
        (length,) = struct.unpack(">3xI", body)
        if length > CUT_TEXT_LIMIT:
            raise Closed("the viewer sent a cut text of %d bytes" % length)
        return kind, head + body + read(length), None
    raise Closed("the viewer sent message type %d" % kind)


def read_screen_message(read, width, height):
    """One message of the screen's server, from read(n), for a screen of width x height: (type, parts).
    A FramebufferUpdate's parts are its head, then each rectangle's head and raw pixels (the server's
    own 4 bytes a pixel); another message is one part. Closed on what the forwarder cannot follow,
    before reading more than the screen holds."""
    kind = read(1)[0]
    head = bytes([kind])
    if kind == FRAMEBUFFER_UPDATE:
        body = read(3)
        (count,) = struct.unpack(">xH", body)
        parts = [head + body]
        for _ in range(count):
            rect = read(12)
            x, y, w, h, encoding = struct.unpack(">HHHHi", rect)
            if encoding != RAW:
                raise Closed("the screen sent a rectangle in encoding %d" % encoding)
            if x + w > width or y + h > height:
                raise Closed("the screen sent a rectangle %dx%d at %d,%d beyond its %dx%d" % (
                    w, h, x, y, width, height))
            parts += [rect, read(w * h * 4)]
        return kind, parts
    if kind == COLOUR_MAP:
        body = read(5)
        return kind, [head + body + read(6 * struct.unpack(">xxxH", body)[0])]
    if kind == BELL:
        return kind, [head]
    if kind == SERVER_CUT_TEXT:
        body = read(7)
        (length,) = struct.unpack(">3xI", body)
        if length > CUT_TEXT_LIMIT:
            raise Closed("the screen sent a cut text of %d bytes" % length)
        return kind, [head + body + read(length)]
    raise Closed("the screen sent message type %d" % kind)


class Reader:
    def __init__(self, sock):
        self.file = sock.makefile("rb")

    def read(self, n):
        data = self.file.read(n) if n else b""
        if len(data) != n:
            raise Closed()
        return data


class RfbRelay:
    """One viewer's connection to the screen.

    A request of the viewer goes to the server only once the update that
    answers the one before it has reached the viewer; until then the viewer's
    requests wait here, merged into one. The server so never has more than
    one update to write: a viewer that stops reading stops the server's
    updates instead of piling them up in the screen program."""

    def __init__(self, client, server, exchange, on_end=None):
        self.client, self.server, self.exchange = client, server, exchange
        self.from_client, self.from_server = Reader(client), Reader(server)
        self.client_format = None
        self.size = (0, 0)
        self.on_end = on_end
        # Guards asked and held, and every write to the server (two threads write there).
        self.lock = threading.Lock()
        self.asked = False   # a request is with the server and its update has not reached the viewer
        self.held = None     # the viewer's requests since, as one

    def run(self):
        try:
            if not self.handshake():
                self.pass_through()
                return
            viewer = threading.Thread(target=self.guard, args=(self.viewer_messages,), daemon=True)
            viewer.start()
            self.guard(self.screen_messages)
            viewer.join()
        except (Closed, OSError):
            pass
        finally:
            self.end()
            self.close()
            if self.on_end is not None:
                self.on_end(self)

    def guard(self, loop):
        try:
            loop()
        except Closed as exc:
            if str(exc):
                sys.stderr.write("vncforward: %s; the viewer's connection is closed\n" % exc)
        except OSError:
            pass
        self.end()

    def end(self):
        """Wakes both directions; run() closes the sockets once they have stopped."""
        for s in (self.client, self.server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        for f in (self.from_client.file, self.from_server.file, self.client, self.server):
            try:
                f.close()
            except OSError:
                pass

    def handshake(self):
        """Version, security and initialisation; False where the forwarder does not follow the session."""
        version = self.relay(self.from_server, self.client, 12)
        answer = self.relay(self.from_client, self.server, 12)
        if version != b"RFB 003.003\n" or answer != b"RFB 003.003\n":
            return False
        security = self.relay(self.from_server, self.client, 4)
        if struct.unpack(">I", security)[0] != 1:
            return False
        self.relay(self.from_client, self.server, 1)   # shared flag
        init = self.relay(self.from_server, self.client, 24)
        (name_length,) = struct.unpack(">I", init[20:24])
        self.relay(self.from_server, self.client, name_length)
        self.size = struct.unpack(">HH", init[:4])
        server_format = PixelFormat(init[4:20])
        if not server_format.server_own():
            return False
        # Until the viewer asks for another, it gets the format the server announced.
        self.client_format = server_format
        self.server.sendall(bytes([SET_PIXEL_FORMAT, 0, 0, 0]) + PixelFormat.pack(SERVER_FORMAT))
        self.server.sendall(struct.pack(">BxHi", SET_ENCODINGS, 1, RAW))
        return True

    def relay(self, reader, to, n):
        data = reader.read(n)
        to.sendall(data)
        return data

    def pass_through(self):
        """The rest of the session byte for byte."""
        upstream = threading.Thread(target=Forwarder._copy, args=(self.from_client.file, self.server), daemon=True)
        upstream.start()
        Forwarder._copy(self.from_server.file, self.client)
        upstream.join()

    def viewer_messages(self):
        while True:
            kind, data, value = read_viewer_message(self.from_client.read)
            if kind == SET_PIXEL_FORMAT:
                self.client_format = value
            elif kind == SET_ENCODINGS:
                pass   # the server is asked for raw rectangles only
            elif kind == UPDATE_REQUEST:
                with self.lock:
                    if self.asked:
                        self.held = value if self.held is None else self.held.merged(value)
                    else:
                        self.asked = True
                        self.server.sendall(data)
            else:
                with self.lock:
                    self.server.sendall(data)

    def screen_messages(self):
        while True:
            kind, parts = read_screen_message(self.from_server.read, *self.size)
            if kind != FRAMEBUFFER_UPDATE:
                self.client.sendall(parts[0])
                continue
            fmt = self.client_format
            out = parts[:1]
            for rect, pixels in zip(parts[1::2], parts[2::2]):
                out += [rect, convert(pixels, fmt, self.exchange)]
            self.client.sendall(b"".join(out))
            # The update reached the viewer: the request that waited for it goes on.
            with self.lock:
                request, self.held = self.held, None
                self.asked = request is not None
                if request is not None:
                    self.server.sendall(request.pack())


class Forwarder:
    def __init__(self, init_pid, board_port, host_port, exchange=False):
        self.init_pid = init_pid
        self.board_port = board_port
        self.exchange = exchange
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            self.listener.bind(("127.0.0.1", host_port))
        except OSError:
            # Taken (another unit's screen): any free port, which is printed all the same.
            self.listener.bind(("127.0.0.1", 0))
        # Viewers that come at once wait here while the accept loop reaches into the board for each.
        self.listener.listen(socket.SOMAXCONN)
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.relays = set()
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
            relay = RfbRelay(client, inside, self.exchange, on_end=self._ended)
            with self.lock:
                self.relays.add(relay)
            threading.Thread(target=relay.run, daemon=True).start()

    def _ended(self, relay):
        with self.lock:
            self.relays.discard(relay)

    @staticmethod
    def _copy(src, dst):
        """Copies a file or socket to a socket until either ends."""
        try:
            while True:
                data = src.read1(65536) if hasattr(src, "read1") else src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        try:
            dst.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def close(self):
        """Stops taking viewers and ends every session (each closes its sockets as it ends)."""
        try:
            # Wakes the accept loop, which a close alone leaves waiting on the socket.
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        with self.lock:
            relays = list(self.relays)
        for relay in relays:
            relay.end()
