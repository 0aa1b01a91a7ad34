"""The service down, gone mid-session or behind a certificate the program does not trust: the window's
own page names the host and the reason in words and colours anyone can read, tries again by itself
only when that can help, and brings the service's page back as soon as it answers, by itself or
through Try again, F5 and Ctrl+R. Each case reads the page's words and counts what reached the
service."""

import os
import re
import socket
import subprocess
import threading
import time
import unittest

from harness import CERT_DIR, SERVICE_PORT, SOURCE_DIR, DesktopTest, holds_for, in_own_network, read_text, wait_until
from webview_helpers import WebViewTest

HOST = f"localhost:{SERVICE_PORT}"
HEADING = f"Cannot reach {HOST}"
DID_NOT_ANSWER = (f"The mail service at {HOST} did not answer. It may be down for a moment, or this computer may "
                  "be offline.")
NOT_TRIED_AGAIN = "It is not tried again by itself."
TRY_AGAIN = "Try again"
KEPT_SAFE = "The connection was stopped to keep your mail safe."
NOT_PROVEN = f"The mail service at {HOST} could not prove who it is:"
# The page counts down to the next attempt: "Trying again in 7 s, ...", then "Trying again…".
COUNTDOWN = re.compile(r"^Trying again in (\d+) s, and whenever the network changes\.$|^Trying again\u2026$")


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


def certificate_for_another_host(folder):
    """A certificate from the build's own authority, for a host that is not the service's."""
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True, timeout=60)
    with open(os.path.join(folder, "elsewhere.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nsubjectAltName=DNS:elsewhere.example\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=elsewhere.example", "-keyout", "elsewhere-key.pem",
            "-out", "elsewhere.csr")
    openssl("x509", "-req", "-in", "elsewhere.csr", "-CA", os.path.join(CERT_DIR, "ca.pem"), "-CAkey",
            os.path.join(CERT_DIR, "ca-key.pem"), "-CAcreateserial", "-CAserial", "elsewhere.srl", "-days", "30",
            "-extfile", "elsewhere.ext", "-out", "elsewhere.pem")
    return os.path.join(folder, "elsewhere.pem"), os.path.join(folder, "elsewhere-key.pem")


# What the certificate page must say for each kind of certificate the service may present, and the
# key that brings the service back once its certificate is mended.
CERTIFICATES = {
    "unknown authority": {
        "files": lambda root: (os.path.join(CERT_DIR, "localhost-other.pem"),
                               os.path.join(CERT_DIR, "localhost-other-key.pem")),
        "reason": f"{NOT_PROVEN} its certificate is vouched for by no authority this program trusts. {KEPT_SAFE}",
        "mend_with": "Return",  # Try again holds the focus
    },
    "expired": {
        "files": lambda root: (os.path.join(CERT_DIR, "localhost-expired.pem"),
                               os.path.join(CERT_DIR, "localhost-key.pem")),
        "reason": f"{NOT_PROVEN} its certificate has expired, or this computer's clock is wrong. {KEPT_SAFE}",
        "mend_with": "F5",
    },
    "another host": {
        "files": certificate_for_another_host,
        "reason": f"{NOT_PROVEN} its certificate was issued for another host. {KEPT_SAFE}",
        "mend_with": "ctrl+r",
    },
}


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

    def words(self, window, reason=None):
        """The page's lines, once it shows the window's own page (giving `reason`, when given)."""
        def shown():
            lines = self.desktop.page_text(window).splitlines()
            return lines if lines[:1] == [HEADING] and (reason is None or lines[1:2] == [reason]) else None
        return wait_until(shown, timeout=20, what=f"the window's own page{' with the reason' if reason else ''}")

    def assert_retrying_page(self, window, reason):
        """The page of a failure tried again by itself; returns the seconds it says are left."""
        lines = self.words(window)
        self.assertEqual(len(lines), 4, lines)
        self.assertEqual(lines[1], reason)
        self.assertRegex(lines[2], COUNTDOWN)
        self.assertEqual(lines[3], TRY_AGAIN)
        found = COUNTDOWN.match(lines[2]).group(1)
        return int(found) if found else 0

    def mail_requests(self):
        return len(self.desktop.requests("/mail"))

    def test_the_service_down_at_start_then_up(self):
        self.desktop.service_process.stop()
        app = self.desktop.start_app()
        window = self.desktop.wait_window()
        self.assert_readable_page(window, "down.png")
        self.assert_retrying_page(window, DID_NOT_ANSWER)
        self.assertTrue(app.running())

        self.desktop._start_service()
        started = time.monotonic()
        self.desktop.wait_report("loaded", timeout=45)
        self.assertLess(time.monotonic() - started, 40, "the inbox came, but late")
        holds_for(lambda: self.mail_requests() == 1, seconds=2, what="one load of the inbox, once it answers")
        self.assertTrue(app.running())

    def drop(self, window):
        """The service goes away; the next load (F5) finds it gone and the page says so."""
        self.desktop.service_process.stop()
        self.desktop.press(window, "F5")
        return self.assert_retrying_page(window, DID_NOT_ANSWER)

    def test_the_service_drops_mid_session_and_comes_back_each_time_as_soon_as_it_can(self):
        app = self.desktop.start_app()
        window = self.desktop.wait_window()
        self.desktop.wait_report("loaded")
        self.drop(window)
        self.assert_readable_page(window, "dropped.png")
        self.assertTrue(app.running())
        # Down long enough for the attempts to space out (2 s, 4 s, then 8 s).
        time.sleep(7)
        self.desktop._start_service()
        self.desktop.wait_report("loaded", timeout=45)  # a new service: its first report
        self.assertEqual(self.mail_requests(), 1)

        # A second outage after a good load starts over at the first, short wait.
        left = self.drop(window)
        self.assertLessEqual(left, 2, "the wait after a good load did not start over")
        dropped = time.monotonic()
        self.desktop._start_service()
        self.desktop.wait_report("loaded", timeout=45)
        self.assertLess(time.monotonic() - dropped, 6, "the inbox came back, but after a long wait")
        holds_for(lambda: self.mail_requests() == 1, seconds=2, what="one load of the inbox")
        self.assertTrue(app.running())

    def test_a_network_change_tries_again_at_once(self):
        if not in_own_network():
            self.skipTest("changes the routes: only in a network namespace of its own")
        self.desktop.service_process.stop()
        self.desktop.start_app()
        window = self.desktop.wait_window()
        # Wait for a long wait: the third attempt is 8 s after the second.
        left = wait_until(lambda: (lambda s: s if s >= 6 else None)(self.assert_retrying_page(window, DID_NOT_ANSWER)),
                          timeout=30, interval=0.5, what="a wait of 6 s or more before the next attempt")
        self.desktop._start_service()
        changed = time.monotonic()
        self.desktop.change_network()
        self.desktop.wait_report("loaded", timeout=45)
        self.assertLess(time.monotonic() - changed, left - 2, "the attempt waited for its time, not the network")

    def test_a_service_that_hangs_up_during_the_handshake_is_no_certificate_failure_and_is_tried_again(self):
        self.desktop.service_process.stop()
        hanging = HangsUp(SERVICE_PORT)
        self.addCleanup(hanging.close)
        self.desktop.start_app()
        window = self.desktop.wait_window()
        lines = self.words(window)
        self.assertTrue(lines[1].startswith(f"The mail service at {HOST} could not be loaded: "), lines)
        self.assertRegex(lines[2], COUNTDOWN)
        attempts = hanging.count
        wait_until(lambda: hanging.count > attempts, timeout=10, what="an attempt by itself")
        hanging.close()
        self.desktop._start_service()
        self.desktop.wait_report("loaded", timeout=45)

    def start_service_with(self, certificate, key):
        server = os.path.join(SOURCE_DIR, "tools", "demo-service", "server.py")
        process = self.desktop.spawn(f"untrusted-{len(self.desktop.processes)}", [
            "python3", server, "--port", str(SERVICE_PORT), "--cert", certificate, "--key", key])
        wait_until(lambda: "ready" in read_text(process.out_path), what="a service with an untrusted certificate")
        return process

    def assert_certificate_page(self, window, reason):
        self.assertEqual(self.words(window, reason), [HEADING, reason, NOT_TRIED_AGAIN, TRY_AGAIN])

    def check_certificate(self, kind, down_first=False):
        case = CERTIFICATES[kind]
        certificate, key = case["files"](self.desktop.root)
        self.desktop.service_process.stop()
        if down_first:
            app = self.desktop.start_app()
            window = self.desktop.wait_window()
            self.assert_retrying_page(window, DID_NOT_ANSWER)
            untrusted = self.start_service_with(certificate, key)
        else:
            untrusted = self.start_service_with(certificate, key)
            app = self.desktop.start_app()
            window = self.desktop.wait_window()
        self.assert_certificate_page(window, case["reason"])
        self.assert_readable_page(window, "untrusted.png")

        # Never tried again by itself, not even when the network changes.
        attempts = wait_until(lambda: self.desktop.failed_handshakes(), what="the refused handshakes")
        self.desktop.change_network()
        holds_for(lambda: self.desktop.failed_handshakes() == attempts, seconds=5, what="no attempt by itself")
        self.assert_certificate_page(window, case["reason"])

        # Asked again while the certificate is still bad: the same page, after one more attempt.
        self.desktop.press(window, case["mend_with"])
        wait_until(lambda: self.desktop.failed_handshakes() > attempts, what="the attempt asked for")
        self.assert_certificate_page(window, case["reason"])

        # Mended: asked once more, the service's own page comes.
        untrusted.stop()
        self.desktop._start_service()
        self.desktop.press(window, case["mend_with"])
        self.desktop.wait_report("loaded", timeout=20)
        self.assertEqual(self.mail_requests(), 1)
        self.assertTrue(app.running())

    def test_a_certificate_from_an_unknown_authority_is_named_never_tried_again_by_itself_and_mended_by_try_again(self):
        self.check_certificate("unknown authority")

    def test_an_expired_certificate_after_the_service_was_down_is_named_and_mended_by_f5(self):
        self.check_certificate("expired", down_first=True)

    def test_a_certificate_for_another_host_is_named_and_mended_by_ctrl_r(self):
        self.check_certificate("another host")


class HangsUp:
    """A listener on another port of this machine that takes each connection and closes it at once,
    counting them."""

    def __init__(self, port):
        self.count = 0
        self.socket = socket.create_server(("127.0.0.1", port), reuse_port=False)
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.count += 1
            connection.close()

    def close(self):
        try:
            self.socket.shutdown(socket.SHUT_RDWR)  # wakes the accept, which holds the port otherwise
        except OSError:
            pass
        self.socket.close()


class ForeignFailure(WebViewTest):
    def test_a_page_of_another_site_that_fails_keeps_the_engines_page_and_is_not_tried_again(self):
        elsewhere = HangsUp(8444)  # the address recovery-elsewhere.html goes to
        self.addCleanup(elsewhere.close)
        app, window = self.start_on("recovery-elsewhere.html")
        self.desktop.wait_report("leaving")
        wait_until(lambda: elsewhere.count >= 1, what="the other site asked")
        text = wait_until(lambda: self.desktop.page_text(window), what="the engine's error page")
        self.assertNotIn("Cannot reach", text)
        self.assertNotIn(HOST, text)
        # Past the first automatic attempt, which would come after 2 s.
        holds_for(lambda: elsewhere.count == 1, seconds=6, what="no second attempt at the other site")
        self.assertEqual(len(self.desktop.requests("/mail")), 1, "the service's page was asked for again")
        self.assertTrue(app.running())


if __name__ == "__main__":
    unittest.main()
