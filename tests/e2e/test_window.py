"""The main window on the start URL, as the X server and the demo service see it."""

import os
import unittest

from harness import DesktopTest, TITLE


class MainWindow(DesktopTest):
    def test_window_opens_centred_on_the_start_url_with_its_size_limits(self):
        app, window = self.start_app_and_wait()
        info = self.desktop.window_info(window)
        self.assertEqual((info["width"], info["height"]), (1280, 820))
        # Centred on the 1920 x 1080 screen; the frame's title bar may shift it down a little.
        self.assertLessEqual(abs(info["x"] + info["width"] / 2 - 960), 2)
        self.assertLessEqual(abs(info["y"] + info["height"] / 2 - 540), 30)
        self.assertEqual(info["min_size"], (380, 560))
        self.assertIsNone(info["max_size"])
        self.assertTrue(info["viewable"])
        self.assertIn(f'"{TITLE}"', self.desktop.window_property(window, "_NET_WM_NAME"))
        paths = [(r["method"], r["path"]) for r in self.desktop.requests()]
        self.assertIn(("GET", "/mail"), paths)
        self.assertTrue(app.running())

        # The window's own area, not the whole screen: its frame alone holds hundreds of colours.
        self.desktop.wait_report("painted")
        self.desktop.drawn_screenshot(os.path.join(self.desktop.root, "window.png"), window)


if __name__ == "__main__":
    unittest.main()
