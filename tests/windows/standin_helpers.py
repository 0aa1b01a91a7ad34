"""The program under Wine on the stand-ins: the runtime's records every call the program makes on
it and raises the runtime's events when told to (CVN_RUNTIME_STANDIN names its version folder,
CVN_STANDIN_SEND the program that tells it); the toast classes' records every toast shown and
raise a toast's events (CVN_TOAST_STANDIN names the library, registered in the desktop's prefix)."""

import os
import subprocess
import unittest

from wine_desktop import WINE, WineTestCase, wait_until

STANDIN = os.environ.get("CVN_RUNTIME_STANDIN")
SEND = os.environ.get("CVN_STANDIN_SEND")
ORIGIN = "https://localhost:8443"
START = ORIGIN + "/mail"


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


class StandinTestCase(WineTestCase):
    @classmethod
    def setUpClass(cls):
        if not STANDIN or not SEND or not os.environ.get("CVN_TOAST_STANDIN"):
            raise unittest.SkipTest("CVN_RUNTIME_STANDIN, CVN_STANDIN_SEND and CVN_TOAST_STANDIN name the stand-ins "
                                    "and the sender")
        super().setUpClass()
        cls.record = cls.desktop.runtime_record

    def forget_record(self):
        for path in (self.record, self.desktop.runtime_scripts, self.desktop.toast_record):
            if os.path.exists(path):
                os.remove(path)

    def calls(self):
        """The record of the program started last: what an earlier one wrote on its way out is left out."""
        lines = read_lines(self.record)
        starts = [i for i, line in enumerate(lines) if line.startswith("CreateWebViewEnvironmentWithOptionsInternal ")]
        return lines[starts[-1]:] if starts else lines

    def scripts(self):
        """The document-start scripts of the program started last, whole."""
        try:
            with open(self.desktop.runtime_scripts, encoding="utf-8") as f:
                return f.read().split("\0")[:-1]
        except FileNotFoundError:
            return []

    def start(self, **kwargs):
        self.forget_record()
        app, window = self.start_app_and_wait(**kwargs)
        wait_until(lambda: "WebView.Navigate " + START in self.calls(), what="the start page's navigation")
        return app, window

    def tell(self, window, *fields):
        done = subprocess.run([WINE, SEND, window, *fields], env=self.desktop.env, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)

    def send(self, event, a="", b="", headers="", body=""):
        self.tell("cvn-runtime-standin", event, a, b, headers, body)
        self.assertIn("raise " + event, self.calls())

    def toasts(self):
        return read_lines(self.desktop.toast_record)

    def raise_toast(self, marker, event, arguments=""):
        """Raises `event` ("activated", "dismissed", "failed") on the latest toast whose document holds `marker`."""
        self.tell("cvn-toast-standin", marker, event, arguments)
