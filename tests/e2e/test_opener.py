"""Links, mail and phone addresses and files handed to the person's own programs: the link-click
script's choices, open_url's scope, the default handlers (recording programs found through the real
GIO lookup), the file manager on the bus (a recording one), and the windows a page opens."""

import os
import time

from harness import TITLE, holds_for, wait_until
from opener_helpers import FileManager, Handlers
from webview_helpers import WebViewTest

ROWS = ["blank-https", "plain-https", "modified", "blank-ftp", "prevented", "in-shadow", "blank-mailto",
        "plain-mailto", "blank-tel", "plain-tel", "blank-self"]


class LinkClicks(WebViewTest):
    def setUp(self):
        super().setUp()
        self.handlers = Handlers(self.desktop)
        self.app, self.window = self.start_on("opener-links.html")
        self.report("loaded")

    def click(self, row, button=1, keys=()):
        y = ROWS.index(row) * 44 + 18
        argv = ["xdotool", "mousemove", "--window", str(self.window), "100", str(y)]
        for key in keys:
            argv += ["keydown", key]
        argv += ["click", str(button)]
        for key in reversed(keys):
            argv += ["keyup", key]
        self.desktop.x(argv)

    def decided(self, count):
        return self.desktop.wait_report("click", count=count)

    def test_a_blank_https_link_opens_in_the_default_browser_and_the_window_stays(self):
        self.click("blank-https")
        launched = self.handlers.wait()
        self.assertEqual(launched[0]["uri"], "https://elsewhere.invalid/blank?x=1#f")
        self.assertTrue(launched[0]["startup"], "the handler was launched with the display's launch context")
        self.assertEqual(self.decided(1)[0]["prevented"], True)
        holds_for(lambda: len(self.desktop.reports("loaded")) == 1, seconds=1, what="the window kept its page")
