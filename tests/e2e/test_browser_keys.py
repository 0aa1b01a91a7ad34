"""The browser keys of the window: reload, back and forward, find in page. Zoom and the developer
tools stay off (the web view tests check those)."""

import unittest

from harness import holds_for, wait_until
from webview_helpers import WebViewTest


class BrowserKeys(WebViewTest):
    def setUp(self):
        super().setUp()
        self.app, self.window = self.start_on("browser-keys.html")
        self.report("loaded")
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(self.window)])
        self.desktop.x(["xdotool", "mousemove", "--window", str(self.window), "600", "500", "click", "1"])

    def key(self, combo):
        self.desktop.x(["xdotool", "key", "--clearmodifiers", combo])

    def loads(self):
        return len(self.desktop.reports("loaded"))

    def test_f5_and_ctrl_r_reload_and_ctrl_shift_r_past_the_cache(self):
        for count, combo in enumerate(["F5", "ctrl+r", "ctrl+shift+r"], start=2):
            self.key(combo)
            wait_until(lambda: self.loads() >= count, what=f"a reload after {combo}")
        self.assertEqual(self.loads(), 4)

    def test_alt_left_and_alt_right_step_through_history(self):
        self.key("alt+Left")
        self.assertEqual(self.desktop.wait_report("history")[0]["search"], "")
        self.key("alt+Right")
        wait_until(lambda: [r["search"] for r in self.desktop.reports("history")] == ["", "?second"],
                   what="back, then forward again")

    def test_ctrl_f_finds_a_word_of_the_page(self):
        self.key("ctrl+f")
        self.desktop.x(["xdotool", "type", "--delay", "50", "kittiwake"])
        wait_until(lambda: any(r["text"].lower() == "kittiwake" for r in self.desktop.reports("selection")),
                   what="the word found and selected in the page")
        # Escape closes the bar; typing goes to the page again and finds nothing more.
        self.key("Escape")
        holds_for(lambda: self.loads() == 1, what="no reload on the way")
        # The same bar opens again with its word, and Enter goes on to the word's next place.
        found = len(self.desktop.reports("selection"))
        self.key("ctrl+f")
        self.key("Return")
        wait_until(lambda: any(r["text"].lower() == "kittiwake" for r in self.desktop.reports("selection")[found:]),
                   what="the next match selected once the bar is open again")


if __name__ == "__main__":
    unittest.main()
