"""The main window hides instead of closing and comes back as it was, as the X server sees it."""

import os
import subprocess
import unittest

from harness import wait_until
from tray_helpers import Tray, item_name
from webview_helpers import WebViewTest


class WindowControl(WebViewTest):
    def setUp(self):
        super().setUp()
        self.tray = Tray(self.desktop)
        self.tray.start_panel()

    def start(self, page=None):
        if page:
            self.serve_start_page(page)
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
        """The window's page, less the strip at its right edge where the engine's overlay scroll
        bar shows after a scroll and fades out a moment later."""
        path = os.path.join(self.desktop.root, name)
        self.desktop.x(["import", "-window", str(self.window), path])
        self.desktop.x(["mogrify", "-gravity", "East", "-chop", "24x0", path])
        return path

    def position(self, after=0):
        """The page's latest scroll position once it has reported more than `after` times."""
        reports = self.desktop.wait_report("position", count=after + 1)
        return len(reports), max(reports, key=lambda r: r["seq"])["y"]

    def settled_position(self):
        """The scroll position once the last four reports agree on it (the wheel scrolls smoothly).
        Reports are taken in the order the page made them: under load they can arrive out of order."""
        def settled():
            reports = sorted(self.desktop.reports("position"), key=lambda r: r["seq"])
            ys = [r["y"] for r in reports[-4:]]
            return len(ys) == 4 and len(set(ys)) == 1 and ys
        return wait_until(settled, what="the scroll position to settle")[0]

    def test_close_hides_and_activate_brings_back_the_same_page_and_scroll_position(self):
        self.start("window-scroll.html")
        info = self.info()
        self.assertEqual(self.settled_position(), 0)
        self.desktop.x(["xdotool", "mousemove", str(info["x"] + 400), str(info["y"] + 400)])
        for _ in range(6):
            self.desktop.x(["xdotool", "click", "5"])
        wait_until(lambda: self.position()[1] > 0, what="the page to report that the wheel scrolled it")
        scrolled = self.settled_position()
        before = self.shot("before.png")
        self.close()
        wait_until(lambda: "Iconic" not in self.desktop.window_property(self.window, "WM_STATE"),
                   what="the minimised window withdrawn")
        self.assertTrue(self.app.running())
        self.activate()
        # Reports made since the window came back, not one still on its way from before.
        count, _ = self.position()
        _, y = self.position(after=count + 1)
        self.assertEqual(y, scrolled, "the scroll position changed")

        # Drawn without compositing, the view's corner pixel can come back a shade different once
        # the window is mapped again; a blank, reloaded or scrolled page differs in many thousands.
        def same_picture():
            diff = subprocess.run(["compare", "-metric", "AE", before, self.shot("after.png"), "null:"],
                                  capture_output=True, text=True)
            return float(diff.stderr.strip() or "inf") <= 16

        wait_until(same_picture, interval=0.3, what="the page to look as it did before closing")
        self.assertEqual(len(self.desktop.reports("loaded")), 1, "the page was loaded again")

    def test_close_while_minimised_then_reveal_restores_and_shows(self):
        self.start()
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
        self.start()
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
