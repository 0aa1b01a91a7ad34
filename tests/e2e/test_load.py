"""Load, bounded in count and time: many bridge calls in flight, many later launches in a row, and
a local peer flooding the hand-off endpoint while the window must stay responsive."""

import os
import socket
import struct
import tempfile
import threading
import time
import unittest

from harness import TITLE, wait_until
from single_instance_helpers import SOCKET_NAME
from tray_helpers import Tray, item_name
from webview_helpers import WebViewTest

LAUNCHES = 100


class Load(WebViewTest):
    def test_ten_thousand_calls_in_flight_each_settle_once_with_their_own_answer(self):
        self.start_on("load-calls.html")
        seen = self.report("load-calls", timeout=120)
        print(f"load: {seen}")
        self.assertEqual((seen["once"], seen["twice"], seen["wrong"]), (seen["calls"], 0, 0), seen)
        self.assertEqual(seen["left"], 0, "callbacks were left behind")

    def start_with_tray(self):
        tray = Tray(self.desktop)
        tray.start_panel()
        app, window = self.start_app_and_wait()
        tray.wait_registered(item_name(app.pid))
        return tray, app, window

    def hide(self, window):
        self.desktop.close_with_keys(window)
        wait_until(lambda: not self.desktop.window_info(window)["viewable"], what="the window to hide")

    def test_a_hundred_later_launches_each_end_with_zero_and_the_first_still_answers(self):
        tray, app, window = self.start_with_tray()
        elsewhere = tempfile.mkdtemp(prefix="elsewhere-", dir=self.desktop.root)
        started = time.monotonic()
        for n in range(LAUNCHES):
            later = self.desktop.start_app(name=f"later-{n}", cwd=elsewhere)
            self.assertEqual(later.wait(timeout=30), 0, later.stderr())
        print(f"{LAUNCHES} later launches in {time.monotonic() - started:.1f} s")
        self.assertTrue(app.running())
        self.hide(window)
        tray.item_call(item_name(app.pid), "Activate", "0", "0")
        wait_until(lambda: self.desktop.window_info(window)["viewable"], what="the window back after the launches")

    def test_a_flooding_peer_does_not_freeze_the_window(self):
        tray, app, window = self.start_with_tray()
        self.hide(window)
        path = os.path.join(self.desktop.env["XDG_RUNTIME_DIR"], SOCKET_NAME)
        stop = threading.Event()
        opened = [0]

        def flood():
            held = []
            while not stop.is_set():
                try:
                    peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    peer.connect(path)
                    # Garbage, a header that promises more than comes, or nothing at all.
                    kind = opened[0] % 3
                    if kind == 0:
                        peer.sendall(os.urandom(64))
                    elif kind == 1:
                        peer.sendall(struct.pack("<QI", 0x0607, 1024) + b"/x")
                    held.append(peer)
                    opened[0] += 1
                    if len(held) > 200:
                        held.pop(0).close()
                except OSError:
                    time.sleep(0.01)
            for peer in held:
                peer.close()

        flooders = [threading.Thread(target=flood, daemon=True) for _ in range(4)]
        for thread in flooders:
            thread.start()
        try:
            time.sleep(2)
            # The window comes back through the tray while the flood goes on, and a later launch
            # still hands over.
            tray.item_call(item_name(app.pid), "Activate", "0", "0")
            wait_until(lambda: self.desktop.window_info(window)["viewable"], timeout=10,
                       what="the window back during the flood")
        finally:
            stop.set()
            for thread in flooders:
                thread.join()
        print(f"flood: {opened[0]} connections")
        self.assertGreater(opened[0], 100)
        self.hide(window)
        later = self.desktop.start_app(name="after-the-flood")
        self.assertEqual(later.wait(timeout=30), 0, later.stderr())
        wait_until(lambda: self.desktop.window_info(window)["viewable"], timeout=15,
                   what="a later launch handing over after the flood")
        self.assertEqual(self.desktop.windows(TITLE, only_visible=True), [window])


if __name__ == "__main__":
    unittest.main()
