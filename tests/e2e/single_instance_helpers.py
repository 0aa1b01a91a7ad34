"""The hand-off wire format as the tests speak it, and a stand-in for a first instance."""

import ctypes
import fcntl
import os
import select
import socket
import struct
import threading
import time

IDENTIFIER = "com.corvinelle.mail"
LOCK_NAME = IDENTIFIER + "-sim"
SOCKET_NAME = IDENTIFIER + "-siw"
KIND_NUL_SEPARATED = 0x0607
KIND_UNKNOWN = 0x0700  # answered like any message, but carries nothing an instance acts on
HEADER = struct.Struct("<QI")  # data kind, payload size
ANSWER = struct.Struct("<Q")


def frame(kind, payload, size=None):
    return HEADER.pack(kind, len(payload) if size is None else size) + payload


def read_exactly(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            break
        data += chunk
    return data


def exchange(path, data, timeout=10.0):
    """Sends `data` on a fresh connection; the answer's value, or None when closed without one."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as conn:
        conn.settimeout(timeout)
        conn.connect(path)
        try:
            conn.sendall(data)
            answer = read_exactly(conn, ANSWER.size)
        except (ConnectionResetError, BrokenPipeError):  # closed with our bytes unread
            return None
        return ANSWER.unpack(answer)[0] if len(answer) == ANSWER.size else None


IN_CLOSE_WRITE = 0x8


class StandInFirstInstance:
    """Takes the instance lock at once, and opens the endpoint only `delay` seconds after a launch
    has tried the lock (and closed it again, found held: from then on that launch looks for the
    endpoint); then records the one message it receives and answers 1, as a first instance that is
    still starting."""

    def __init__(self, runtime_dir, delay=0.3):
        self.lock_path = os.path.join(runtime_dir, LOCK_NAME)
        self.socket_path = os.path.join(runtime_dir, SOCKET_NAME)
        self.delay = delay
        self.messages = []
        self.looked_at = self.opened_at = None
        self._closed = threading.Event()
        self._lock_file = open(self.lock_path, "a+b")
        fcntl.flock(self._lock_file, fcntl.LOCK_EX | fcntl.LOCK_NB)
        # Watched only now, so that our own opening of the lock is not taken for a launch's.
        libc = ctypes.CDLL(None, use_errno=True)
        self._inotify = libc.inotify_init1(os.O_CLOEXEC)
        if self._inotify < 0 or libc.inotify_add_watch(self._inotify, self.lock_path.encode(), IN_CLOSE_WRITE) < 0:
            raise OSError(ctypes.get_errno(), "inotify on " + self.lock_path)
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        if not select.select([self._inotify], [], [], 20)[0]:
            return
        self.looked_at = time.monotonic()
        if self._closed.wait(self.delay):
            return
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as server:
            server.bind(self.socket_path)
            server.listen(1)
            server.settimeout(20)
            self.opened_at = time.monotonic()
            conn, _ = server.accept()
            with conn:
                conn.settimeout(10)
                kind, size = HEADER.unpack(read_exactly(conn, HEADER.size))
                self.messages.append((kind, read_exactly(conn, size)))
                conn.sendall(ANSWER.pack(1))

    def wait(self, timeout=20.0):
        self._thread.join(timeout)
        return self.messages

    def close(self):
        self._closed.set()
        self._thread.join(5)
        os.close(self._inotify)
        self._lock_file.close()
        if os.path.exists(self.socket_path):
            os.unlink(self.socket_path)
