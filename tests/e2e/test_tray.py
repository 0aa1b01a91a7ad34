"""The tray icon against real tray programs on the private bus: what a panel reads, clicks in a GTK
tray host, and each menu choice."""

import re
import unittest

from harness import DesktopTest, holds_for, wait_until
from tray_helpers import WATCHER, Tray, item_name
from webview_helpers import WebViewTest


class TrayTest(DesktopTest):
    def setUp(self):
        super().setUp()
        self.tray = Tray(self.desktop)

    def start(self, host=True):
        bar = self.tray.start() if host else self.tray.start_panel()
        self.app, self.window = self.start_app_and_wait()
        self.name = item_name(self.app.pid)
        self.tray.wait_registered(self.name)
        return bar

    def viewable(self):
        return self.desktop.window_info(self.window)["viewable"]

    def close_window(self):
        self.desktop.close_with_keys(self.window)
        wait_until(lambda: not self.viewable(), what="the window to hide")

    def wait_revealed(self):
        wait_until(lambda: self.viewable() and self.desktop.active_window() == self.window,
                   what="the window shown and active")

    def round_trip(self):
        """A call the program answers only after it has acted on every call before it."""
        self.assertEqual(self.tray.item_property(self.name, "Status"), "'Active'")

    def menus(self, before):
        """Windows wider than an icon that the tray host or the program opened since `before`."""
        def wide(window):
            try:
                return self.desktop.window_info(window)["width"] > 50
            except AssertionError:  # gone again meanwhile
                return False
        return [w for w in self.open_windows() - before - {self.window} if wide(w)]

    def open_windows(self):
        return self.tray.host_windows() | set(self.desktop.windows(title=None, pid=self.app.pid, only_visible=True))

    def embedded_icon(self, tray):
        """The centre of our icon docked in the XEmbed tray `tray`, or None."""
        panels = [w for w in self.desktop.windows("panel", pid=tray.pid)]
        for panel in panels:
            out = self.desktop.x(["xwininfo", "-id", str(panel), "-children"], check=False)
            for width, height, x, y in re.findall(r"\(\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", out):
                if int(width) > 8 and int(height) > 8:
                    return int(x) + int(width) // 2, int(y) + int(height) // 2
        return None

    def start_xembed_tray(self):
        return self.desktop.spawn("trayer", ["trayer", "--edge", "top", "--align", "right", "--widthtype",
                                             "request", "--height", "32", "--SetDockType", "true"])


class WhatAPanelReads(TrayTest):
    def test_item_properties_and_menu_layout(self):
        self.start(host=False)
        self.assertIn(self.name, self.tray.bus_names())
        prop = lambda p: self.tray.item_property(self.name, p)
        self.assertEqual(prop("Id"), f"'{self.app.pid}-1'")
        self.assertEqual(prop("Title"), "'corvinelle mail'")
        self.assertEqual(prop("ToolTip"), "('', @a(iiay) [], 'corvinelle mail', '')")
        self.assertEqual(prop("ItemIsMenu"), "false")
        self.assertEqual(prop("Status"), "'Active'")
        self.assertEqual(prop("Category"), "'ApplicationStatus'")
        self.assertEqual(self.tray.pixmaps(self.name), [(32, 32, 32 * 32 * 4)])
        # Exactly three plain items: a label each, nothing else (no icons, toggles, separators, submenus).
        layout = self.tray.menu_layout(self.name)
        self.assertEqual([props for _, props in layout],
                         [{"label": "'Open corvinelle mail'"}, {"label": "'Compose'"}, {"label": "'Quit'"}])

    def test_registers_with_a_watcher_that_starts_later(self):
        self.app, self.window = self.start_app_and_wait()
        name = item_name(self.app.pid)
        wait_until(lambda: name in self.tray.bus_names(), what="the item's bus name")
        self.tray.start_watcher()
        self.tray.wait_registered(name)


class ClicksInATrayHost(TrayTest):
    def test_left_click_reveals_the_hidden_window_without_a_menu(self):
        bar = self.start()
        self.close_window()
        x, y = self.tray.icon_centre(bar)
        before = self.open_windows()
        self.desktop.x(["xdotool", "mousemove", str(x), str(y), "click", "1"])
        self.wait_revealed()
        # A menu would open with the reveal, in the host or in the program; give it a while to show.
        self.round_trip()
        holds_for(lambda: not self.menus(before), what="no menu open")

    def test_right_click_menu_compose_while_hidden(self):
        bar = self.start()
        self.close_window()
        x, y = self.tray.icon_centre(bar)
        before = self.open_windows()
        self.desktop.x(["xdotool", "mousemove", str(x), str(y), "click", "3"])
        menu = wait_until(lambda: self.menus(before), what="the tray menu")[0]
        self.assertFalse(self.viewable(), "the menu alone must not change the window")
        info = self.desktop.window_info(menu)
        # Three rows of equal height: Compose is the middle one.
        self.desktop.x(["xdotool", "mousemove", str(info["x"] + info["width"] // 2),
                        str(info["y"] + info["height"] // 2), "click", "1"])
        self.wait_revealed()
        self.assertEqual(len(self.desktop.wait_report("cvn:compose")), 1)


class MenuChoices(TrayTest):
    def test_compose_while_hidden_reveals_then_sends_one_event(self):
        self.start(host=False)
        self.close_window()
        self.tray.menu_click(self.name, "Compose")
        self.wait_revealed()
        reports = self.desktop.wait_report("cvn:compose")
        self.assertTrue(reports[0]["composeOpen"])
        # A second choice's event comes after any second event of the first.
        self.tray.menu_click(self.name, "Compose")
        self.desktop.wait_report("cvn:compose", count=2)
        holds_for(lambda: len(self.desktop.reports("cvn:compose")) == 2, what="one event for each Compose")

    def test_open_after_minimise_restores_and_focuses(self):
        self.start(host=False)
        self.desktop.x(["xdotool", "windowminimize", "--sync", str(self.window)])
        self.assertIn("_NET_WM_STATE_HIDDEN", self.desktop.window_property(self.window, "_NET_WM_STATE"))
        self.tray.menu_click(self.name, "Open corvinelle mail")
        self.wait_revealed()
        self.assertNotIn("_NET_WM_STATE_HIDDEN", self.desktop.window_property(self.window, "_NET_WM_STATE"))

    def test_quit_ends_with_status_zero_also_while_hidden(self):
        for hide in (False, True):
            with self.subTest(hidden=hide):
                if hide:
                    self.desktop.service("/__reports", method="DELETE")
                    self.tray = Tray(self.desktop)
                    self.app, self.window = self.start_app_and_wait()
                    self.name = item_name(self.app.pid)
                    self.tray.wait_registered(self.name)
                    self.close_window()
                else:
                    self.start(host=False)
                self.tray.menu_click(self.name, "Quit")
                self.assertEqual(self.app.wait(timeout=20), 0)
                wait_until(lambda: self.name not in self.tray.bus_names(), what="the item to leave the bus")

    def test_a_host_that_asks_for_the_menu_gets_it_where_it_said(self):
        self.start(host=False)
        self.close_window()
        before = self.open_windows()
        self.tray.item_call(self.name, "ContextMenu", "300", "200")
        menu = wait_until(lambda: self.menus(before), what="the program's own menu")[0]
        info = self.desktop.window_info(menu)
        self.assertLessEqual(abs(info["x"] - 300) + abs(info["y"] - 200), 8, info)
        self.assertFalse(self.viewable())
        self.assertNotIn("GDK_IS_WINDOW", self.app.stderr())

    def test_the_secondary_button_and_scrolling_do_nothing(self):
        self.start(host=False)
        self.close_window()
        before = self.open_windows()
        self.tray.item_call(self.name, "SecondaryActivate", "10", "10")
        self.tray.item_call(self.name, "Scroll", "120", "vertical")
        self.round_trip()
        holds_for(lambda: not self.viewable() and not self.menus(before), what="the window hidden and no menu open")
        self.tray.item_call(self.name, "Activate", "10", "10")
        self.wait_revealed()


class XEmbedFallback(TrayTest):
    """Without any StatusNotifierWatcher the icon docks in an XEmbed system tray (trayer)."""

    def test_left_click_on_the_docked_icon_reveals_the_window(self):
        tray = self.start_xembed_tray()
        self.app, self.window = self.start_app_and_wait()
        x, y = wait_until(lambda: self.embedded_icon(tray), what="the icon docked in the XEmbed tray")
        self.assertNotIn("org.kde.StatusNotifierWatcher", self.tray.bus_names())
        self.close_window()
        self.desktop.x(["xdotool", "mousemove", str(x), str(y), "click", "1"])
        self.wait_revealed()


class Registration(TrayTest):
    """Against a watcher of our own that refuses the first registrations: the program asks again,
    20 times a quarter of a second apart for each watcher that appears, then falls back."""

    ATTEMPTS = 20

    def start_app(self):
        self.app, self.window = self.start_app_and_wait()
        self.name = item_name(self.app.pid)

    def answers(self, watcher):
        return [answer for answer, _ in self.tray.calls(watcher)]

    def test_a_refused_registration_is_asked_again_until_taken(self):
        watcher = self.tray.start_refusing_watcher(refuse=3)
        self.start_app()
        self.tray.wait_registered(self.name)
        self.assertEqual(self.answers(watcher), ["refused"] * 3 + ["accepted"])
        times = [at for _, at in self.tray.calls(watcher)]
        gaps = [later - earlier for earlier, later in zip(times, times[1:])]
        self.assertTrue(all(gap >= 0.2 for gap in gaps), f"asked again too soon: {gaps}")

    def test_after_the_last_refusal_the_icon_docks_in_an_xembed_tray(self):
        tray = self.start_xembed_tray()
        watcher = self.tray.start_refusing_watcher(refuse=1000)
        self.start_app()
        wait_until(lambda: self.embedded_icon(tray), what="the icon docked in the XEmbed tray")
        self.assertEqual(self.answers(watcher), ["refused"] * self.ATTEMPTS, "docked before the last attempt")
        # Docking comes after the last attempt; four retry periods more bring no other.
        holds_for(lambda: len(self.tray.calls(watcher)) == self.ATTEMPTS, what="no attempt after the last")

    def test_a_watcher_that_comes_back_gets_all_the_attempts_again(self):
        first = self.tray.start_refusing_watcher(refuse=1000, quit_after=12, name="first-watcher")
        self.start_app()
        wait_until(lambda: not first.running() and WATCHER not in self.tray.bus_names(),
                   what="the first watcher to take 12 calls and leave the bus")
        self.assertEqual(self.answers(first), ["refused"] * 12)
        # 12 more refusals: past the 20 that one count would allow.
        second = self.tray.start_refusing_watcher(refuse=12, name="second-watcher")
        self.tray.wait_registered(self.name)
        self.assertEqual(self.answers(second), ["refused"] * 12 + ["accepted"])


class ComposeWithoutAListener(TrayTest, WebViewTest):
    def test_compose_only_reveals_when_the_page_does_not_listen(self):
        self.serve_start_page("tray-no-listener-alive.html")
        self.start(host=False)
        page = self.desktop.reports("loaded")[0]["page"]
        self.close_window()
        self.tray.menu_click(self.name, "Compose")
        self.wait_revealed()
        # Two reports made after the reveal: the page that was there still is.
        count = len(self.desktop.reports("alive"))
        wait_until(lambda: len(self.desktop.reports("alive")) >= count + 2 or self.desktop.reports("left"),
                   what="two reports from the page after Compose")
        self.assertEqual(self.desktop.reports("left"), [])
        self.assertEqual({r["page"] for r in self.desktop.reports("alive")}, {page})
        self.assertTrue(self.app.running())
        self.assertEqual(len(self.desktop.reports("loaded")), 1, "the page was reloaded")
        self.assertEqual(self.desktop.reports("cvn:compose"), [])


if __name__ == "__main__":
    unittest.main()
