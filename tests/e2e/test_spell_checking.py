"""The engine's spell checker, on with the locale's languages. An engine context needs a display,
so the backend's unit test of it runs here, on the private desktop, under a German locale."""

import os
import subprocess
import unittest

from harness import BACKEND_UNIT_TESTS as UNIT_TESTS, DesktopTest, wait_until
from webview_helpers import WebViewTest

# The page's text field, in window coordinates: black text on white, so that only the engine's
# marks under misspelt words are red.
FIELD = (40, 40, 600, 120)


def red_pixels(path, left, top, width, height):
    argv = ["convert", path, "-crop", f"{width}x{height}+{left}+{top}", "+repage",
            "-fx", "r > 0.6 && g < 0.4 && b < 0.4", "-format", "%[fx:int(mean*w*h+0.5)]", "info:"]
    return int(subprocess.run(argv, capture_output=True, text=True, check=True, timeout=30).stdout)


class SpellChecking(DesktopTest):
    def test_on_with_the_locales_languages(self):
        if not os.path.exists(UNIT_TESTS):
            self.skipTest("the backend unit tests are not built")
        env = dict(self.desktop.env, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8")
        run = self.desktop.spawn("spell", [UNIT_TESTS, "--gtest_filter=SpellChecking.*"], env=env)
        self.assertEqual(run.wait(timeout=60), 0, run.stderr())
        with open(run.out_path) as out:
            text = out.read()
        self.assertIn("[  PASSED  ] 1 test", text)
        self.assertNotIn("SKIPPED", text)


class SpellingWhileWriting(WebViewTest):
    def test_a_misspelt_word_typed_in_the_page_is_marked(self):
        app, window = self.start_on("spelling.html")
        self.report("loaded")
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(window)])
        self.desktop.x(["xdotool", "mousemove", "--window", str(window), "100", "80", "click", "1"])
        info = self.desktop.window_info(window)
        left, top, width, height = FIELD
        area = (info["x"] + left, info["y"] + top, width, height)
        shot = os.path.join(self.desktop.root, "spelling.png")
        self.assertEqual(red_pixels(self.desktop.screenshot(shot), *area), 0, "red before anything was typed")
        # The checker marks a word once it is ended: the space after it.
        self.desktop.x(["xdotool", "type", "--delay", "60", "mail wrongg wurdz "])
        wait_until(lambda: any(r["value"] == "mail wrongg wurdz " for r in self.desktop.reports("typed")),
                   what="the text typed into the field")
        wait_until(lambda: red_pixels(self.desktop.screenshot(shot), *area) > 20, timeout=15,
                   what="the misspelt words marked")
        self.assertTrue(app.running())


if __name__ == "__main__":
    unittest.main()
