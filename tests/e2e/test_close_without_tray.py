"""A desktop without a tray (no watcher with a host, no XEmbed tray): closing the window ends the
program, since a hidden window could never be found again; once a tray shows the icon, closing
hides the window again."""

import unittest

from harness import DesktopTest, holds_for, wait_until
from tray_helpers import Tray, item_name


class CloseWithoutTray(DesktopTest):
    def test_closing_ends_with_status_zero_while_no_tray_shows_the_icon(self):
        app, window = self.start_app_and_wait()
        self.desktop.close_with_keys(window)
        self.assertEqual(app.wait(timeout=20), 0, app.stderr())

    def test_closing_hides_once_a_tray_came_up(self):
        tray = Tray(self.desktop)
        tray.start_watcher()  # a watcher, but no host draws the item yet
        app, window = self.start_app_and_wait()
        tray.wait_registered(item_name(app.pid))
        tray.start_panel()
        self.desktop.close_with_keys(window)
        wait_until(lambda: not self.desktop.window_info(window)["viewable"], what="the window to hide")
        holds_for(app.running, what="the program running on with its window hidden")


if __name__ == "__main__":
    unittest.main()
