"""The service down when the window opens: the window's own page names the host and the reason in
colours anyone can read, and once the service answers, the inbox loads with no input."""

import os
import re
import subprocess
import time
import unittest

from harness import CERT_DIR, SERVICE_PORT, SOURCE_DIR, DesktopTest, holds_for, read_text, wait_until


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    light, dark = sorted((luminance(a), luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


def colours(path, geometry):
    """The colours of an area with how many pixels hold each, most first."""
    out = subprocess.run(["convert", path, "-crop", geometry, "+repage", "-format", "%c", "histogram:info:"],
                         capture_output=True, text=True, check=True, timeout=20).stdout
    found = []
    for count, r, g, b in re.findall(r"^\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)", out, re.M):
        found.append((int(count), (int(r), int(g), int(b))))
    return sorted(found, reverse=True)


class LoadRecovery(DesktopTest):
    def assert_readable_page(self, window, name):
        shot = self.desktop.drawn_screenshot(os.path.join(self.desktop.root, name), window)
        info = self.desktop.window_info(window)
        counted = colours(shot, f"{info['width']}x{info['height']}+{info['x']}+{info['y']}")
        background = counted[0][1]
        # The text: among colours that fill many pixels (not the edges of letters), the one that
        # stands out most from the background.
        text = max((rgb for count, rgb in counted[1:] if count >= 40), key=lambda rgb: contrast(rgb, background))
        self.assertGreaterEqual(contrast(text, background), 7.0, f"text {text} on {background}")
        # The window's own page, dark as the mail page is, since the test desktop states no preference.
        self.assertLess(luminance(background), 0.05, f"background {background}")

    def test_the_service_down_at_start_then_up(self):
        self.desktop.service_process.stop()
        app = self.desktop.start_app()
        window = self.desktop.wait_window()
        self.assert_readable_page(window, "down.png")
        self.assertTrue(app.running())

        self.desktop._start_service()
        started = time.monotonic()
        self.desktop.wait_report("loaded", timeout=45)
        self.assertLess(time.monotonic() - started, 40, "the inbox came, but late")
        self.assertTrue(app.running())

    def test_the_service_drops_mid_session_and_comes_back(self):
        app = self.desktop.start_app()
        window = self.desktop.wait_window()
        self.desktop.wait_report("loaded")
        self.desktop.service_process.stop()
        # The next load finds it gone; the window says so and the program runs on.
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(window)])
        self.desktop.x(["xdotool", "key", "--clearmodifiers", "F5"])
        time.sleep(1)
        self.assert_readable_page(window, "dropped.png")
        self.assertTrue(app.running())
        self.desktop._start_service()
        self.desktop.wait_report("loaded", timeout=45)  # a new service: its first report

    def test_an_untrusted_certificate_is_said_so_and_never_tried_again_by_itself(self):
        self.desktop.service_process.stop()
        server = os.path.join(SOURCE_DIR, "tools", "demo-service", "server.py")
        other = self.desktop.spawn("other-authority", ["python3", server, "--port", str(SERVICE_PORT),
                                                       "--cert", os.path.join(CERT_DIR, "localhost-other.pem"),
                                                       "--key", os.path.join(CERT_DIR, "localhost-other-key.pem")])
        wait_until(lambda: "ready" in read_text(other.out_path), what="a service with another authority's certificate")
        app = self.desktop.start_app()
        window = self.desktop.wait_window()
        self.assert_readable_page(window, "untrusted.png")
        holds_for(lambda: app.running(), seconds=3, what="the program waiting on its page")


if __name__ == "__main__":
    unittest.main()
