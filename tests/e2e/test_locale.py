"""The program under a locale whose decimal mark is a comma: the toolkit sets the process locale from
the environment at start-up, and the bridge must still read a JSON number with a fraction as one, and
the window's style still be written with a '.'."""

import os
import subprocess
import unittest

from webview_helpers import WebViewTest, wait_until

LOCALE = "de_DE.UTF-8"
ENV = {"LANG": LOCALE, "LC_ALL": LOCALE}
BACKGROUND = "srgb(5,5,7)"  # the main window's background colour in the build's configuration


def locale_installed(name):
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True, check=True).stdout.split()
    lang, codeset = name.split(".")
    return f"{lang}.{codeset.lower().replace('-', '')}".lower() in (entry.lower() for entry in listed)


def colours(path, geometry):
    """How many colours the area holds, and the colour of its first pixel."""
    argv = ["convert", path, "-crop", geometry, "+repage", "-format", "%k %[pixel:p{0,0}]", "info:"]
    count, colour = subprocess.run(argv, capture_output=True, text=True, check=True).stdout.split()
    return int(count), colour


class CommaLocale(WebViewTest):
    def setUp(self):
        self.assertTrue(locale_installed(LOCALE),
                        f"the locale {LOCALE} is not installed; the setup (scripts/deps/locale.txt, scripts/test) "
                        "must provide it")
        super().setUp()

    def test_callback_identifiers_with_a_fraction_are_refused(self):
        app, _ = self.start_on("locale-numbers.html", env=ENV)
        results = self.desktop.wait_report("locale-numbers", timeout=60)[0]["results"]
        for name, seen in results.items():
            self.assertTrue(seen["followed"], f"{name}: the message posted after {seen['sent']} was not answered")

        # The integral control is read, and answered through its error callback.
        self.assertEqual(results["integral"]["calls"], [{"error": "Command show not found"}])
        # Read as integers (7.5 as 7), the others would have been answered the same way.
        for name in ["fractionalCallback", "fractionalError", "exponent"]:
            with self.subTest(name, sent=results[name]["sent"]):
                self.assertEqual(results[name]["calls"], [])
        self.assertTrue(app.running())

    def test_the_window_keeps_its_background_colour(self):
        app, window = self.start_on("webview-close.html", env=ENV)
        self.desktop.wait_report("closing")
        shot = os.path.join(self.desktop.root, "closed.png")
        info = self.desktop.window_info(window)
        geometry = f"{info['width']}x{info['height']}+{info['x']}+{info['y']}"

        def emptied():
            self.desktop.screenshot(shot)
            return colours(shot, geometry)[0] == 1

        # With the page gone, what remains is the window's own background, not the theme's.
        wait_until(emptied, timeout=20, interval=0.5, what="the window to be empty")
        self.assertEqual(colours(shot, geometry)[1], BACKGROUND)
        self.assertNotIn("parsing error", app.stderr())


if __name__ == "__main__":
    unittest.main()
