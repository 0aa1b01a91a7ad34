"""The Windows program's shell under Wine: the window, hiding instead of closing, the tray icon and
its menu, and Quit."""

import os
import json
import unittest

from wine_desktop import COMPOSE_SCRIPT, TITLE, WineTestCase, holds_for, wait_until


class WindowTest(WineTestCase):
    def test_window_opens_centred_at_its_size_with_title_and_icon(self):
        app, window = self.start_app_and_wait()
        geometry = self.desktop.info(window)
        self.assertEqual((geometry["width"], geometry["height"]), (1280, 820))
        # Centred on the work area, give or take the frame the window manager draws.
        centre_x = geometry["x"] + geometry["width"] // 2
        centre_y = geometry["y"] + geometry["height"] // 2
        self.assertLessEqual(abs(centre_x - self.desktop.width // 2), 16, geometry)
        self.assertLessEqual(abs(centre_y - self.desktop.height // 2), 40, geometry)
        self.assertIn(f'"{TITLE}"', self.desktop.property(window, "_NET_WM_NAME"))
        # The icon group's images, as the window manager is given them.
        icon = self.desktop.property(window, "_NET_WM_ICON")
        self.assertIn("Icon (32 x 32)", icon)
        self.assertIn("Icon (16 x 16)", icon)
        self.assertTrue(app.running())

    def test_the_web_view_lives_in_a_host_window_the_size_of_the_client_area(self):
        self.start_app_and_wait()

        def windows():
            return json.loads(self.desktop.probe("main-window", TITLE).stdout.decode())

        shown = windows()
        # WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, visible (the system adds WS_CLIPSIBLINGS).
        self.assertEqual(shown["style"] & ~0x04000000, 0x00CF0000 | 0x02000000 | 0x10000000)
        self.assertEqual(shown["client"], [1280, 820])
        self.assertTrue(shown["host"])
        # WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, of a class that redraws on resizing.
        self.assertEqual(shown["host_style"], 0x40000000 | 0x02000000 | 0x10000000)
        self.assertEqual(shown["host_class_style"], 0x0001 | 0x0002)
        self.assertEqual(shown["host_client"], shown["client"])
        # It follows the client area.
        self.desktop.probe("resize", TITLE, "900", "700")
        resized = windows()
        self.assertNotEqual(resized["client"], shown["client"])
        self.assertEqual(resized["host_client"], resized["client"])

    def test_closing_hides_the_window_and_the_process_stays(self):
        app, window = self.start_app_and_wait()
        self.desktop.close_window(window)
        wait_until(lambda: not self.desktop.viewable(), what="the window to hide")
        holds_for(app.running, seconds=2, what="the process")
        self.assertEqual(len(self.desktop.windows()), 1, "hidden, not destroyed")

    def test_the_client_area_keeps_its_minimum(self):
        # Sized from inside Wine: Wine does not hand the minimum to the X window manager.
        self.start_app_and_wait()

        def resize(width, height):
            done = self.desktop.probe("resize", TITLE, str(width), str(height))
            client_width, client_height, outer_width, outer_height = map(int, done.stdout.decode().split())
            return (client_width, client_height), (outer_width - client_width, outer_height - client_height)

        client, frame = resize(200, 200)
        self.assertEqual(client, (380, 560))
        # One pixel more than the least outer size is taken as asked; each side on its own.
        for asked, expected in (((380 + frame[0] + 1, 560 + frame[1] + 1), (381, 561)),
                                ((380 + frame[0] - 1, 900), (380, 900 - frame[1])),
                                ((900, 560 + frame[1] - 1), (900 - frame[0], 560))):
            with self.subTest(asked=asked):
                self.assertEqual(resize(*asked)[0], expected)

    def test_a_minimised_window_is_restored_by_the_tray(self):
        app, window = self.start_app_and_wait()
        self.desktop.x(["xdotool", "windowminimize", window])
        wait_until(lambda: not self.desktop.viewable(), what="the window to minimise")
        # Wine learns of it from the window manager a moment later.
        wait_until(lambda: json.loads(self.desktop.probe("main-window", TITLE).stdout.decode())["iconic"],
                   what="the program to see its window minimised")
        self.desktop.click_tray(1)
        self.assertEqual(self.desktop.wait_window(), window)
        self.assertEqual((self.desktop.info(window)["width"], self.desktop.info(window)["height"]), (1280, 820))


class TrayTest(WineTestCase):
    def test_left_click_reveals_the_hidden_window(self):
        app, window = self.start_app_and_wait()
        self.desktop.close_window(window)
        wait_until(lambda: not self.desktop.viewable(), what="the window to hide")
        self.desktop.click_tray(1)
        self.assertEqual(self.desktop.wait_window(), window)
        self.assertTrue(app.running())

    def test_a_new_taskbar_gets_the_icon_again(self):
        app, window = self.start_app_and_wait()
        done = self.desktop.probe("restart-taskbar")
        self.assertEqual(done.stdout.decode().strip(), "restarted")
        self.desktop.close_window(window)
        wait_until(lambda: not self.desktop.viewable(), what="the window to hide")
        self.desktop.click_tray(1)
        self.assertEqual(self.desktop.wait_window(), window)

    def test_compose_reveals_then_sends_the_page_event(self):
        app, window = self.start_app_and_wait()
        self.desktop.close_window(window)
        wait_until(lambda: not self.desktop.viewable(), what="the window to hide")
        self.desktop.choose_from_tray_menu(1)
        self.desktop.wait_window()
        sent = "WebView.ExecuteScript " + COMPOSE_SCRIPT

        def scripts_sent():
            if not os.path.exists(self.desktop.runtime_record):
                return []
            with open(self.desktop.runtime_record, encoding="utf-8") as record:
                return [line for line in record.read().splitlines() if line == sent]

        wait_until(lambda: scripts_sent(), what="the compose event")
        self.assertEqual(len(scripts_sent()), 1)
        self.assertTrue(app.running())

    def test_open_reveals(self):
        app, window = self.start_app_and_wait()
        self.desktop.close_window(window)
        wait_until(lambda: not self.desktop.viewable(), what="the window to hide")
        self.desktop.choose_from_tray_menu(0)
        self.desktop.wait_window()
        self.assertNotIn(COMPOSE_SCRIPT, app.stderr())

    def test_quit_ends_the_process_with_status_zero(self):
        for hidden in (False, True):
            with self.subTest(hidden=hidden):
                app, window = self.start_app_and_wait()
                if hidden:
                    self.desktop.close_window(window)
                    wait_until(lambda: not self.desktop.viewable(), what="the window to hide")
                self.desktop.choose_from_tray_menu(2)
                self.assertEqual(app.wait(timeout=30), 0, app.stderr())


if __name__ == "__main__":
    unittest.main()
