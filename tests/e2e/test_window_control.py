"""The main window hides instead of closing and comes back as it was, as the X server sees it."""

import os
import subprocess
import time
import unittest

from harness import DesktopTest, wait_until
from tray_helpers import Tray, item_name


class WindowControl(DesktopTest):
    def setUp(self):
        super().setUp()
        self.tray = Tray(self.desktop)
        self.tray.start_watcher()
        self.app, self.window = self.start_app_and_wait()
        self.name = item_name(self.app.pid)
        self.tray.wait_registered(self.name)

    def info(self):
        return self.desktop.window_info(self.window)

    def state(self):
        return self.desktop.window_property(self.window, "_NET_WM_STATE")

    def close(self):
        self.desktop.close_with_keys(self.window)
        wait_until(lambda: not self.info()["viewable"], what="the window to hide")

    def activate(self):
        self.tray.item_call(self.name, "Activate", "0", "0")
        wait_until(lambda: self.info()["viewable"] and self.desktop.active_window() == self.window,
                   what="the window shown and active")

    def shot(self, name):
        path = os.path.join(self.desktop.root, name)
        self.desktop.x(["import", "-window", str(self.window), path])
        return path

    def test_close_hides_and_activate_brings_back_the_same_page_and_scroll_position(self):
        info = self.info()
        # Scroll the message list so that the position is something to keep.
        self.desktop.x(["xdotool", "mousemove", str(info["x"] + 400), str(info["y"] + 400)])
        for _ in range(6):
            self.desktop.x(["xdotool", "click", "5"])
        time.sleep(1)
        before = self.shot("before.png")
        self.close()
        wait_until(lambda: "Iconic" not in self.desktop.window_property(self.window, "WM_STATE"),
                   what="the minimised window withdrawn")
        self.assertTrue(self.app.running())
        self.activate()
        time.sleep(1)
        after = self.shot("after.png")
        diff = subprocess.run(["compare", "-metric", "AE", before, after, "null:"], capture_output=True, text=True)
        self.assertEqual(diff.stderr.strip(), "0", "the page looks different after coming back")
        self.assertEqual(len(self.desktop.reports("loaded")), 1, "the page was loaded again")

    def test_close_while_minimised_then_reveal_restores_and_shows(self):
        self.desktop.x(["xdotool", "windowminimize", "--sync", str(self.window)])
        # What a taskbar sends to close a minimised window; the window manager turns it into WM_DELETE_WINDOW.
        self.desktop.x(["wmctrl", "-i", "-c", hex(self.window)])
        wait_until(lambda: "Iconic" not in self.desktop.window_property(self.window, "WM_STATE"),
                   what="the minimised window withdrawn")
        self.assertTrue(self.app.running())
        self.tray.menu_click(self.name, "Open corvinelle mail")
        wait_until(lambda: self.info()["viewable"] and self.desktop.active_window() == self.window,
                   what="the window restored and active")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", self.state())

    def test_reveal_keeps_a_maximised_window_maximised(self):
        self.desktop.x(["wmctrl", "-i", "-r", hex(self.window), "-b", "add,maximized_vert,maximized_horz"])
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in self.state(), what="the window maximised")
        size = (self.info()["width"], self.info()["height"])
        self.desktop.x(["xdotool", "windowminimize", "--sync", str(self.window)])
        self.activate()
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", self.state())
        self.assertEqual((self.info()["width"], self.info()["height"]), size)
        self.close()
        self.activate()
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in self.state(), what="maximised after hiding")


if __name__ == "__main__":
    unittest.main()
