"""The browser keys of the window: reload, back and forward, find in page. Zoom and the developer
tools stay off (the web view tests check those)."""

import json
import subprocess
import unittest

from harness import holds_for, wait_until
from webview_helpers import WebViewTest

# Reads the window's widgets as assistive technologies do: the label that says which match of how
# many, and the find bar's buttons with where they are on the screen.
READ_WIDGETS = r"""
import json, sys, gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
found = {"labels": [], "buttons": {}}
def walk(node, depth):
    if node is None or depth > 60:
        return
    role, name = node.get_role_name(), node.get_name()
    if role == "label" and name:
        found["labels"].append(name)
    if role == "push button" and name:
        box = node.get_extents(Atspi.CoordType.SCREEN)
        found["buttons"][name] = [box.x + box.width // 2, box.y + box.height // 2]
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), depth + 1)
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app.get_process_id() == int(sys.argv[1]):
        walk(app, 0)
print(json.dumps(found))
"""


class BrowserKeys(WebViewTest):
    def setUp(self):
        super().setUp()
        # The accessibility bus, for the find bar's texts.
        self.desktop.spawn("a11y", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        self.app, self.window = self.start_on("browser-keys.html", env={"NO_AT_BRIDGE": "0"})
        self.report("loaded")
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(self.window)])
        self.desktop.x(["xdotool", "mousemove", "--window", str(self.window), "600", "500", "click", "1"])

    def key(self, combo):
        self.desktop.x(["xdotool", "key", "--clearmodifiers", combo])

    def loads(self):
        return len(self.desktop.reports("loaded"))

    def widgets(self):
        out = subprocess.run(["/usr/bin/python3", "-c", READ_WIDGETS, str(self.app.pid)], env=self.desktop.env,
                             capture_output=True, text=True, timeout=30, check=True)
        return json.loads(out.stdout)

    def count_shows(self, text):
        wait_until(lambda: text in self.widgets()["labels"], what=f"the find bar to say {text!r}")

    def selected(self):
        return [r["n"] for r in self.desktop.reports("selection") if r["text"] == "proofs"]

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

    def test_the_find_bar_says_which_match_of_how_many_and_steps_round_them(self):
        self.key("ctrl+f")
        self.desktop.x(["xdotool", "type", "--delay", "50", "proofs"])
        self.count_shows("1 of 5")
        wait_until(lambda: self.selected()[-1:] == [1], what="the first match selected")
        # Enter to the next, round past the last; Shift+Enter back.
        for place in [2, 3, 4, 5, 1]:
            self.key("Return")
            self.count_shows(f"{place} of 5")
            wait_until(lambda: self.selected()[-1:] == [place], what=f"match {place} selected")
        self.key("shift+Return")
        self.count_shows("5 of 5")
        wait_until(lambda: self.selected()[-1:] == [5], what="back round to the last")
        # The buttons, clicked.
        buttons = self.widgets()["buttons"]
        for name, place in [("Previous match", 4), ("Next match", 5), ("Next match", 1)]:
            x, y = buttons[name]
            self.desktop.x(["xdotool", "mousemove", str(x), str(y), "click", "1"])
            self.count_shows(f"{place} of 5")
            wait_until(lambda: self.selected()[-1:] == [place], what=f"match {place} selected by {name}")
        # A word the page lacks.
        self.desktop.x(["xdotool", "type", "--delay", "50", "x"])
        self.count_shows("No matches")
        # Escape closes the bar, which says nothing more.
        self.key("Escape")
        wait_until(lambda: not any(t.endswith(" of 5") or t == "No matches" for t in self.widgets()["labels"]),
                   what="the find bar closed")


if __name__ == "__main__":
    unittest.main()
