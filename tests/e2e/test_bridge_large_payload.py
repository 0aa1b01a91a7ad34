"""A large bridge payload is read without stalling the window: while a 32 MiB upload is in flight
the window's main thread keeps answering the X server's liveness pings, and the upload itself is
answered. A body over the bound is refused, not cut short."""

import ctypes
import os
import select
import threading
import time
import unittest

from webview_helpers import WebViewTest

BYTES_REFUSED = "command notify expected a value for key options but the IPC call used a bytes payload"
CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY = 1 << 19
SUBSTRUCTURE_REDIRECT = 1 << 20


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessageEvent), ("pad", ctypes.c_long * 24)]


class PingProbe(threading.Thread):
    """Sends the window manager's liveness ping (_NET_WM_PING) to a window, one after another, and
    records (sent, answered) wall-clock times. The toolkit answers it on the program's main thread,
    so a long trip means the main thread stood still."""

    def __init__(self, display, window):
        super().__init__(daemon=True)
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
        x.XFlush.argtypes = x.XPending.argtypes = x.XConnectionNumber.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise AssertionError(f"cannot open display {display}")
        self.window = window
        self.protocols = x.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        self.ping = x.XInternAtom(self.dpy, b"_NET_WM_PING", 0)
        self.root = x.XDefaultRootWindow(self.dpy)
        x.XSelectInput(self.dpy, self.root, SUBSTRUCTURE_NOTIFY)  # the answer is sent to the root window
        self.trips = []
        self.stopping = threading.Event()

    def _answered(self, serial, timeout):
        deadline = time.monotonic() + timeout
        event = XEvent()
        while time.monotonic() < deadline:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, ctypes.byref(event))
                c = event.xclient
                if c.type == CLIENT_MESSAGE and c.message_type == self.protocols and c.l[0] == self.ping and c.l[1] == serial:
                    return True
            select.select([self.x.XConnectionNumber(self.dpy)], [], [], max(0.0, deadline - time.monotonic()))
        return False

    def run(self):
        serial = 0
        while not self.stopping.is_set():
            serial += 1
            event = XEvent()
            c = event.xclient
            c.type, c.window, c.message_type, c.format = CLIENT_MESSAGE, self.window, self.protocols, 32
            c.l[0], c.l[1], c.l[2] = self.ping, serial, self.window
            sent = time.time()
            self.x.XSendEvent(self.dpy, self.window, 0, 0, ctypes.byref(event))
            self.x.XFlush(self.dpy)
            answered = self._answered(serial, 10.0)
            self.trips.append((sent, time.time() if answered else None))
            time.sleep(0.005)

    def stop(self):
        self.stopping.set()
        self.join(timeout=15)
        self.x.XCloseDisplay(self.dpy)


class LargePayload(WebViewTest):
    def setUp(self):
        super().setUp()
        self.serve_start_page("perf-large-payload.html")
        self.desktop.start_app()

    def test_window_keeps_answering_during_a_32_mib_upload(self):
        probe = PingProbe(self.desktop.env["DISPLAY"], self.desktop.wait_window())
        probe.start()
        try:
            seen = self.report("perf-large-payload", timeout=90)
        finally:
            probe.stop()
        self.assertFalse(seen.get("missing"), seen)
        self.assertEqual(seen["result"], {"error": BYTES_REFUSED})
        self.assertEqual(seen["size"], 32 * 1024 * 1024)

        before = [answered - sent for sent, answered in probe.trips if answered and answered < seen["started"]]
        during = [(sent, answered) for sent, answered in probe.trips
                  if sent < seen["finished"] and (answered is None or answered > seen["started"])]
        self.assertTrue(before, "the window never answered a ping before the upload")
        self.assertTrue(during, "no ping was in flight during the upload")
        longest = max((answered or float("inf")) - sent for sent, answered in during)
        print(f"upload {1000 * (seen['finished'] - seen['started']):.0f} ms, {len(during)} pings during it, "
              f"longest {1000 * longest:.0f} ms (before: longest {1000 * max(before):.0f} ms)")
        # Read in one go on the main thread the body stalls the window for well over 100 ms; read in
        # chunks, what remains is the engine's own hand-over of the request and the command's run.
        # Under the sanitizers every copy of the body is checked byte by byte; the 100 ms bound is the
        # plain build's, and the sanitizer build keeps one four times as wide.
        bound = 0.4 if os.environ.get("CVN_SANITIZED") else 0.1
        self.assertLess(longest, bound, f"the window stood still for {1000 * longest:.0f} ms during the upload")

    def test_a_body_over_256_mib_is_refused_with_413(self):
        seen = self.report("perf-oversized", timeout=120)
        self.assertEqual(seen["size"], 256 * 1024 * 1024 + 1)
        self.assertEqual(seen["result"], {"error": "request body too large: the limit is 256 MiB"})


if __name__ == "__main__":
    unittest.main()
