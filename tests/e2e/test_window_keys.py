"""The window's own keys: Ctrl+W closes the window as its close button does (hidden while a tray
shows the icon, the program ended without one), Ctrl+Q quits as the tray's Quit does, with status
0 either way."""

import unittest

from harness import DesktopTest, holds_for, wait_until
from tray_helpers import Tray, item_name


class WindowKeys(DesktopTest):
    def start(self, tray):
        if tray:
            panel = Tray(self.desktop)
            panel.start_panel()
        app, window = self.start_app_and_wait()
        if tray:
            panel.wait_registered(item_name(app.pid))
        return app, window, (panel if tray else None)

    def press(self, window, combo):
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(window)])
        wait_until(lambda: self.desktop.active_window() == window, what="the window active before the key")
        self.desktop.x(["xdotool", "key", "--clearmodifiers", combo])

    def test_ctrl_w_hides_the_window_while_a_tray_shows_the_icon_and_ctrl_q_then_quits(self):
        app, window, tray = self.start(tray=True)
        self.press(window, "ctrl+w")
        wait_until(lambda: not self.desktop.window_info(window)["viewable"], what="the window to hide")
        holds_for(app.running, what="the program running on with its window hidden")
        tray.item_call(item_name(app.pid), "Activate", "0", "0")
        wait_until(lambda: self.desktop.window_info(window)["viewable"], what="the window back")
        self.press(window, "ctrl+q")
        self.assertEqual(app.wait(timeout=20), 0, app.stderr())

    def test_without_a_tray_ctrl_w_and_ctrl_q_end_the_program_with_status_0(self):
        for combo in ["ctrl+w", "ctrl+q"]:
            with self.subTest(combo):
                app, window, _ = self.start(tray=False)
                self.press(window, combo)
                self.assertEqual(app.wait(timeout=20), 0, app.stderr())

    def test_the_keys_want_control_alone(self):
        app, window, _ = self.start(tray=False)
        for combo in ["ctrl+shift+w", "ctrl+shift+q", "w", "q"]:
            self.press(window, combo)
        holds_for(lambda: app.running() and self.desktop.window_info(window)["viewable"],
                  what="the program and its window as they were")


if __name__ == "__main__":
    unittest.main()
