"""The missing-runtime dialog and the shell's launches under Wine: the dialog's exact text, its link
opening the default browser, URLs reaching the default handler (a recording browser), and items
shown selected in an Explorer window of their folder."""

import json
import os
import re
import unittest

from wine_desktop import WineTestCase, wait_until

MISSING_RUNTIME_LINK = "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
MISSING_RUNTIME_TEXT = (
    "Could not find the WebView2 Runtime.\n\n"
    f"Make sure it is installed or download it from {MISSING_RUNTIME_LINK}\n\n"
    "You may have it installed on another user account, but it is not available for this one.")


class MissingRuntimeDialogTest(WineTestCase):
    def controls(self):
        done = self.desktop.probe("texts", "Error")
        return [json.loads(line) for line in done.stdout.decode().splitlines() if line.startswith("{")]

    def press_ok(self, controls):
        ok = next(c for c in controls if c["class"] == "Button" and c["text"] == "OK")
        left, top, right, bottom = ok["rect"]
        self.desktop.x(["xdotool", "mousemove", str((left + right) // 2), str((top + bottom) // 2), "click", "1"])

    def test_text_link_and_ok(self):
        dialog = self.desktop.start_probe("dialog", "missing-runtime-dialog", "then-fatal")
        self.addCleanup(dialog.stop)
        window = self.desktop.wait_window("Error", program="cvn_win32_probe.exe")
        controls = self.controls()
        texts = [re.sub(r'<A HREF="([^"]*)">([^<]*)</A>', r"\2", c["text"]) for c in controls]
        self.assertIn(MISSING_RUNTIME_TEXT, texts)
        # The link's target is its text.
        self.assertTrue(any(f'<A HREF="{MISSING_RUNTIME_LINK}">{MISSING_RUNTIME_LINK}</A>' in c["text"] for c in controls))
        self.assertEqual([c["text"] for c in controls if c["class"] == "Button"], ["OK"])

        # The keyboard reaches the link first; Enter on it opens the default browser.
        self.desktop.x(["xdotool", "key", "--window", window, "Tab"])
        self.desktop.x(["xdotool", "key", "--window", window, "Return"])
        wait_until(lambda: MISSING_RUNTIME_LINK in self.desktop.browser_calls(), what="the browser")
        self.assertTrue(dialog.running(), "the link leaves the dialog open")

        self.press_ok(controls)
        # The person was told why: the fatal dialog that follows stays away.
        self.assertEqual(dialog.wait(timeout=30), 0)
        self.assertIn("fatal dialog returned", dialog.lines())

    def test_fatal_dialog(self):
        dialog = self.desktop.start_probe("fatal", "fatal-dialog", "Failed to setup app: no window")
        self.addCleanup(dialog.stop)
        self.desktop.wait_window("corvinelle mail", program="cvn_win32_probe.exe")
        done = self.desktop.probe("texts", "corvinelle mail")
        controls = [json.loads(line) for line in done.stdout.decode().splitlines() if line.startswith("{")]
        texts = [c["text"] for c in controls]
        self.assertIn("corvinelle mail could not start", texts)
        self.assertIn("Failed to setup app: no window", texts)
        self.press_ok(controls)
        self.assertEqual(dialog.wait(timeout=30), 0)


class LaunchTest(WineTestCase):
    def test_urls_reach_the_default_handler(self):
        for url in ("https://example.invalid/path?q=%C3%BC#part", "http://example.invalid/",
                    "mailto:someone@example.invalid?subject=hi"):
            with self.subTest(url=url):
                done = self.desktop.probe("open", url)
                self.assertEqual(done.stdout.decode().strip(), "opened")
                wait_until(lambda: url in self.desktop.browser_calls(), what=f"{url} at the browser")

    def test_items_are_shown_in_a_window_of_their_folder(self):
        unix, _ = self.desktop.windows_path("reveal me")
        for name in ("a.txt", "b.txt"):
            open(os.path.join(unix, name), "w").close()
        done = self.desktop.probe("reveal", "file:///C:/reveal%20me/a.txt", "file:///C:/reveal%20me/b.txt")
        self.assertEqual(done.stdout.decode().strip(), "requested")
        self.desktop.wait_window("reveal me", program="explorer.exe")
        self.assertEqual(len(self.desktop.windows("reveal me", program="explorer.exe")), 1, "one window per folder")
        # An item the shell cannot name is not shown.
        done = self.desktop.probe("reveal", "file:///C:/reveal%20me/missing/x.txt")
        self.assertEqual(done.stdout.decode().strip(), "failed")


if __name__ == "__main__":
    unittest.main()
